#!/usr/bin/env bash
# The keypad's plus and minus change the speed by one (145 at start); the main keyboard's
# plus and minus do nothing. Seen in the settings block that SAVE CONFIG. writes (speed at
# offset 68).
. "$(dirname "$0")/keyslib.sh"
e2e_init "$1"
e2e_start
e2e_wait_banner

e2e_key KP_Add KP_Add KP_Add KP_Subtract plus plus minus equal
# CONFIGURATION -> SAVE CONFIG., a name typed into the chooser's edit (512, 424), Enter.
keys_menu 8 2
e2e_click 1 512 424
e2e_key ctrl+a
xdotool type --delay 40 s.cfg
e2e_key Return
size_456() { [ -f "$E2E_APP/s.cfg" ] && [ "$(stat -c %s "$E2E_APP/s.cfg")" -eq 456 ]; }
e2e_poll 5 size_456 || e2e_fail "s.cfg is not 456 bytes"
speed=$(e2e_le32 "$E2E_APP/s.cfg" 68)
[ "$speed" -eq 147 ] || e2e_fail "speed $speed after keypad + + + -, main + + - =; not 147"
e2e_running || e2e_fail "the program ended"
