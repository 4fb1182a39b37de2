#!/usr/bin/env bash
# The Applications key opens the menu at the file chooser panel's corner, (434, 292) on a
# screen of 1024 x 768, wherever the pointer is; Escape closes it.
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
e2e_start

e2e_wait_banner
xdotool mousemove 900 700

e2e_key Menu
menu_open() { [ "$(e2e_count_not "$1" 434 292 60 60 0 0 0 8)" -ge 1000 ]; }
shot=$(e2e_wait_shot 5 menu menu_open) || e2e_fail "no menu at (434, 292)"
# Nothing of it left of or above the corner.
[ "$(e2e_count_not "$shot" 380 240 52 50 0 0 0 8)" -eq 0 ] ||
    e2e_fail "the menu reaches left of or above (434, 292)"
[ "$(e2e_count_not "$shot" 850 650 100 100 0 0 0 8)" -eq 0 ] ||
    e2e_fail "something opened at the pointer"

e2e_key Escape
closed() { [ "$(e2e_count_not "$1" 434 292 60 60 0 0 0 8)" -eq 0 ]; }
e2e_wait_shot 5 closed closed >/dev/null || e2e_fail "Escape did not close the menu"
e2e_running || e2e_fail "the program ended"
