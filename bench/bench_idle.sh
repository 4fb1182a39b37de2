#!/usr/bin/env bash
# bench_idle.sh - what the open viewer costs: the CPU time of the viewer and of the X server
# on a 1920 x 1080 Xvfb with a long book, paused, paused with the font panel shown, and
# scrolling at speed 145 (60 ms a pixel) and 200 (5 ms a pixel), beside the same cases for
# the build of an older commit, with the wake-ups of the viewer's threads (voluntary context
# switches) a second; then, in the same run, the viewer natively on Wayland: the viewer and
# the compositor (a headless sway, pixman renderer, 1920 x 1080; as the user velmora-bench
# when run as root, since sway refuses root), paused and scrolling.
#
#   bench/bench_idle.sh             (builds a Release tree in build-bench/ when missing)
#
# VELMORA_BENCH_BUILD overrides the build folder; VELMORA_IDLE_BASE names the commit to
# compare with (default 2c83a08, the tree before frames were drawn only on a change),
# built once in a folder of its own under the build folder, or none for no comparison;
# VELMORA_IDLE_SECONDS the length of each measure (default 20); VELMORA_IDLE_CASES the cases
# to run (default "paused panel speed145 speed200"). Each case starts the viewer afresh from
# a folder of its own. VELMORA_IDLE_WAYLAND=0 leaves Wayland out (sway and wtype are needed
# for it). VELMORA_IDLE_SMOOTH (on or off) writes smooth=... into each run's velmora.ini
# (default: none written, smooth motion on); VELMORA_SWAY_SCALE and VELMORA_SWAY_SIZE set the
# sway output's scale and size (bench/sway.sh).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${VELMORA_BENCH_BUILD:-$ROOT/build-bench}
BASE=${VELMORA_IDLE_BASE:-2c83a08}
SECONDS_EACH=${VELMORA_IDLE_SECONDS:-20}
W=1920
H=1080

WAYLAND=${VELMORA_IDLE_WAYLAND:-1}

. "$ROOT/bench/xvfb.sh"
bench_need bench_idle Xvfb xdotool xdpyinfo git python3
[[ $WAYLAND == 0 ]] || bench_need bench_idle sway wtype
bench_viewer

# The older build: its tree from git, configured without tests and benchmarks.
if [[ $BASE == none ]]; then
    basecommit=none
else
    basecommit=$(git -C "$ROOT" rev-parse --short "$BASE^{commit}")
fi
basedir="$BUILD/base-$basecommit"
if [[ $BASE != none && ! -x $basedir/build/velmora ]]; then
    rm -rf "$basedir"
    mkdir -p "$basedir/src"
    git -C "$ROOT" archive "$basecommit" | tar -x -C "$basedir/src"
    cmake -S "$basedir/src" -B "$basedir/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DVELMORA_TESTS=OFF -DVELMORA_BENCH=OFF >/dev/null
    cmake --build "$basedir/build" -j4 --target velmora >/dev/null
fi

bench_xvfb idle

# CPU time in nanoseconds of every thread of a process, from /proc (schedstat), as
# "tid ns" lines.
cputimes() {
    local t
    for t in /proc/"$1"/task/*; do
        [[ -r $t/schedstat ]] && echo "${t##*/} $(cut -d' ' -f1 "$t/schedstat" 2>/dev/null)"
    done
    true
}

# The voluntary context switches (wake-ups after a wait) of every thread of a process, as
# "tid count" lines.
wakes() {
    local t
    for t in /proc/"$1"/task/*; do
        [[ -r $t/status ]] && echo "${t##*/} $(awk '/^voluntary_ctxt_switches/ { print $2 }' \
            "$t/status" 2>/dev/null)"
    done
    true
}

# The CPU used between two cputimes outputs, in percent of one core over SECONDS.
percent() {
    python3 - "$1" "$2" "$3" <<'PY'
import sys
def load(path):
    d = {}
    for line in open(path):
        p = line.split()
        if len(p) == 2:
            d[p[0]] = int(p[1])
    return d
a, b, secs = load(sys.argv[1]), load(sys.argv[2]), float(sys.argv[3])
used = sum(ns - a.get(tid, 0) for tid, ns in b.items())
print(f"{used / 1e9 / secs * 100:.3f}")
PY
}

# The count between two wakes outputs, per second over SECONDS (threads that came and went
# meanwhile count from 0).
persecond() {
    python3 - "$1" "$2" "$3" <<'PY'
import sys
def load(path):
    return {p[0]: int(p[1]) for p in (l.split() for l in open(path)) if len(p) == 2}
a, b, secs = load(sys.argv[1]), load(sys.argv[2]), float(sys.argv[3])
print(f"{sum(n - a.get(tid, 0) for tid, n in b.items()) / secs:.2f}")
PY
}

# The CPU load of a process is quiet when it used less than 2 % over half a second.
settle() {
    local a b i
    for i in $(seq 60); do
        cputimes "$1" >"$work/s0"
        sleep 0.5
        cputimes "$1" >"$work/s1"
        if python3 -c "import sys; sys.exit(0 if float(sys.argv[1]) < 2 else 1)" \
            "$(percent "$work/s0" "$work/s1" 0.5)"; then
            return 0
        fi
    done
    return 0
}

# cost VIEWER SERVER: after two seconds, "viewer% server% viewer-wake-ups-a-second" over
# SECONDS_EACH.
cost() {
    sleep 2
    cputimes "$1" >"$work/a0"
    cputimes "$2" >"$work/x0"
    wakes "$1" >"$work/w0"
    sleep "$SECONDS_EACH"
    cputimes "$1" >"$work/a1"
    cputimes "$2" >"$work/x1"
    wakes "$1" >"$work/w1"
    echo "$(percent "$work/a0" "$work/a1" "$SECONDS_EACH") $(percent "$work/x0" "$work/x1" "$SECONDS_EACH")" \
        "$(persecond "$work/w0" "$work/w1" "$SECONDS_EACH")"
}

# measure EXE CASE: starts EXE with the book, brings it into CASE, prints "viewer% xserver%
# viewer-wake-ups-a-second".
measure() {
    local exe=$1 what=$2 dir wid
    dir="$work/run-$RANDOM"
    mkdir -p "$dir/runtime"
    chmod 700 "$dir/runtime"
    cp "$exe" "$dir/velmora"
    [[ -z ${VELMORA_IDLE_SMOOTH:-} ]] || echo "smooth=$VELMORA_IDLE_SMOOTH" >"$dir/velmora.ini"
    (cd "$dir" && exec env QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$dir/runtime" \
        ./velmora "$BUILD/book50.txt" >"$dir/app.log" 2>&1) &
    app=$!
    wid=$(timeout 30 xdotool search --sync --limit 1 --onlyvisible --name '^0$' 2>/dev/null)
    xdotool mousemove $((W / 2)) $((H / 2))
    timeout 5 xdotool windowfocus --sync "$wid" 2>/dev/null || true
    settle "$app" # the book is read and broken
    case $what in
        paused) ;;
        panel) # "FONT..." is the menu's sixth item
            xdotool key --delay 100 Menu Down Down Down Down Down Down Return ;;
        speed145) xdotool key space ;;
        speed200)
            xdotool key --delay 5 --repeat 55 KP_Add
            xdotool key space ;;
    esac
    cost "$app" "$xvfb"
    kill "$app" 2>/dev/null
    wait "$app" 2>/dev/null || true
    app=""
}

read -r -a cases <<<"${VELMORA_IDLE_CASES:-paused panel speed145 speed200}"
declare -A label=([paused]="paused" [panel]="paused, font panel shown"
    [speed145]="scrolling, speed 145" [speed200]="scrolling, speed 200")
declare -A target=([paused]=0.5 [panel]=0.5 [speed145]=3 [speed200]=10)
# Smooth motion (on unless the run says off) draws every refresh: 4 % at speed 145.
[[ ${VELMORA_IDLE_SMOOTH:-on} == off ]] || target[speed145]=4
declare -A old new
for c in "${cases[@]}"; do
    old[$c]="0 0 0"
    [[ $BASE == none ]] || old[$c]=$(measure "$basedir/build/velmora" "$c")
    new[$c]=$(measure "$BUILD/velmora" "$c")
done

echo "idle: CPU in % of one core over ${SECONDS_EACH} s, ${W} x ${H}, 50 MB book;" \
    "old = $basecommit, new = $(git -C "$ROOT" rev-parse --short HEAD)"
printf '  %-26s %9s %9s %9s %9s %8s %9s %9s  %s\n' case "old view" "old X" "new view" "new X" \
    "new/old" "old wk/s" "new wk/s" "target (view + X)"
for c in "${cases[@]}"; do
    read -r ov ox ow <<<"${old[$c]}"
    read -r nv nx nw <<<"${new[$c]}"
    python3 - "${label[$c]}" "$ov" "$ox" "$nv" "$nx" "${target[$c]}" "$ow" "$nw" <<'PY'
import sys
name, ov, ox, nv, nx, t, ow, nw = sys.argv[1], *map(float, sys.argv[2:])
ratio = (nv + nx) / (ov + ox) if ov + ox > 0 else float("nan")
ok = "ok" if nv + nx <= t else "MISSED"
print(f"  {name:<26} {ov:>9.3f} {ox:>9.3f} {nv:>9.3f} {nx:>9.3f} {ratio:>8.3f} {ow:>9.1f} "
      f"{nw:>9.1f}  <= {t:g} % {ok}")
PY
done
# Paused, the viewer alone: its threads together wake fewer than 3 times a second and use
# at most 0.05 % of a core.
if [[ -n ${new[paused]:-} ]]; then
    read -r nv nx nw <<<"${new[paused]}"
    python3 - "$nv" "$nw" <<'PY'
import sys
cpu, wakes = map(float, sys.argv[1:])
ok = "ok" if cpu <= 0.05 and wakes < 3 else "MISSED"
print(f"  paused, the viewer alone: {cpu:.3f} % of a core (<= 0.05 %), {wakes:.1f} wake-ups"
      f" a second (< 3) {ok}")
PY
fi

[[ $WAYLAND != 0 ]] || exit 0

# The same viewer natively on Wayland, under a headless sway of its own.
. "$ROOT/bench/sway.sh"
bench_sway wayland
chmod 644 "$BUILD/book50.txt"

# measure_wl CASE: the viewer on sway brought into CASE; prints "viewer% compositor%".
measure_wl() {
    local what=$1 dir keys=()
    dir="$wdir/run-$RANDOM"
    wl_run mkdir "$dir"
    wl_run cp "$BUILD/velmora" "$dir/velmora"
    [[ -z ${VELMORA_IDLE_SMOOTH:-} ]] ||
        wl_run bash -c "echo smooth=$VELMORA_IDLE_SMOOTH >'$dir/velmora.ini'"
    wlapp=$(wl_start "$dir" app.log env QT_QPA_PLATFORM=wayland ./velmora "$BUILD/book50.txt")
    settle "$wlapp"
    case $what in
        paused) ;;
        speed145) keys=(-k space) ;;
        speed200)
            for _ in $(seq 55); do keys+=(-k KP_Add -s 5); done
            keys+=(-k space) ;;
    esac
    # Each wtype call is a keyboard of its own, which the window gets once it has begun.
    [[ ${#keys[@]} -eq 0 ]] || wl_run wtype -s 500 "${keys[@]}" -s 100
    cost "$wlapp" "$sway"
    kill "$wlapp" 2>/dev/null
    for _ in $(seq 50); do kill -0 "$wlapp" 2>/dev/null || break; sleep 0.1; done
    wlapp=""
}

# The compositor's own cost with no window, then the cases.
sleep 2
cputimes "$sway" >"$work/x0"
sleep "$SECONDS_EACH"
cputimes "$sway" >"$work/x1"
alone=$(percent "$work/x0" "$work/x1" "$SECONDS_EACH")
declare -A wl
declare -A wltarget=([paused]=0.5 [speed145]=3 [speed200]=8)
[[ ${VELMORA_IDLE_SMOOTH:-on} == off ]] || wltarget[speed145]=4
# On a HiDPI output (a scale above 1) the limit is speed 200's, 10 %, at either speed.
[[ ${VELMORA_SWAY_SCALE:-1} == 1 ]] || { wltarget[speed145]=10; wltarget[speed200]=10; }
wlcases=()
for c in "${cases[@]}"; do
    [[ -n ${wltarget[$c]:-} ]] || continue
    wlcases+=("$c")
    wl[$c]=$(measure_wl "$c")
done
echo "wayland: the same, natively under a headless sway (pixman), new build;" \
    "the compositor alone: $alone %"
printf '  %-26s %9s %9s %9s %9s  %s\n' case "X11 view" "X11 X" "wl view" "wl comp" \
    "target (view + comp; paused: beyond the compositor alone)"
for c in "${wlcases[@]}"; do
    read -r nv nx _ <<<"${new[$c]}"
    read -r wv wx _ <<<"${wl[$c]}"
    python3 - "${label[$c]}" "$nv" "$nx" "$wv" "$wx" "${wltarget[$c]}" "$alone" "$c" <<'PY'
import sys
name, nv, nx, wv, wx, t, alone, case = sys.argv[1], *map(float, sys.argv[2:8]), sys.argv[8]
cost = wv + wx - (alone if case == "paused" else 0)
ok = "ok" if cost <= t else "MISSED"
print(f"  {name:<26} {nv:>9.3f} {nx:>9.3f} {wv:>9.3f} {wx:>9.3f}  <= {t:g} % {ok}")
PY
done
