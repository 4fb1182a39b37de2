#!/usr/bin/env bash
# The font panel through the real window: with the background target chosen, clWhite from
# the colour list turns the screen white while the text keeps its purple; clRed for the
# text then colours the banner red on the white background.
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
e2e_start

e2e_wait_banner

# The menu at the pointer; "FONT..." is its sixth item.
e2e_open_menu
e2e_key Down Down Down Down Down Down Return
# Panel1, 288 x 317, centred by start-up at (368, 226); its face list is at (3, 27).
panel_up() { [ "$(e2e_count_not "$1" 380 260 100 100 0 0 0 8)" -ge 9000 ]; }
e2e_wait_shot 5 fontpanel panel_up >/dev/null || e2e_fail "the font panel did not show"

# rb2 (239, 127) in the panel: the list now sets the background. The first entry of the
# colour list (161, 146) is clBlack; clWhite is the sixteenth.
e2e_click 1 $((368 + 247)) $((226 + 135))
e2e_click 1 $((368 + 161 + 30)) $((226 + 146 + 6))
for _ in $(seq 15); do e2e_key Down; done
white() { [ "$(e2e_count "$1" 0 400 360 368 255 255 255 0)" -ge 130000 ]; }
shot=$(e2e_wait_shot 5 white white) ||
    e2e_fail "the background did not turn white ($(e2e_count "$shot" 0 400 360 368 255 255 255 0))"
[ "$(e2e_count "$shot" 0 0 1024 24 128 0 128 40)" -ge 200 ] ||
    e2e_fail "the text lost its purple on the white background"

# rb1 (211, 127): the list sets the text colour. A click on the selected clWhite (the
# highlighted row) gives the list the keys again; clRed is the tenth entry, six up.
e2e_click 1 $((368 + 219)) $((226 + 135))
box=$(e2e_bbox "$shot" 529 372 110 115 48 140 198 24)
[ -n "$box" ] || e2e_fail "no selected row in the colour list"
read -r left top width height <<<"$box"
e2e_click 1 $((left + width / 2)) $((top + height / 2))
for _ in $(seq 6); do e2e_key Up; done
red() { [ "$(e2e_count "$1" 0 0 1024 24 255 0 0 40)" -ge 200 ]; }
shot=$(e2e_wait_shot 5 red red) || e2e_fail "the banner did not turn red"
[ "$(e2e_count "$shot" 0 400 360 368 255 255 255 0)" -ge 130000 ] ||
    e2e_fail "the background did not stay white"
e2e_running || e2e_fail "the program ended"
