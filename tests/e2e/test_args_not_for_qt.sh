#!/usr/bin/env bash
# Arguments that Qt would take for its own options are the viewer's path. "-platform
# book.txt" with no such file: the load error box, and the program keeps running; with a
# text named "-platform book.txt" that text opens and F5 saves the joined name with its
# blank. "-reverse" opens the text of that name.
. "$(dirname "$0")/keyslib.sh"
e2e_init "$1"
head -c 260 /dev/zero >"$E2E_APP/velmora.sav"

e2e_start -platform book.txt
e2e_poll 10 keys_box_shown || e2e_fail "no error box for -platform book.txt"
box=$(xdotool search --onlyvisible --name '^VELMORA$' 2>/dev/null | head -n 1)
[ -n "$box" ] || e2e_fail "the second window is not the error box"
timeout 5 xdotool windowfocus --sync "$box" || e2e_log "focus of the box not confirmed"
e2e_key Return
one_window() { [ "$(keys_windows)" -le 1 ]; }
e2e_poll 5 one_window || e2e_fail "the error box did not close"
e2e_running || e2e_fail "the program ended"
e2e_key F8
e2e_wait_exit 10 || e2e_fail "F8 did not end the program"

# round NAME ARGS...: a text of the joined name opens, F5 saves that name and line 32.
round() {
    local name=$1
    shift
    e2e_text_lines "$E2E_DIR/$name" 100
    e2e_start "$@"
    e2e_wait_shot 15 "$1" e2e_text_shown >/dev/null || e2e_fail "the text \"$name\" is not shown"
    e2e_key F5
    e2e_expect_saved 32 "$name " "velmora.sav does not hold line 32 and the name \"$name \"" nameonly
    e2e_key F8
    e2e_wait_exit 10 || e2e_fail "F8 did not end the program"
}
round "-platform book.txt" -platform book.txt
round "-reverse" -reverse
