#!/usr/bin/env bash
# F12 with an existing velmora.sav writes the position record of the current line into it
# and ends the program.
. "$(dirname "$0")/keyslib.sh"
e2e_init "$1"
keys_start_text 200
expected="$E2E_DIR/expected.sav"
e2e_position "$expected" $((KEYS_NUMSTRINGS + 3)) "$KEYS_TEXT "

e2e_key Down Down Down F12
e2e_wait_exit 10 || e2e_fail "the program did not end after F12"
[ "$E2E_RC" -eq 0 ] || e2e_fail "the program ended with status $E2E_RC"
if ! cmp -s "$expected" "$E2E_APP/velmora.sav"; then
    od -A d -c "$E2E_APP/velmora.sav" | head -8 >&2
    e2e_fail "velmora.sav does not hold line $((KEYS_NUMSTRINGS + 3)) and the text's path"
fi
