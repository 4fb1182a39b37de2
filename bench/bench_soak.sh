#!/usr/bin/env bash
# bench_soak.sh - a long run of the real viewer: speed 200 (5 ms a pixel) through a 50 MB
# book on a 1920 x 1080 Xvfb for 10 minutes, with a jump, a change of the character set
# and a search every few seconds. Prints the viewer's resident memory after the first
# minute and at the end, and the scroll rate measured over the whole run.
#
#   bench/bench_soak.sh             (builds a Release tree in build-bench/ when missing)
#
# VELMORA_BENCH_BUILD overrides the build folder, VELMORA_SOAK_SECONDS the length of the
# run (default 600).
#
# The scroll rate: every cycle starts with a jump, which puts the bottom line back to its
# start (the picture's pixel phase is known), followed at once by F5, which writes the line
# into velmora.sav; a few seconds later F5 writes the line again. The pixels scrolled in
# between are the lines times the interval (24 at the default font) plus half an interval
# for the part of a line that F5 does not see. The rate is the pixels of all these stretches
# over their time; the menu commands between the stretches (which hold the scrolling) are
# not counted.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${VELMORA_BENCH_BUILD:-$ROOT/build-bench}
RUN=${VELMORA_SOAK_SECONDS:-600}
W=1920
H=1080
INTERVAL=24

. "$ROOT/bench/xvfb.sh"
bench_need bench_soak Xvfb xdotool xdpyinfo python3
bench_viewer

bench_xvfb soak

# The viewer opens the book through velmora.sav (line 0), which F5 then overwrites.
mkdir -p "$work/app" "$work/runtime"
chmod 700 "$work/runtime"
cp "$BUILD/velmora" "$work/app/velmora"
python3 - "$work/app/velmora.sav" "$BUILD/book50.txt" <<'PY'
import struct, sys
name = sys.argv[2].encode()
assert len(name) <= 255
open(sys.argv[1], "wb").write(struct.pack("<i", 0) + bytes([len(name)]) + name +
                              bytes(255 - len(name)))
PY
(cd "$work/app" && exec env QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work/runtime" \
    ./velmora >"$work/app.log" 2>&1) &
app=$!
wid=$(timeout 30 xdotool search --sync --limit 1 --onlyvisible --name '^0$' 2>/dev/null)
xdotool mousemove $((W / 2)) $((H / 2))
timeout 5 xdotool windowfocus --sync "$wid" 2>/dev/null || true
sleep 8 # the book is read and broken

now() { date +%s.%N; }
rss() { awk '/^VmRSS:/ { print $2 }' "/proc/$app/status"; }
saved() { od -A n -t d4 -N 4 --endian=little "$work/app/velmora.sav" | tr -d ' '; }
# box3 (251 x 81) stands in the middle of the screen; its "close" button btn14 at
# (183, 55), 54 x 19.
box3x=$(python3 -c "print(round($W / 2 - 251 / 2))")
box3y=$(python3 -c "print(round($H / 2 - 81 / 2))")

xdotool key --delay 5 --repeat 55 KP_Add # 145 -> 200
xdotool key space
start=$(now)
jumps=(Down Next Up Prior Down Home)
stretches="$work/stretches"
: >"$stretches"
rss60=""
typed=0
cycle=0
while python3 -c "import sys; sys.exit(0 if float(sys.argv[1]) < $RUN else 1)" \
    "$(python3 -c "print($(now) - $start)")"; do
    # A jump and, at once, the line it put at the bottom.
    t0=$(now)
    xdotool key --delay 40 "${jumps[$((cycle % ${#jumps[@]}))]}" F5
    sleep 1.3
    l0=$(saved)
    sleep 3
    t1=$(now)
    xdotool key F5
    sleep 1.2
    l1=$(saved)
    echo "$t0 $t1 $l0 $l1" >>"$stretches"

    # A change of the settings: the character set, OEM and ANSI in turn ("CHARSET" is the
    # menu's fifth item).
    if ((cycle % 2 == 0)); then
        xdotool key --delay 80 Menu Down Down Down Down Down Right Return
    else
        xdotool key --delay 80 Menu Down Down Down Down Down Right Down Return
    fi
    # A search ("FIND TEXT" is the ninth item): the next hit, then the box closes.
    xdotool key --delay 80 Menu Down Down Down Down Down Down Down Down Down Return
    sleep 0.3
    if ((typed == 0)); then
        xdotool type --delay 30 "Pemberton"
        typed=1
    fi
    xdotool key Return
    sleep 0.5
    xdotool mousemove $((box3x + 183 + 27)) $((box3y + 55 + 9)) click 1
    xdotool mousemove $((W / 2)) $((H / 2))
    # The menus held the scrolling: a speed step down and up starts it again at 200.
    xdotool key --delay 40 KP_Subtract KP_Add
    sleep 0.3
    if python3 -c "import sys; sys.exit(0 if float(sys.argv[1]) >= 60 else 1)" \
        "$(python3 -c "print($(now) - $start)")"; then
        [[ -z $rss60 ]] && rss60=$(rss)
        rss >>"$work/rss"
    fi
    cycle=$((cycle + 1))
    kill -0 "$app" 2>/dev/null || { echo "bench_soak: the viewer ended" >&2; exit 1; }
done
end=$(now)
rssend=$(rss)

touch "$work/rss"
python3 - "$stretches" "$INTERVAL" "${rss60:-0}" "$rssend" "$start" "$end" "$cycle" \
    "$work/rss" <<'PY'
import sys
rows = [tuple(map(float, l.split())) for l in open(sys.argv[1]) if l.strip()]
interval = int(sys.argv[2])
rss60, rssend = int(sys.argv[3]), int(sys.argv[4])
run = float(sys.argv[6]) - float(sys.argv[5])
pixels = seconds = 0.0
bad = 0
for t0, t1, l0, l1 in rows:
    lines = l1 - l0
    if lines < 0:  # should not happen: the stretch is left out
        bad += 1
        continue
    pixels += lines * interval + interval / 2
    seconds += t1 - t0
rate = seconds * 1000 / pixels if pixels else float("nan")
dev = (rate - 5) / 5 * 100
drss = (rssend - rss60) / 1024
print(f"soak: {run:.0f} s at speed 200, 1920 x 1080, 50 MB book, {int(sys.argv[7])} cycles"
      " of a jump, a charset change and a search")
print(f"  resident memory after 60 s    {rss60 / 1024:9.1f} MB")
print(f"  resident memory at the end    {rssend / 1024:9.1f} MB   change {drss:+.1f} MB,"
      f" target within 5 MB {'ok' if abs(drss) <= 5 else 'MISSED'}")
samples = [int(l) for l in open(sys.argv[8]) if l.strip()]
if samples:
    print(f"  resident memory from 60 s on  {min(samples) / 1024:9.1f} .. "
          f"{max(samples) / 1024:.1f} MB over {len(samples)} samples")
print(f"  scroll rate over {len(rows) - bad} stretches ({seconds:.0f} s, {pixels:.0f} px)"
      f"  {rate:.4f} ms/px   {dev:+.2f} %, target within 0.5 % "
      f"{'ok' if abs(dev) <= 0.5 else 'MISSED'}")
PY
