#!/usr/bin/env bash
# While the find box's edit has the focus, keys go to the edit: End, Page Down and F5
# there do nothing to the viewer; once the box is closed with "exit", F5 saves the line
# the text stood at.
. "$(dirname "$0")/keyslib.sh"
e2e_init "$1"
keys_start_text 200

# FIND TEXT: the green box at (386, 344), 251 x 81; its edit has the focus.
keys_menu 10
green() { [ "$(e2e_count "$1" 386 344 251 81 0 128 0 16)" -ge 3000 ]; }
e2e_wait_shot 5 find green >/dev/null || e2e_fail "the find box did not show"
xdotool type --delay 40 words
e2e_key End Next Down F5
# "exit" at (183, 55) in the box, 54 x 19.
e2e_click 1 $((386 + 183 + 27)) $((344 + 55 + 9))
e2e_wait_shot 5 closed e2e_text_shown >/dev/null || e2e_fail "the text is not back"
no_green() { [ "$(e2e_count "$1" 386 344 251 81 0 128 0 16)" -lt 100 ]; }
e2e_wait_shot 5 closed no_green >/dev/null || e2e_fail "the find box did not close"
# Events are handled in order: a quick save by that F5 would be written by now.
before=$(keys_saved_line)
[ "$before" = 0 ] || e2e_fail "F5 in the find box wrote line $before"
keys_expect_line "$KEYS_NUMSTRINGS"
