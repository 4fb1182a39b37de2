#!/usr/bin/env bash
# A click on the text while a panel's control has the keyboard: the keys after it still go
# to that control. With FIND TEXT (after typing), OPEN TEXT, INFORMATION and ABOUT shown, a
# left click on the text, then End and F5, leave velmora.sav as it was; once the panel is
# closed, F5 saves again.
. "$(dirname "$0")/keyslib.sh"
e2e_init "$1"
keys_start_text 200

zeros="$E2E_DIR/zeros.sav"
head -c 260 /dev/zero >"$zeros"

# try_panel NAME ITEM SUB-ITEM X Y W H R G B EXIT-X EXIT-Y [TYPED]: opens the panel by the
# menu (SUB-ITEM empty for none), waits until (X, Y, W, H) shows colour (R, G, B), types
# TYPED, clicks the text, presses End F5, then closes the panel with the click at EXIT-X EXIT-Y.
try_panel() {
    local name=$1 item=$2 sub=$3 x=$4 y=$5 w=$6 h=$7 r=$8 g=$9 b=${10} ex=${11} ey=${12}
    local typed=${13:-}
    keys_menu "$item" "$sub"
    shown() { [ "$(e2e_count "$1" "$x" "$y" "$w" "$h" "$r" "$g" "$b" 16)" -ge $((w * h / 3)) ]; }
    e2e_wait_shot 5 "$name" shown >/dev/null || e2e_fail "$name did not show"
    if [ -n "$typed" ]; then
        xdotool type --delay 40 "$typed"
    fi
    # The text, far from every panel.
    e2e_click 1 100 700
    e2e_key End F5
    # A quick save by that F5 would be written at once (its wait comes after the write).
    sleep 1.5
    cmp -s "$zeros" "$E2E_APP/velmora.sav" ||
        e2e_fail "with $name shown, the click on the text gave End F5 to the viewer"
    e2e_running || e2e_fail "the program ended"
    e2e_click 1 "$ex" "$ey"
    gone() { [ "$(e2e_count "$1" "$x" "$y" "$w" "$h" "$r" "$g" "$b" 16)" -lt $((w * h / 10)) ]; }
    e2e_wait_shot 5 "$name-closed" gone >/dev/null || e2e_fail "$name did not close"
    e2e_log "$name keeps the keys"
}

# Places on 1024 x 768: the find box (386, 344) green, its exit at (183, 55) 54 x 19;
# the chooser (434, 292), its list white at (11, 24) 133 x 85, exit at (100, 156) 45 x 22;
# the information panel (373, 300) 278 x 168, grey, exit at (211, 137) 58 x 25; the about
# panel lime at (404, 348) 217 x 73, exit at (162, 47) 50 x 21.
try_panel find 10 "" 386 344 251 81 0 128 0 $((386 + 210)) $((344 + 64)) abc
try_panel chooser 1 1 445 316 133 85 255 255 255 $((434 + 122)) $((292 + 167))
try_panel information 11 "" 373 300 278 168 240 240 240 $((373 + 240)) $((300 + 149))
try_panel about 16 "" 404 348 217 73 0 255 0 $((404 + 187)) $((348 + 57))

# Every panel closed: the keys are the window's again (the clicks scrolled the text a
# little, so any line past the first page will do).
keys_reset_sav
e2e_key F5
saved_some_line() { [ "$(keys_saved_line)" -ge "$KEYS_NUMSTRINGS" ]; }
e2e_poll 5 saved_some_line || e2e_fail "F5 after the panels closed saved line $(keys_saved_line)"
