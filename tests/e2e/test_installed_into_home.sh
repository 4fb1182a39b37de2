#!/usr/bin/env bash
# Installed as the README says, into a prefix under the reader's home (cmake --install
# --prefix ~/.local), the program keeps its files in ~/.config/velmora, though it could
# write its own bin folder: SAVE CONFIG. and SAVE POSITION write there, the next start
# reads velmora.cfg from there, and nothing lands beside the program.
E2E_USER=velmora-e2e
. "$(dirname "$0")/keyslib.sh"
build=${2:?build folder (cmake --install takes the program from there)}
e2e_init "$1"
prefix="$E2E_HOME/.local"
cmake --install "$build" --prefix "$prefix" >"$E2E_DIR/install.log" 2>&1 ||
    e2e_fail "cmake --install: $(cat "$E2E_DIR/install.log")"
# As root, the reader installs it: it is theirs, bin folder included.
[ "$(id -u)" -ne 0 ] || chown -R "$E2E_USER:" "$prefix"
E2E_APP="$prefix/bin"
E2E_EXE="$E2E_APP/velmora"
[ -x "$E2E_EXE" ] && [ -f "$prefix/share/applications/velmora.desktop" ] ||
    e2e_fail "the install made no bin/velmora beside share/applications/velmora.desktop"
before=$(ls -A "$E2E_APP")
folder="$E2E_HOME/.config/velmora"
size_is() { [ -f "$1" ] && [ "$(stat -c %s "$1")" -eq "$2" ]; }

e2e_start
e2e_wait_banner
[ -d "$folder" ] || e2e_fail "no $folder after start-up"
# Speed 147 (two keypad pluses), saved as velmora.cfg; a position beside it.
e2e_key KP_Add KP_Add
keys_save_settings velmora.cfg
e2e_poll 5 size_is "$folder/velmora.cfg" 456 || e2e_fail "no 456-byte velmora.cfg in $folder"
keys_menu 2 1
e2e_type_name mark.sav
e2e_poll 5 size_is "$folder/mark.sav" 260 || e2e_fail "no 260-byte mark.sav in $folder"
e2e_key F8
e2e_wait_exit 10 || e2e_fail "F8 did not close the program"

# The next start reads it: saved again, the block still says 147.
e2e_start
e2e_wait_banner
keys_save_settings again.cfg
e2e_poll 5 size_is "$folder/again.cfg" 456 || e2e_fail "no 456-byte again.cfg in $folder"
speed=$(e2e_le32 "$folder/again.cfg" 68)
[ "$speed" -eq 147 ] || e2e_fail "speed $speed after a start with velmora.cfg of 147"
[ "$(ls -A "$E2E_APP")" = "$before" ] ||
    e2e_fail "files written beside the program: $(ls -A "$E2E_APP" | tr '\n' ' ')"
e2e_running || e2e_fail "the program ended"
