# shellcheck shell=bash
# keyslib.sh - helpers of the key scenarios (test_keys_*.sh), on top of lib.sh: a text and
# an existing velmora.sav, the line a quick save writes, the menu chosen by keys.
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

# 1024 x 768: numstrings = Round(768 / 24).
KEYS_NUMSTRINGS=32

# keys_start_text LINES: a text of LINES lines (one broken line each at the width of 60),
# a velmora.sav of 260 zero bytes, the program started with the text on the command line
# and the text shown. Sets KEYS_TEXT and KEYS_COUNT (the lines of the list: the text, the
# empty line of its last line end, numstrings + 1 empty lines).
keys_start_text() {
    KEYS_TEXT="$E2E_DIR/book.txt"
    e2e_text_lines "$KEYS_TEXT" "$1"
    KEYS_COUNT=$(($1 + 1 + KEYS_NUMSTRINGS + 1))
    head -c 260 /dev/zero >"$E2E_APP/velmora.sav"
    e2e_start "$KEYS_TEXT"
    e2e_wait_shot 15 start e2e_text_shown >/dev/null || e2e_fail "the text is not shown"
}

keys_saved_line() { e2e_le32 "$E2E_APP/velmora.sav" 0; }
keys_saved_is() { [ "$(keys_saved_line)" = "$1" ]; }

# keys_reset_sav: velmora.sav back to 260 zero bytes (line 0, which no key here reaches).
keys_reset_sav() { head -c 260 /dev/zero >"$E2E_APP/velmora.sav"; }

# keys_expect_line LINE KEY...: velmora.sav reset to line 0, then KEY... and F5; the line
# the file holds must become LINE (not 0).
keys_expect_line() {
    local line=$1
    shift
    keys_reset_sav
    e2e_key "$@" F5
    e2e_poll 5 keys_saved_is "$line" ||
        e2e_fail "after $* F5: velmora.sav holds line $(keys_saved_line), not $line"
    e2e_log "$* -> line $line"
}

# keys_menu ITEM-DOWNS [SUBITEM-DOWNS]: opens the menu with the right button at (200, 150)
# and chooses the ITEM-DOWNS-th item (from 1, top down), then its SUBITEM-DOWNS-th sub-item.
# The keys pass over a disabled item: RECENT, the fourth, counts once it lists a book (a
# text was open).
keys_menu() {
    e2e_open_menu
    local k keys=()
    for ((k = 0; k < $1; k++)); do keys+=(Down); done
    if [ -n "${2:-}" ]; then
        keys+=(Right)
        for ((k = 1; k < $2; k++)); do keys+=(Down); done
    fi
    keys+=(Return)
    e2e_key "${keys[@]}"
}

# keys_windows: the visible windows of the program (its window, plus a message box).
keys_windows() { xdotool search --onlyvisible --pid "$E2E_APP_PID" 2>/dev/null | wc -l; }
keys_box_shown() { [ "$(keys_windows)" -ge 2 ]; }

# keys_save_settings NAME: CONFIGURATION -> SAVE CONFIG., NAME typed into the chooser's edit.
keys_save_settings() {
    keys_menu 8 2
    e2e_type_name "$1"
}
