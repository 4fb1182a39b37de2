#!/usr/bin/env bash
# Every book keeps its place: read on by three pages and closed with F8, a book opens
# again from the command line at that line; with another book open, RECENT lists it second
# and opens it at its place; stopped by SIGTERM, the viewer keeps the place as well. The
# quick save (F5) tells the line.
. "$(dirname "$0")/keyslib.sh"
e2e_init "$1"
keys_start_text 3000
book="$KEYS_TEXT"
e2e_text_lines "$E2E_DIR/other.txt" 500

e2e_key Next Next Next F5
moved() { ! keys_saved_is 0; }
e2e_poll 5 moved || e2e_fail "Page Down and F5 saved no line"
line=$(keys_saved_line)
e2e_log "read on to line $line"
[ "$line" -gt "$KEYS_NUMSTRINGS" ] || e2e_fail "line $line is not past the first page"
e2e_key F8
e2e_wait_exit 10 || e2e_fail "F8 did not end the program"
[ -s "$E2E_APP/velmora.places" ] || e2e_fail "no velmora.places after F8"

# The command line: the same book at the same line.
keys_reset_sav
e2e_start "$book"
e2e_wait_shot 15 again e2e_text_shown >/dev/null || e2e_fail "the text is not shown again"
e2e_key F5
e2e_expect_saved "$line" "$book " "the book opened again is not at line $line"
e2e_key F8
e2e_wait_exit 10 || e2e_fail "F8 did not end the program"

# RECENT, with another book open: that one first, the book second.
keys_reset_sav
e2e_start "$E2E_DIR/other.txt"
e2e_wait_shot 15 other e2e_text_shown >/dev/null || e2e_fail "the other text is not shown"
keys_menu 4 2
e2e_key F5
# RECENT opens the book by the path it is kept under: absolute, resolved, no blank.
e2e_expect_saved "$line" "$(realpath "$book")" "RECENT did not open the book at line $line"
e2e_log "RECENT opened the book at line $line"

# Stopped by SIGTERM (the session ending) the viewer closes as by its own means: a page
# further on, the book opens there next time.
keys_reset_sav
e2e_key Next F5
e2e_poll 5 moved || e2e_fail "Page Down and F5 saved no line"
further=$(keys_saved_line)
[ "$further" -gt "$line" ] || e2e_fail "Page Down went from $line to $further"
kill -TERM "$E2E_APP_PID"
e2e_wait_exit 10 || e2e_fail "still running 10 s after SIGTERM"
[ "$E2E_RC" -eq 0 ] || e2e_fail "exit status $E2E_RC after SIGTERM"
keys_reset_sav
e2e_start "$book"
e2e_wait_shot 15 after-term e2e_text_shown >/dev/null || e2e_fail "the text is not shown"
e2e_key F5
e2e_expect_saved "$further" "$book " "after SIGTERM the book is not at line $further"
e2e_log "SIGTERM kept line $further"
