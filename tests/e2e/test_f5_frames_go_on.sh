#!/usr/bin/env bash
# F5 while the text scrolls: the quick save's second of waiting leaves the frames going, on
# an Xvfb that refreshes 60 times a second; no two frames of the log (VELMORA_FRAMELOG) are
# more than two refreshes apart. A Space pressed during the wait is taken after it: the text
# moves on to the wait's end and then stands.
E2E_XVFB_ARGS="-fakescreenfps 60"
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
e2e_text_lines "$E2E_DIR/book.txt" 3000
head -c 260 /dev/zero >"$E2E_APP/velmora.sav"
export VELMORA_FRAMELOG="$E2E_DIR/frames.log"
e2e_start "$E2E_DIR/book.txt"
e2e_wait_shot 15 start e2e_text_shown >/dev/null || e2e_fail "the text does not fill the window"

monotonic() { python3 -c 'import time; print(int(time.monotonic() * 1e6))'; }

# Speed 200 (145 + 55 steps): a pixel every 5 ms.
xdotool key --delay 5 --repeat 55 KP_Add
e2e_key space
sleep 1.5
f5=$(monotonic)
e2e_key F5
sleep 0.3
e2e_key space
sleep 2
e2e_running || e2e_fail "the program ended"
# The record's path: its length byte after the line.
[ "$(od -An -tu1 -j4 -N1 "$E2E_APP/velmora.sav" | tr -d ' ')" != 0 ] ||
    e2e_fail "velmora.sav was not written by F5"

e2e_log "frame log: $(wc -l <"$VELMORA_FRAMELOG") lines; F5 at $f5"
read -r gap last <<<"$(awk 'NR > 1 && $2 - m > g { g = $2 - m } { m = $2; u = $1 } END { print g + 0, u }' \
    "$VELMORA_FRAMELOG")"
e2e_log "longest gap: $gap refreshes; last frame at $last"
[ "$gap" -le 2 ] || e2e_fail "frames stopped for $gap refreshes"
# The Space waited for the end of the second: frames up to then, none long after.
[ "$last" -ge $((f5 + 900000)) ] || e2e_fail "the text stopped before the wait ended ($((last - f5)) us after F5)"
[ "$last" -le $((f5 + 1600000)) ] || e2e_fail "the text did not stop after the wait ($((last - f5)) us after F5)"
