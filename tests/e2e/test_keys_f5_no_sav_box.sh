#!/usr/bin/env bash
# F5 with no velmora.sav: the error box stands in front of the full-screen window (its
# pixels in a screenshot, where the text was) and holds the keyboard; Return closes it, the
# viewer goes on, and F8 ends it.
. "$(dirname "$0")/keyslib.sh"
e2e_init "$1"
keys_start_text 200
rm "$E2E_APP/velmora.sav"

# The box's light grey face (239, 239, 239) around the middle of the screen, where the
# text's lines stand in the window below it.
box_face() { [ "$(e2e_count "$1" 312 280 400 120 239 239 239 12)" -ge 20000 ]; }
no_box_face() { [ "$(e2e_count "$1" 312 280 400 120 239 239 239 12)" -eq 0 ]; }
no_box_face "$(e2e_shot before)" || e2e_fail "grey in the middle before F5"

e2e_key F5
e2e_wait_shot 5 box box_face >/dev/null || e2e_fail "no error box in front after F5"
e2e_running || e2e_fail "the program ended"
[ ! -e "$E2E_APP/velmora.sav" ] || e2e_fail "F5 created velmora.sav"
# A transient of the viewer's window, which a window manager keeps above it.
box=$(xdotool search --onlyvisible --name '^VELMORA$' 2>/dev/null | head -n 1)
[ -n "$box" ] || e2e_fail "no window VELMORA"
owner=$(xprop -id "$box" WM_TRANSIENT_FOR)
[ "$(printf '%d' "${owner##* }" 2>/dev/null)" = "$E2E_WID" ] ||
    e2e_fail "the box is no transient of the window $E2E_WID: $owner"

# The keys go to the box as it came: no focus is given to it here.
e2e_key Return
e2e_wait_shot 5 closed no_box_face >/dev/null || e2e_fail "Return did not close the box"
one_window() { [ "$(keys_windows)" -le 1 ]; }
e2e_poll 5 one_window || e2e_fail "the box's window is still shown"
e2e_running || e2e_fail "the program ended with the box"

e2e_key F8
e2e_wait_exit 10 || e2e_fail "F8 did not end the program after the box"
[ "$E2E_RC" -eq 0 ] || e2e_fail "exit status $E2E_RC"
