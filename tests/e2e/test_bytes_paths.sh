#!/usr/bin/env bash
# Paths whose bytes are not UTF-8. The program copied into a folder named with the byte E0
# reads velmora.cfg and velmora.sav beside it and saves there; a text named with E9 is listed
# by the chooser and opens; an argument with E0 opens its text by its exact bytes.
. "$(dirname "$0")/keyslib.sh"
export LC_ALL=C # names counted and printed as bytes
e2e_init "$1"

# The program in the folder "vel<E0>mora" instead of app/.
E2E_APP="$E2E_DIR/vel"$'\xe0'"mora"
mkdir "$E2E_APP"
cp "$E2E_EXE" "$E2E_APP/velmora"
E2E_EXE="$E2E_APP/velmora"

# settings BGCOLOR: the 456-byte settings block of a 1024 x 768 start-up with that
# background colour value (0x00BBGGRR).
settings() {
    perl -e 'print pack("l<23", 0, 0, 1024, 768, 0, 0, 60, 0, 32, 24, 0, 0, 768, 1,
                        $ARGV[0], 0x800080, 14, 145, 0, 0, 0, 0, 0),
                   pack("C4", 0, 1, 0, 1),
                   pack("C", 13), "ms sans serif", "\0" x 242, "\0" x 104' "$1"
}
# Blue 5 on black: the menu and the text still stand out as on black.
settings $((0x050000)) >"$E2E_APP/velmora.cfg"
[ "$(stat -c %s "$E2E_APP/velmora.cfg")" -eq 456 ] || e2e_fail "the settings block is not 456 bytes"

mkdir "$E2E_DIR/texts"
BAK="$E2E_DIR/texts/b"$'\xe0'"k.txt"
ETE="$E2E_DIR/"$'\xe9'"t"$'\xe9'".txt"
e2e_text_lines "$BAK" 200
e2e_text_lines "$ETE" 100
e2e_position "$E2E_APP/velmora.sav" 150 "$BAK"

# Start-up reads both files of its folder: the background of velmora.cfg, the text and
# line of velmora.sav; F5 writes back into that folder.
e2e_start
background() { [ "$(e2e_count "$1" 700 300 300 400 0 0 5 0)" -ge 1000 ]; }
e2e_wait_shot 15 start e2e_text_shown >/dev/null || e2e_fail "the text of velmora.sav is not shown"
e2e_wait_shot 5 background background >/dev/null || e2e_fail "the background of velmora.cfg is not shown"
e2e_key Down F5
e2e_expect_saved 151 "$BAK" "velmora.sav beside the program does not hold line 151 of b<E0>k.txt"

# OPEN TEXT: the list shows the text of the start-up folder; Down picks it (and moves the
# focus to OK), Enter opens it by its own bytes, named by its full path.
keys_menu 1 1
sleep 0.3
e2e_key Down Return
e2e_key F5
e2e_expect_saved 32 "$ETE" "velmora.sav does not hold line 32 of <E9>t<E9>.txt" nameonly
e2e_key F8
e2e_wait_exit 10 || e2e_fail "F8 did not end the program"

# An argument with the byte E0 opens its text, at line 151 where it was left; F5 saves
# the joined name.
e2e_start "$BAK"
e2e_wait_shot 15 argument e2e_text_shown >/dev/null || e2e_fail "the text of the argument is not shown"
e2e_key F5
e2e_expect_saved 151 "$BAK " "velmora.sav does not hold line 151 and b<E0>k.txt with its blank"
e2e_running || e2e_fail "the program ended"
