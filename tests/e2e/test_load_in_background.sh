#!/usr/bin/env bash
# A book that takes seconds to load (900 MB of text packed with gzip) never freezes the
# window. At start-up the line below the banner tells how far the reading has come, and
# what another window uncovered is painted again meanwhile. With a text moving, RECENT
# loads the book while the old text goes on moving: the progress shows, an uncovered part
# is painted again, F5 saves the old text's place; Escape ends the load (the old text
# stays, no message); a load left to its end shows the book.
. "$(dirname "$0")/keyslib.sh"
e2e_init "$1"
command -v xmessage >/dev/null || e2e_fail "xmessage is missing (scripts/setup.sh installs it)"

big="$E2E_DIR/big.txt.gz"
head -c 900M < <(yes 'The reader follows a long line of text, scrolling upwards smoothly.') |
    gzip -1 >"$big"
KEYS_TEXT="$E2E_DIR/book.txt"
e2e_text_lines "$KEYS_TEXT" 400

# cover X Y: a window of green over the viewer's at (X, Y), 240 x 100, mapped on top.
COVER_PID=""
cover() {
    xmessage -geometry "240x100+$1+$2" -bg '#00ff00' -fg '#00ff00' -name cover cover \
        >/dev/null 2>&1 &
    COVER_PID=$!
    local wid
    wid=$(timeout 5 xdotool search --sync --onlyvisible --classname "^cover$" 2>/dev/null |
        head -n 1) ||
        e2e_fail "the covering window did not appear"
    xdotool windowraise "$wid"
    e2e_wait_shot 5 covered green_at "$1" "$2" >/dev/null || e2e_fail "the cover is not shown"
}
uncover() {
    kill "$COVER_PID"
    wait "$COVER_PID" 2>/dev/null || true
    COVER_PID=""
}
green_at() { [ "$(e2e_count "$3" "$1" "$2" 240 100 0 255 0 40)" -ge 1000 ]; }
no_green() { [ "$(e2e_count "$1" 0 0 1024 768 0 255 0 40)" -eq 0 ]; }

# startup_loading SHOT: start-up's load is on: purple letters of the progress in the line
# below the banner and nothing below it (left of where the cover goes).
startup_loading() {
    [ "$(e2e_count "$1" 0 24 600 24 128 0 128 40)" -ge 50 ] &&
        [ "$(e2e_count_not "$1" 0 48 680 720 0 0 0 8)" -eq 0 ]
}
# The progress panel in the middle of the window: its light face.
panel_shown() { [ "$(e2e_count "$1" 302 348 420 72 239 239 239 24)" -ge 5000 ]; }
panel_gone() { [ "$(e2e_count "$1" 302 348 420 72 239 239 239 24)" -eq 0 ]; }

# saved_name NAME: velmora.sav names a text whose path begins with NAME.
saved_name() {
    [ "$(dd if="$E2E_APP/velmora.sav" bs=1 skip=5 count=${#1} 2>/dev/null)" = "$1" ]
}

# 1. Start-up with the book on the command line.
e2e_start "$big"
cover 700 560
shot=$(e2e_wait_shot 10 progress startup_loading) || e2e_fail "no progress below the banner"
e2e_banner_shown "$shot" || e2e_fail "the banner is not shown during the load"
uncover
shot=$(e2e_wait_shot 2 uncovered no_green) ||
    e2e_fail "the uncovered part was not painted again during the load"
startup_loading "$shot" || e2e_fail "the load ended before the window could be checked"
e2e_log "start-up: the window painted during the load"
e2e_wait_shot 30 loaded e2e_text_shown >/dev/null || e2e_fail "the book is not shown"
e2e_key F8
e2e_wait_exit 10 || e2e_fail "F8 did not end the program"

# 2. Another text, moving; RECENT loads the book (second in the list). The menu holds the
# text, Space moves it on during the load.
head -c 260 /dev/zero >"$E2E_APP/velmora.sav"
e2e_start "$KEYS_TEXT"
e2e_wait_shot 15 start e2e_text_shown >/dev/null || e2e_fail "the text is not shown"
# moved_from SHOT LATER: the text rose between the two (the top left, clear of the cover
# and of the panel).
moved_from() { ! cmp -s <(e2e_pixels "$1" 0 0 280 300) <(e2e_pixels "$2" 0 0 280 300); }
# recent_load: RECENT's second book; waits for the progress panel, prints its screenshot.
recent_load() {
    keys_menu 4 2
    e2e_wait_shot 10 panel panel_shown || e2e_fail "no progress panel during the load"
}

shot=$(recent_load)
e2e_key space Escape
shot=$(e2e_wait_shot 3 escaped panel_gone) || e2e_fail "Escape did not end the load"
[ "$(keys_windows)" -eq 1 ] || e2e_fail "a message after Escape"
e2e_key F5
e2e_poll 5 saved_name "$KEYS_TEXT" || e2e_fail "after Escape the open text is not the old one"
e2e_wait_shot 3 moving moved_from "$shot" >/dev/null || e2e_fail "the old text stopped after Escape"
e2e_log "Escape ended the load, the old text stays"

# The cover stands where neither the menu nor the panel comes, before the load; the load
# must be on when the window has painted the part uncovered and answered F5.
head -c 260 /dev/zero >"$E2E_APP/velmora.sav"
cover 700 560
shot=$(recent_load)
uncover
e2e_key space F5
during=$(e2e_wait_shot 2 uncovered no_green) ||
    e2e_fail "the uncovered part was not painted again during the load"
panel_shown "$during" || e2e_fail "the load ended before the window could be checked"
e2e_poll 3 saved_name "$KEYS_TEXT" || e2e_fail "F5 during the load did not save the old text"
e2e_wait_shot 3 moving moved_from "$shot" >/dev/null ||
    e2e_fail "the old text did not move during the load"
e2e_log "the window painted, answered and moved the old text during the load"

e2e_wait_shot 30 loaded panel_gone >/dev/null || e2e_fail "the load did not end"
e2e_key F5
e2e_poll 5 saved_name "$big" || e2e_fail "the book is not the open text after its load"
[ "$(keys_windows)" -eq 1 ] || e2e_fail "a message after the load"
e2e_running || e2e_fail "the program ended"
