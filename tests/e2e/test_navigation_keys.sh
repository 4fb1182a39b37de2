#!/usr/bin/env bash
# The navigation and bookmark keys move the saved line as the key table says; F5 saves it
# each time and F12 saves and closes. 200 lines of text: count 234, numstrings 32.
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
e2e_text_lines "$E2E_DIR/book.txt" 200
head -c 260 /dev/zero >"$E2E_APP/velmora.sav"
e2e_start "$E2E_DIR/book.txt"
e2e_wait_shot 15 start e2e_text_shown >/dev/null || e2e_fail "the text is not shown"

saved_is() { [ "$(e2e_le32 "$E2E_APP/velmora.sav" 0)" = "$1" ]; }
# expect KEYS... LINE: the keys, then F5; the saved line must become LINE.
expect() {
    local line=${*: -1}
    local keys=("${@:1:$#-1}")
    # A line no key can reach first, so that each step must write the file anew.
    printf '\xf9\xff\xff\xff' | dd of="$E2E_APP/velmora.sav" conv=notrunc status=none
    e2e_key "${keys[@]}" F5
    e2e_poll 5 saved_is "$line" ||
        e2e_fail "after ${keys[*]}: line $(e2e_le32 "$E2E_APP/velmora.sav" 0), not $line"
    e2e_log "${keys[*]}: $line"
    # The quick save waits a second before the next key is taken.
    sleep 1.1
}

expect Next 64                  # Page Down: numstrings further
expect Down Down Up 65
expect Prior 33                 # Page Up from 65: 65 - 32
expect Up Up 32                 # Up stops at numstrings
expect End 233                  # the last line, count - 1
expect Next 233                 # Page Down at the end stays there
expect Home Next Next ctrl+F1 Home F1 96 # bookmark 1 set at 96, then the jump back to it
e2e_key F12
e2e_wait_exit 10 || e2e_fail "F12 did not close the program"
saved_is 96 || e2e_fail "F12 saved line $(e2e_le32 "$E2E_APP/velmora.sav" 0), not 96"
[ "$E2E_RC" -eq 0 ] || e2e_fail "exit status $E2E_RC"
