#!/usr/bin/env bash
# At a device pixel ratio of 1.5 (Qt's scale factor, on an Xvfb that refreshes 60 times a
# second) the frames are made in device pixels: the text drawn at the device's resolution
# (not its pixels scaled up); while the text scrolls at the default speed
# 145 every refresh of the frame log lies within 1/8 pixel of one straight line (SHOWN over
# UST, in pixels of the window, 1.5 device pixels each), each showing a part of a pixel;
# paused, what the server shows after the moves of its rows is the window's whole repaint:
# the same once the window is unmapped and mapped again (the rows the moves left behind in
# Qt's backing store painted, the rest shown from it), and the same again after a while.
#
# The steadiness figure is measured by bench/bench_pacing.sh (at least 99 %); here the bound
# leaves room for a loaded machine, whose late wake-ups also show in the log.
E2E_XVFB_ARGS="-fakescreenfps 60"
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
e2e_text_lines "$E2E_DIR/book.txt" 3000
export VELMORA_FRAMELOG="$E2E_DIR/frames.log"
export QT_SCALE_FACTOR=1.5
e2e_start "$E2E_DIR/book.txt"
e2e_wait_shot 15 start e2e_text_shown >/dev/null || e2e_fail "the text does not fill the window"

# Drawn at the device's resolution: pixels scaled up by 1.5 repeat one row of every three
# (rows 3k + c and 3k + c + 1 the same for one c); here rows differ from the row below in
# each of the three places.
shot=$(e2e_shot crisp)
apart=$(convert "$shot" -crop 600x150+0+0 +repage -depth 8 rgb:- | python3 -c '
import sys
data = sys.stdin.buffer.read()
row = 600 * 3
rows = [data[y * row:(y + 1) * row] for y in range(150)]
print(min(sum(rows[3 * k + c] != rows[3 * k + c + 1] for k in range(49)) for c in range(3)))')
e2e_log "rows apart from the row below, the fewest of the three places: $apart of 49"
[ "$apart" -ge 10 ] || e2e_fail "the text is pixels scaled up, not drawn at the device's scale"

e2e_key space
sleep 3
e2e_key space
sleep 0.6 # the log's thread writes a few times a second
e2e_running || e2e_fail "the program ended"
read -r -a fields <<<"$(python3 "$(dirname "$0")/framesteps.py" "$VELMORA_FRAMELOG" 60)"
declare -A m
for f in "${fields[@]}"; do m[${f%%=*}]=${f#*=}; done
e2e_log "speed 145 at 1.5: ${fields[*]}"
[ "${m[refreshes]}" -ge 100 ] || e2e_fail "too few refreshes logged: ${m[refreshes]}"
[ "${m[lo]}" = 0 ] && [ "${m[hi]}" = 1 ] || e2e_fail "the log's period is not 60 Hz: ${fields[*]}"
python3 -c "import sys; sys.exit(0 if float(sys.argv[1]) >= 90 else 1)" "${m[steady]}" ||
    e2e_fail "only ${m[steady]} % of the refreshes within 1/8 pixel of a steady motion"
awk '$4 % 256 != 0 { n++ } END { exit !(n * 2 > NR) }' "$VELMORA_FRAMELOG" ||
    e2e_fail "most frames show no part of a pixel"

# At rest: the screen stands, and is what the window repaints.
still() {
    local a
    a=$(e2e_shot still)
    sleep 0.3
    rest=$(e2e_shot still)
    e2e_same "$a" "$rest"
}
e2e_poll 10 still || e2e_fail "the screen does not stand while paused"
e2e_text_shown "$rest" || e2e_fail "no text at rest"
xdotool windowunmap --sync "$E2E_WID"
xdotool windowmap --sync "$E2E_WID"
mapped() {
    again=$(e2e_shot mapped)
    e2e_same "$rest" "$again"
}
e2e_poll 10 mapped || e2e_fail "the screen at rest is not the window's repaint: $rest $again"
e2e_log "ok"
