#!/usr/bin/env bash
# The frames follow the display's refreshes: on an Xvfb that refreshes 60 times a second,
# the text scrolling at 5 ms a pixel moves 3 or 4 pixels from one refresh to the next,
# read from the frame log (VELMORA_FRAMELOG). Paused, the log gets no line. At the default
# speed (60 ms a pixel) each refresh shows the text a part of a pixel further, on one
# straight line (SHOWN, the log's fourth column, in 1/256 of a pixel).
#
# The steps' figure is measured by bench/bench_pacing.sh (at most 1 % outside); here the
# bound leaves room for a loaded machine, whose late wake-ups also show in the log.
E2E_XVFB_ARGS="-fakescreenfps 60"
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
e2e_text_lines "$E2E_DIR/book.txt" 3000
export VELMORA_FRAMELOG="$E2E_DIR/frames.log"
e2e_start "$E2E_DIR/book.txt"
e2e_wait_shot 15 start e2e_text_shown >/dev/null || e2e_fail "the text does not fill the window"

sleep 0.5
[ ! -s "$VELMORA_FRAMELOG" ] || e2e_fail "frames were logged while the text stood"

# Every line is "UST MSC PIXELS SHOWN", in order of the refreshes and the rise, SHOWN
# within the pixel PIXELS.
inorder() {
    awk 'NF != 4 || $1 !~ /^[0-9]+$/ || $2 !~ /^[0-9]+$/ || $3 !~ /^[0-9]+$/ || $4 !~ /^[0-9]+$/ { exit 1 }
         $4 < 256 * $3 || $4 >= 256 * ($3 + 1) { exit 1 }
         NR > 1 && ($1 <= u || $2 <= m || $3 < p || $4 < s) { exit 1 }
         { u = $1; m = $2; p = $3; s = $4 }' "$1"
}

# The default speed 145: a pixel every 60 ms, 0.28 of a pixel a refresh.
e2e_key space
sleep 3
e2e_key space
sleep 0.6 # the log's thread writes a few times a second
e2e_running || e2e_fail "the program ended"
cp "$VELMORA_FRAMELOG" "$E2E_DIR/frames-145.log"
slow=$(wc -l <"$E2E_DIR/frames-145.log")
inorder "$E2E_DIR/frames-145.log" || e2e_fail "a line of the frame log is not UST MSC PIXELS SHOWN in order"
read -r -a fields <<<"$(python3 "$(dirname "$0")/framesteps.py" "$E2E_DIR/frames-145.log" 60)"
declare -A m
for f in "${fields[@]}"; do m[${f%%=*}]=${f#*=}; done
e2e_log "speed 145: ${fields[*]}"
[ "${m[refreshes]}" -ge 100 ] || e2e_fail "too few refreshes logged at speed 145: ${m[refreshes]}"
# At least 99 % within 1/8 pixel of the line (bench/bench_pacing.sh); whole pixels give
# about a quarter. A loaded machine may lose a few refreshes, each one off the line.
python3 -c "import sys; sys.exit(0 if float(sys.argv[1]) >= 90 else 1)" "${m[steady]}" ||
    e2e_fail "only ${m[steady]} % of the refreshes within 1/8 pixel of a steady motion"
awk '$4 % 256 != 0 { n++ } END { exit !(n * 2 > NR) }' "$E2E_DIR/frames-145.log" ||
    e2e_fail "most frames at speed 145 show no part of a pixel"

# Speed 200 (145 + 55 steps): a pixel every 5 ms; 3.33 pixels a refresh at 60 Hz.
xdotool key --delay 5 --repeat 55 KP_Add
e2e_key space
sleep 4
e2e_key space
sleep 0.6 # the log's thread writes a few times a second
e2e_running || e2e_fail "the program ended"
lines=$(wc -l <"$VELMORA_FRAMELOG")
tail -n +$((slow + 1)) "$VELMORA_FRAMELOG" >"$E2E_DIR/frames-200.log"
e2e_log "frame log: $lines lines; $(head -n 2 "$E2E_DIR/frames-200.log" | tr '\n' ' ')"
inorder "$E2E_DIR/frames-200.log" || e2e_fail "a line of the frame log is not UST MSC PIXELS SHOWN in order"

# Paused: the log stands still.
sleep 0.6
[ "$(wc -l <"$VELMORA_FRAMELOG")" = "$lines" ] || e2e_fail "frames were logged while paused"

read -r -a fields <<<"$(python3 "$(dirname "$0")/framesteps.py" "$E2E_DIR/frames-200.log" 5)"
m=()
for f in "${fields[@]}"; do m[${f%%=*}]=${f#*=}; done
e2e_log "steps: ${fields[*]}"
[ "${m[lo]}" = 3 ] && [ "${m[hi]}" = 4 ] || e2e_fail "the log's period is not 60 Hz: ${fields[*]}"
# Four seconds at 60 Hz are 240 refreshes; a loaded machine may lose a few of them.
[ "${m[refreshes]}" -ge 150 ] || e2e_fail "too few refreshes logged: ${m[refreshes]}"
python3 -c "import sys; sys.exit(0 if float(sys.argv[1]) <= 25 else 1)" "${m[badpct]}" ||
    e2e_fail "${m[badpct]} % of the refreshes moved the text other than 3 or 4 pixels"
python3 -c "import sys; sys.exit(0 if abs(float(sys.argv[1]) - 5) <= 0.5 else 1)" \
    "${m[msperpx]}" || e2e_fail "the text moved at ${m[msperpx]} ms a pixel, not 5"
