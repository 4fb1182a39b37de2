#!/usr/bin/env bash
# Down, Up, Page Down, Page Up, End and Home move the bottom line of the window, as the
# quick save F5 records it: from numstrings (32) by one line, by numstrings, to count - 1
# and back; Down at the last line and Up at the first stay where they are.
. "$(dirname "$0")/keyslib.sh"
e2e_init "$1"
keys_start_text 200
n=$KEYS_NUMSTRINGS
last=$((KEYS_COUNT - 1))

keys_expect_line $((n + 1)) Down
keys_expect_line "$n" Up
keys_expect_line $((3 * n)) Next Next
keys_expect_line $((2 * n)) Prior
# Page Up from below 2 x numstrings ends at numstrings.
keys_expect_line "$n" Prior Down Prior
keys_expect_line "$last" End Down
keys_expect_line "$n" Home Up
# Page Down with fewer than numstrings lines left ends at the last line.
keys_expect_line $((last - 5)) End Up Up Up Up Up
keys_expect_line "$last" Next
e2e_running || e2e_fail "the program ended"
