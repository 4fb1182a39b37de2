#!/usr/bin/env bash
# The viewer on the compositor of a desktop (mutter, kwin, weston or sway), headless, as a user
# other than root, paced by the compositor's presentation times: the window full screen
# with the text, Space and the keypad's plus 55 times (speed 200, 5 ms a pixel), then
# three seconds of the frame log, whose lines are the frames the compositor reported
# shown at the times it reported: a line for nearly every refresh, the log's period the
# compositor's refresh (60 Hz), and each refresh's step floor(R/P) or ceil(R/P) pixels;
# weston's X11 output has no display's refresh (its cycle is its own, about 20 ms, whatever
# refresh it gives): there R is each refresh's own, the time since the frame before as
# weston reported both. Paused (Space), no more lines. The bound on the steps leaves room
# for a loaded machine, as the sway scenario's does: on an idle one they are right at 99 %
# of the refreshes or more.
# A stand-in desktop portal on the session's bus sees one Inhibit while the text moves and
# its release on the pause; paused, the viewer wakes at most 3 times in 3 s (0 here on
# every compositor). Then F5's error box, centred, closed by Space and by Return.
#
#   test_wayland_desktops.sh NAME VELMORA [VELMORA_KWINKEYS [VELMORA_AWAKESERVICES]]
#
# Exits 77 (skipped) with a message when NAME's compositor is not installed.
. "$(dirname "$0")/../e2e/lib.sh"
. "$(dirname "$0")/compositors.sh"

name=${1:?mutter, kwin, weston or sway}
exe=${2:?path of the velmora executable}
WLC_KWINKEYS=${3:-}
standin=${4:-}
[ -x "$exe" ] || e2e_fail "no executable at $exe"
if ! missing=$(wlc_have "$name"); then
    echo "SKIP: $name is not installed (missing: $missing)" >&2
    exit 77
fi
plugin=$(ls /usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so 2>/dev/null | head -n 1)
[ -n "$plugin" ] || e2e_fail "Qt's wayland platform is missing (qt6-wayland)"

wlc_setup
cp "$exe" "$WLC_DIR/velmora"
awk 'BEGIN { for (i = 1; i <= 2000; i++) { l = sprintf("Line %04d", i)
    for (k = 0; k < (i * 7) % 10; k++) l = l " word"; printf "%s.\r\n", l } }' >"$WLC_DIR/book.txt"
chmod 644 "$WLC_DIR/book.txt"
[ "${#wlc_as[@]}" -eq 0 ] || chown velmora-e2e: "$WLC_DIR"/*
e2e_share_suppressions "$WLC_DIR"

wlc_start "$name"
# A stand-in desktop portal on the session's bus records the viewer's Inhibit and its
# release (copied: the scenario's user may not read the build folder).
calls="$WLC_DIR/calls.log"
if [ -n "$standin" ]; then
    cp "$standin" "$WLC_DIR/awakeservices"
    wlc_spawn standin.log ./awakeservices "$calls" portal
    e2e_poll 10 grep -qx ready "$calls" 2>/dev/null ||
        e2e_fail "the stand-in portal did not start: $(cat "$WLC_DIR/standin.log")"
fi
wlc_spawn app.log env QT_QPA_PLATFORM=wayland VELMORA_FRAMELOG="$WLC_DIR/frames.log" \
    ./velmora "$WLC_DIR/book.txt"
app=${WLC_PIDS[-1]}
e2e_poll 15 test -e "$WLC_DIR/frames.log" || e2e_fail "the viewer did not start"
sleep 1
kill -0 "$app" 2>/dev/null || e2e_fail "the viewer stopped"

# Space, then the keypad's plus 55 times from 145: speed 200.
wlc_keys -d 40 space $(printf 'KP_Add %.0s' $(seq 55))
lines() { wc -l <"$WLC_DIR/frames.log"; }
moving() { [ "$(lines)" -ge 30 ]; }
e2e_poll 10 moving || e2e_fail "the frame log has no lines after Space ($(lines))"
sleep 1
# The viewer's own CPU over the three seconds, for the log (clock ticks: 1/100 s each).
cpu() { awk '{ print $14 + $15 }' "/proc/$app/stat"; }
from=$(lines)
cpu0=$(cpu)
sleep 3
to=$(lines)
e2e_log "$name: the viewer's CPU at speed 200: $(( ($(cpu) - cpu0) / 3 )) % of a core"
sed -n "$((from + 1)),${to}p" "$WLC_DIR/frames.log" | head -n -1 >"$WLC_DIR/frames-200.log"
each=()
[ "$name" != weston ] || each=(--each)
read -r -a fields <<<"$(python3 "$(dirname "$0")/../e2e/framesteps.py" "${each[@]}" \
    "$WLC_DIR/frames-200.log" 5)"
declare -A steps
for f in "${fields[@]}"; do steps[${f%%=*}]=${f#*=}; done
e2e_log "$name, frame log at speed 200: ${fields[*]}"
[ "${steps[refreshes]}" -ge 100 ] || e2e_fail "too few refreshes logged: ${steps[refreshes]}"
# 55 to 65 Hz (headless mutter paints every 17.0-17.5 ms); weston's cycle 19.7 ms and
# what its repaint takes.
longest=18200 most=25
[ "$name" != weston ] || longest=30000
python3 - "${steps[period_us]}" "${steps[badpct]}" "${steps[lines]}" "${steps[refreshes]}" \
    "$longest" "$most" <<'PY' ||
import sys
period, bad, lines, refreshes, longest, most = map(float, sys.argv[1:])
ok = 15400 <= period <= longest and bad <= most and lines >= 0.75 * refreshes
sys.exit(0 if ok else 1)
PY
    e2e_fail "not paced by the compositor's refreshes: ${fields[*]}"

# Space pauses: the log stops.
wlc_keys space
sleep 1
paused=$(lines)
# Paused, the viewer waits: the voluntary context switches of all its threads over three
# seconds (each a wake-up after a wait).
wakes() {
    cat /proc/"$app"/task/*/status 2>/dev/null |
        awk '/^voluntary_ctxt_switches/ { n += $2 } END { print n + 0 }'
}
w0=$(wakes)
sleep 3
woken=$(($(wakes) - w0))
[ "$(lines)" -eq "$paused" ] || e2e_fail "lines logged while paused: $(($(lines) - paused))"
e2e_log "$name: paused, $woken wake-ups of the viewer in 3 s"
[ "$woken" -le 3 ] || e2e_fail "the viewer woke $woken times in 3 s while paused"

if [ -n "$standin" ]; then
    # One Inhibit of the portal (idling) while the text moved, its release on the pause.
    read -r _ _ handle flags _ <<<"$(grep '^portal Inhibit ' "$calls" | head -n 1)"
    [ "$(grep -c '^portal Inhibit ' "$calls")" -eq 1 ] && [ "$flags" = 8 ] ||
        e2e_fail "not one Inhibit of the portal for idling: $(cat "$calls")"
    [ "$(grep -vc ready "$calls")" -eq 2 ] && grep -qxF "portal Close $handle" "$calls" ||
        e2e_fail "the portal's Inhibit not released on the pause: $(cat "$calls")"
    e2e_log "$name: one Inhibit of the portal while scrolling, its release on the pause"
else
    e2e_log "$name: SKIP the screen kept awake: no velmora_awakeservices given"
fi

# F5 with no velmora.sav: the error box, a panel drawn inside the full-screen window, its
# light grey face centred on the output as the compositor shows it (grim on sway, kwin's
# ScreenShot2, weston's X11 window, a frame of mutter's screen cast of its monitor taken
# from PipeWire by GStreamer: tools/muttershot.py, with PipeWire and WirePlumber on the
# session; without them the box's place is not looked at on mutter). It holds the
# keyboard: Space closes it and the text stays; Return closes it, and Space then moves the
# text (were the box still there, Space would close it instead).
mkdir -p "$WLC_DIR/shots"
chmod 777 "$WLC_DIR/shots"
[ "$name" != kwin ] || cp "$wlc_tools/kwinshot.py" "$WLC_DIR/"
cast=1
if [ "$name" = mutter ]; then
    cast=0
    if command -v pipewire >/dev/null && command -v wireplumber >/dev/null &&
        command -v gst-launch-1.0 >/dev/null && gst-inspect-1.0 pipewiresrc >/dev/null 2>&1; then
        cp "$wlc_tools/muttershot.py" "$WLC_DIR/"
        wlc_spawn pipewire.log pipewire
        wlc_spawn wireplumber.log wireplumber
        cast=1
    fi
fi
shot() {
    local f="$WLC_DIR/shots/$1.png"
    case $name in
        sway) wlc_run grim "$f" ;;
        kwin) read -r sw sh <<<"$(wlc_run /usr/bin/python3 "$WLC_DIR/kwinshot.py" \
                  "$WLC_DIR/shots/$1.bgra")" &&
                  convert -size "${sw}x$sh" -depth 8 "bgra:$WLC_DIR/shots/$1.bgra" "png:$f" ;;
        weston) wlc_run import -window "$WLC_XWINDOW" "png:$f" ;;
        mutter) read -r sw sh <<<"$(wlc_run /usr/bin/python3 "$WLC_DIR/muttershot.py" \
                    "$WLC_DIR/shots/$1.bgrx")" &&
                    convert -size "${sw}x$sh" -depth 8 "bgra:$WLC_DIR/shots/$1.bgrx" -alpha off \
                        "png:$f" ;;
        *) return 1 ;;
    esac && echo "$f"
}
W=$WLC_W H=$WLC_H
face() { e2e_count "$1" $((W / 2 - 200)) $((H / 2 - 60)) 400 120 239 239 239 12; }
box_shown() { local f; f=$(shot "$1") && [ "$(face "$f")" -ge 20000 ] && echo "$f"; }
box_gone() { local f; f=$(shot "$1") && [ "$(face "$f")" -eq 0 ]; }
# box_up: F5 shows the box (where a screenshot can be had, centred).
box_up() {
    wlc_keys F5
    if [ "$cast" = 0 ]; then
        sleep 2
        return
    fi
    e2e_poll 10 box_shown box >/dev/null || e2e_fail "no error box after F5"
    local f bx by bw bh
    f=$(box_shown box-seen) || e2e_fail "the error box went away by itself"
    read -r bx by bw bh <<<"$(e2e_bbox "$f" $((W / 2 - 400)) $((H / 2 - 250)) 800 500 \
        239 239 239 12)"
    e2e_log "$name: error box face at ($bx, $by), $bw x $bh"
    [ "$((2 * bx + bw - W))" -ge -3 ] && [ "$((2 * bx + bw - W))" -le 3 ] &&
        [ "$((2 * by + bh - H))" -ge -3 ] && [ "$((2 * by + bh - H))" -le 3 ] ||
        e2e_fail "the box is not centred: ($bx, $by), $bw x $bh on ${W}x$H"
}
# box_closed KEY: KEY closes it.
box_closed() {
    wlc_keys "$1"
    [ "$cast" = 0 ] || e2e_poll 10 box_gone "box-closed-$1" ||
        e2e_fail "$1 did not close the box"
    kill -0 "$app" 2>/dev/null || e2e_fail "the viewer ended with the box"
}
[ "$cast" = 1 ] || e2e_log "$name: SKIP the box's place: no screen cast of mutter without" \
    "pipewire, wireplumber, gst-launch-1.0 and pipewiresrc (gstreamer1.0-pipewire)"
# The box holds the keyboard: Space closes it (on its focused button), the text stays.
paused=$(lines)
box_up
box_closed space
sleep 2
[ "$(lines)" -eq "$paused" ] || e2e_fail "Space with the box up moved the text: no box took it"
box_up
box_closed Return
wlc_keys space
grows() { [ "$(lines)" -ge $((paused + 30)) ]; }
e2e_poll 10 grows || e2e_fail "Space after Return did not move the text: the box stayed"
e2e_log "$name: passed"
