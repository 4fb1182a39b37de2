#!/usr/bin/env bash
# The file chooser as a new user meets it: the menu's SAVE POSITION and SAVE CONFIG. with a
# name typed into the chooser's edit write 260 and 456 bytes into the program's folder; the
# mask left in the edit writes nothing; OPEN TEXT then picks a text from the list by keys.
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
e2e_text_lines "$E2E_APP/book.txt" 100
e2e_start

e2e_wait_banner

# menu ITEM-DOWNS SUBITEM-DOWNS: opens the menu with the right button and chooses by keys.
menu() {
    e2e_click 3 200 150
    sleep 0.3
    local k
    local keys=()
    for ((k = 0; k < $1; k++)); do keys+=(Down); done
    keys+=(Right)
    for ((k = 1; k < $2; k++)); do keys+=(Down); done
    keys+=(Return)
    e2e_key "${keys[@]}"
    sleep 0.3
}
size_is() { [ -f "$1" ] && [ "$(stat -c %s "$1")" -eq "$2" ]; }

# SAVE -> SAVE POSITION, and OK (at (11, 156) in the chooser) with the mask still in the
# edit: the error box, nothing written.
menu 2 1
e2e_click 1 467 458
# The error box is a window of its own, in front of the program's window.
boxes() { xdotool search --onlyvisible --pid "$E2E_APP_PID" 2>/dev/null | wc -l; }
two_windows() { [ "$(boxes)" -ge 2 ]; }
e2e_poll 5 two_windows || e2e_fail "no error box for the mask"
e2e_shot mask-message >/dev/null
if ls "$E2E_APP" | grep -q '\.sav$'; then e2e_fail "a position file was written for the mask"; fi
# Enter closes the box; the chooser is still open.
e2e_key Return
one_window() { [ "$(boxes)" -le 1 ]; }
e2e_poll 5 one_window || e2e_fail "the error box did not close"

e2e_type_name a.sav
e2e_poll 5 size_is "$E2E_APP/a.sav" 260 || e2e_fail "a.sav is not 260 bytes"
# No text open: line = numstrings (32 on 768 pixels), an empty path, zeros after it.
expected="$E2E_DIR/a.expected"
{ printf '\x20\x00\x00\x00'; head -c 256 /dev/zero; } >"$expected"
cmp -s "$expected" "$E2E_APP/a.sav" || e2e_fail "a.sav does not hold line 32 and no path"

# CONFIGURATION -> SAVE CONFIG.
menu 8 2
e2e_type_name b.cfg
e2e_poll 5 size_is "$E2E_APP/b.cfg" 456 || e2e_fail "b.cfg is not 456 bytes"
[ "$(e2e_le32 "$E2E_APP/b.cfg" 64)" -eq 14 ] || e2e_fail "b.cfg does not hold the font size 14"

# OPEN -> OPEN TEXT: the list now shows the program's folder and has the focus; Down picks
# book.txt (the only text), which moves the focus to OK; Enter opens it.
menu 1 1
e2e_key Down Return
top_inked() { [ "$(e2e_count_not "$1" 0 0 600 24 0 0 0 48)" -ge 100 ]; }
e2e_wait_shot 10 opened top_inked >/dev/null || e2e_fail "the text is not shown"
e2e_running || e2e_fail "the program ended"
