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
expected="$E2E_DIR/expected.sav"
e2e_position "$expected" 151 "$E2E_DIR/book.txt"
written() { cmp -s "$expected" "$E2E_APP/velmora.sav"; }
if ! e2e_poll 5 written; then
    od -A d -c "$E2E_APP/velmora.sav" | head -6 >&2
    e2e_fail "velmora.sav does not hold line 151"
fi
e2e_running || e2e_fail "the program ended"
