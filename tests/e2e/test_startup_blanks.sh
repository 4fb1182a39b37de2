#!/usr/bin/env bash
# A path with a blank given unquoted (two arguments): the arguments are joined with one
# blank and a trailing blank, the text opens, and F5 saves that joined name.
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
e2e_text_lines "$E2E_DIR/my book.txt" 50
head -c 260 /dev/zero >"$E2E_APP/velmora.sav"
# shellcheck disable=SC2086 # split at the blank on purpose
e2e_start $E2E_DIR/my book.txt

e2e_wait_shot 15 start e2e_text_shown >/dev/null || e2e_fail "the text did not open"
e2e_key F5
# Shown from its first line: curline = numstrings = 32.
e2e_expect_saved 32 "$E2E_DIR/my book.txt " \
    "velmora.sav does not hold line 32 and the joined name with its trailing blank"
e2e_running || e2e_fail "the program ended"
