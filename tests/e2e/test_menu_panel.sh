#!/usr/bin/env bash
# The right button opens the menu at the pointer; choosing "ABOUT" shows the lime about
# panel, 217 x 73, centred on the screen.
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
e2e_start

e2e_wait_banner

e2e_open_menu

# From the bottom of the menu: EXIT, then ABOUT.
e2e_key Up Up Return
lime() { [ "$(e2e_count "$1" 0 0 1024 768 0 255 0 8)" -ge 5000 ]; }
shot=$(e2e_wait_shot 5 about lime) || e2e_fail "the about panel did not show"
box=$(e2e_bbox "$shot" 0 0 1024 768 0 255 0 8)
e2e_log "lime panel at $box"
# The panel's bevel may frame the lime surface by a pixel or two.
read -r left top width height <<<"$box"
[ "$left" -ge 404 ] && [ "$left" -le 406 ] && [ "$top" -ge 348 ] && [ "$top" -le 350 ] &&
    [ $((left + width)) -ge 619 ] && [ $((left + width)) -le 621 ] &&
    [ $((top + height)) -ge 419 ] && [ $((top + height)) -le 421 ] ||
    e2e_fail "about panel at $box, not within 404 348 217 73"
e2e_running || e2e_fail "the program ended"
