#!/usr/bin/env bash
# Ctrl+F1 sets bookmark 1 at the current line and F1 jumps back to it from elsewhere;
# a second Ctrl+F1 clears it, and F1 then does nothing. Shift+F1 jumps like F1.
. "$(dirname "$0")/keyslib.sh"
e2e_init "$1"
keys_start_text 200
n=$KEYS_NUMSTRINGS

# F1 with no bookmark set does nothing.
keys_expect_line $((n + 2)) Down Down F1
keys_expect_line $((n + 2)) ctrl+F1 Down Down Down F1
keys_expect_line $((n + 2)) Next shift+F1
# Cleared: no jump, and F1 stays where Down took it.
keys_expect_line $((n + 4)) ctrl+F1 Down Down F1
e2e_running || e2e_fail "the program ended"
