#!/usr/bin/env bash
# Showing a panel keeps the panels' fixed order: FIND TEXT, then HELP shows the help text
# above the green find box, and ABOUT then shows the whole lime about panel above both.
. "$(dirname "$0")/keyslib.sh"
e2e_init "$1"
keys_start_text 200

# The find box stands at (386, 344), 251 x 81, inside the help panel (270, 180),
# 485 x 409; the about panel at (404, 348), 217 x 73, inside both.
green() { e2e_count "$1" 386 344 251 81 0 128 0 16; }
find_shown() { [ "$(green "$1")" -ge 3000 ]; }
keys_menu 10 # FIND TEXT
e2e_wait_shot 5 find find_shown >/dev/null || e2e_fail "the find box did not show"

# HELP: the help text's white memo at (281, 191), 454 x 356, covers the find box.
help_above() {
    [ "$(e2e_count "$1" 281 191 454 356 255 255 255 16)" -ge 40000 ] &&
        [ "$(green "$1")" -lt 50 ]
}
keys_menu 15 # HELP
shot=$(e2e_wait_shot 5 help help_above) ||
    e2e_fail "the find box shows above the help text ($(green "$shot") green pixels)"

lime() { e2e_count "$1" 404 348 217 73 0 255 0 16; }
# Its labels and button take a fifth of it.
about_above() { [ "$(lime "$1")" -ge $((217 * 73 * 7 / 10)) ]; }
keys_menu 16 # ABOUT
shot=$(e2e_wait_shot 5 about about_above) ||
    e2e_fail "the about panel is covered ($(lime "$shot") lime pixels of $((217 * 73)))"
e2e_running || e2e_fail "the program ended"
