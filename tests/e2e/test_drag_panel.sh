#!/usr/bin/env bash
# The about panel is dragged by its surface with the right button: it follows the pointer,
# and the press opens no menu.
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
e2e_start

e2e_wait_banner

e2e_open_menu
e2e_key Up Up Return # ABOUT
lime() { [ "$(e2e_count "$1" 0 0 1024 768 0 255 0 8)" -ge 5000 ]; }
e2e_wait_shot 5 about lime >/dev/null || e2e_fail "the about panel did not show"

# The panel stands at (405, 349); (20, 55) of it is its bare surface.
xdotool mousemove 425 404 mousedown 3
xdotool mousemove 375 354
xdotool mousemove 325 304
xdotool mouseup 3
moved() {
    read -r left top _ <<<"$(e2e_bbox "$1" 0 0 1024 768 0 255 0 8)"
    [ "$left" -ge 304 ] && [ "$left" -le 306 ] && [ "$top" -ge 248 ] && [ "$top" -le 250 ]
}
shot=$(e2e_wait_shot 5 dragged moved) ||
    e2e_fail "panel at $(e2e_bbox "$(e2e_shot last)" 0 0 1024 768 0 255 0 8), not at 305 249"
# No menu under the pointer: the window around the pointer stays black.
[ "$(e2e_count_not "$shot" 330 330 60 60 0 0 0 8)" -lt 50 ] || e2e_fail "the press opened the menu"
e2e_running || e2e_fail "the program ended"
