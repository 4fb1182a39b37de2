#!/usr/bin/env bash
# The charset items through the real window: a Windows-1251 sample under "RUSSIAN charset"
# and a DOS (866) sample under "OEM(DOS charset)" are drawn with other glyphs than under
# "ANSI(WINDOWS charset)", while the text itself stays where it is. E2E_KEEP=1 keeps the
# screenshots for a look at the Cyrillic.
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
res="$(cd "$(dirname "$0")/../../res" && pwd)"

top_inked() { [ "$(e2e_count_not "$1" 0 0 600 24 0 0 0 48)" -ge 100 ]; }
choose() { e2e_choose_charset "$@"; }

# sample FILE N NAME: the sample shown under the Nth charset item differs from it under ANSI in the text only.
sample() {
    cp "$res/$1" "$E2E_DIR/$1"
    e2e_start "$E2E_DIR/$1"
    e2e_wait_shot 15 start top_inked >/dev/null || e2e_fail "$1: the top line shows no text"
    local ansi own
    ansi=$(choose 2 "${1%.txt}-ansi")
    own=$(choose "$2" "${1%.txt}-$3")
    top_inked "$own" || e2e_fail "$1: no text under its charset"
    ! e2e_same "$ansi" "$own" || e2e_fail "$1: the charset changed nothing on the screen"
    # Below the text the screen stays black under both: only the glyphs changed.
    [ "$(e2e_count_not "$own" 0 600 1024 168 0 0 0 8)" -eq 0 ] ||
        e2e_fail "$1: drawing below the text"
    e2e_log "$1: $own"
    e2e_key F8
    e2e_wait_exit 10 >/dev/null || e2e_fail "$1: F8 did not end the program"
}

sample sample-1251.txt 3 russian
sample sample-866.txt 1 oem
