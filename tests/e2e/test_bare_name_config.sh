#!/usr/bin/env bash
# A text opened by its bare name from the start-up folder survives SAVE CONFIG. and LOAD
# CONFIG., which move the chooser to the program's folder: no error box, the text still
# shown, and F5 saves it by its full path.
. "$(dirname "$0")/keyslib.sh"
e2e_init "$1"
e2e_text_lines "$E2E_DIR/alpha.txt" 100
head -c 260 /dev/zero >"$E2E_APP/velmora.sav"
e2e_start
e2e_wait_banner

# OPEN TEXT: the list has the focus; Down picks alpha.txt and Enter opens it.
keys_menu 1 1
sleep 0.3
e2e_key Down Return
e2e_wait_shot 10 opened e2e_text_shown >/dev/null || e2e_fail "alpha.txt is not shown"

# CONFIGURATION -> SAVE CONFIG. t.cfg, then CONFIGURATION -> LOAD CONFIG. t.cfg.
keys_menu 9 2
sleep 0.3
e2e_type_name t.cfg
e2e_poll 5 test -s "$E2E_APP/t.cfg" || e2e_fail "t.cfg was not written"
keys_menu 9 1
sleep 0.3
e2e_type_name t.cfg
sleep 1
[ "$(keys_windows)" -le 1 ] || e2e_fail "LOAD CONFIG. of t.cfg showed an error box"
e2e_wait_shot 10 loaded e2e_text_shown >/dev/null || e2e_fail "the text is gone after LOAD CONFIG."
e2e_key F5
e2e_expect_saved 32 "$E2E_DIR/alpha.txt" "velmora.sav does not name alpha.txt by its full path"
e2e_running || e2e_fail "the program ended"
