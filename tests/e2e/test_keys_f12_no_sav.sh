#!/usr/bin/env bash
# F12 with no velmora.sav: an error box, no file created, and the program stays open,
# still answering keys once the box is closed.
. "$(dirname "$0")/keyslib.sh"
e2e_init "$1"
keys_start_text 200
rm "$E2E_APP/velmora.sav"

e2e_key F12
e2e_poll 5 keys_box_shown || e2e_fail "no error box after F12 without velmora.sav"
e2e_shot message >/dev/null
e2e_running || e2e_fail "the program ended"
[ ! -e "$E2E_APP/velmora.sav" ] || e2e_fail "F12 created velmora.sav"
e2e_key Return
one_window() { [ "$(keys_windows)" -le 1 ]; }
e2e_poll 5 one_window || e2e_fail "the error box did not close"
# The main window has the keys again: now with the file, F5 writes the line Down moved to.
keys_expect_line $((KEYS_NUMSTRINGS + 1)) Down
