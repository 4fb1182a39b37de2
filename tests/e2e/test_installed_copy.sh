#!/usr/bin/env bash
# A viewer in a folder the reader cannot write (an installed copy) keeps its files in the
# reader's configuration folder: SAVE CONFIG. writes ~/.config/velmora/velmora.cfg (the
# folder made private), the next start reads it from there, nothing lands beside the
# program. As root the program runs as another user, who cannot write the folder.
# With VELMORA_E2E_INSTALLED=1 this checks the program where it is installed.
E2E_USER=velmora-e2e
. "$(dirname "$0")/keyslib.sh"
e2e_init "$1"
if [ "${VELMORA_E2E_INSTALLED:-0}" != 1 ]; then
    chmod 555 "$E2E_APP"
fi
before=$(ls -A "$E2E_APP")
folder="$E2E_HOME/.config/velmora"

size_456() { [ -f "$1" ] && [ "$(stat -c %s "$1")" -eq 456 ]; }

e2e_start
e2e_wait_banner
[ -d "$folder" ] || e2e_fail "no $folder after start-up"
mode=$(stat -c %a "$folder")
[ "$mode" = 700 ] || e2e_fail "$folder has mode $mode, not 700"

# Speed 147 (two keypad pluses), saved as velmora.cfg.
e2e_key KP_Add KP_Add
keys_save_settings velmora.cfg
e2e_poll 5 size_456 "$folder/velmora.cfg" || e2e_fail "no 456-byte velmora.cfg in $folder"
e2e_key F8
e2e_wait_exit 10 || e2e_fail "F8 did not close the program"

# The next start reads it: saved again, the block still says 147.
e2e_start
e2e_wait_banner
keys_save_settings again.cfg
e2e_poll 5 size_456 "$folder/again.cfg" || e2e_fail "no 456-byte again.cfg in $folder"
speed=$(e2e_le32 "$folder/again.cfg" 68)
[ "$speed" -eq 147 ] || e2e_fail "speed $speed after a start with velmora.cfg of 147"
[ "$(ls -A "$E2E_APP")" = "$before" ] || e2e_fail "files written beside the program"
e2e_running || e2e_fail "the program ended"
