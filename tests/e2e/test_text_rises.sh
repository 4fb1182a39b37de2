#!/usr/bin/env bash
# A text named on the command line: its first line stands in the top line, nothing moves
# until Space, then the text rises.
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
e2e_text_lines "$E2E_DIR/book.txt" 200
e2e_start "$E2E_DIR/book.txt"

first=$(e2e_wait_shot 15 start e2e_text_shown) || e2e_fail "the text does not fill the window"

# Paused at start: the picture does not change (half a second is eight scroll steps).
sleep 0.5
still=$(e2e_shot paused)
e2e_same "$first" "$still" || e2e_fail "the text moved before Space"

e2e_key space
moved() { ! e2e_same "$first" "$1"; }
e2e_wait_shot 5 moving moved >/dev/null || e2e_fail "nothing moved after Space"
sleep 0.3
later=$(e2e_shot later)
read -r dy mismatch atzero <<<"$(e2e_rise "$first" "$later" 0 0 600 400 60)"
e2e_log "rise: $dy pixels (mismatch $mismatch, unmoved $atzero)"
[ "$dy" -ge 1 ] || e2e_fail "the text did not rise"
[ "$mismatch" -lt $((atzero / 4 + 1)) ] || e2e_fail "the picture did not just shift upwards"
e2e_running || e2e_fail "the program ended"
