#!/usr/bin/env bash
# Start-up with velmora.sav and no argument: its text opens at its saved line; Down and F5
# then save the next line.
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
e2e_text_lines "$E2E_DIR/book.txt" 200
e2e_position "$E2E_APP/velmora.sav" 150 "$E2E_DIR/book.txt"
e2e_start

e2e_wait_shot 15 start e2e_text_shown >/dev/null || e2e_fail "the saved text did not open"
e2e_key Down F5
e2e_expect_saved 151 "$E2E_DIR/book.txt" "velmora.sav does not hold line 151"
e2e_running || e2e_fail "the program ended"
