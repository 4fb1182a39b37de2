#!/usr/bin/env bash
# The display goes away under a viewer (the X server dies): the viewer ends with an error,
# but stores the open book's place first, and only that: the book opens there next time.
. "$(dirname "$0")/keyslib.sh"
e2e_init "$1"
keys_start_text 3000
book="$KEYS_TEXT"
e2e_key Next Next Next F5
moved() { ! keys_saved_is 0; }
e2e_poll 5 moved || e2e_fail "Page Down and F5 saved no line"
line=$(keys_saved_line)
e2e_log "read on to line $line"
keys_reset_sav
cp "$E2E_APP/velmora.sav" "$E2E_DIR/sav.before"
[ ! -e "$E2E_APP/velmora.places" ] || e2e_fail "velmora.places written before the end"

kill -KILL "$E2E_XVFB_PID"
e2e_wait_exit 10 || e2e_fail "the viewer still runs 10 s after its display went away"
[ "$E2E_RC" -ne 0 ] || e2e_fail "the viewer ended without an error when its display went away"
e2e_log "the viewer ended with status $E2E_RC"
[ -s "$E2E_APP/velmora.places" ] || e2e_fail "no velmora.places after the display went away"
cmp -s "$E2E_APP/velmora.sav" "$E2E_DIR/sav.before" || e2e_fail "velmora.sav was written"
[ ! -e "$E2E_APP/velmora.cfg" ] || e2e_fail "velmora.cfg was written"

# On a new display the book opens at its place.
e2e_start_xvfb
e2e_start "$book"
e2e_wait_shot 15 again e2e_text_shown >/dev/null || e2e_fail "the text is not shown again"
e2e_key F5
e2e_expect_saved "$line" "$book " "after the display went away the book is not at line $line"
e2e_log "the place at line $line was kept"
