#!/usr/bin/env bash
# The viewer natively on Wayland (Qt's wayland platform) under sway's headless backend,
# screenshots through grim, keys through wtype: the window fills the output, Space
# scrolls the text, the keypad's plus 55 times brings it to 200 pixels a second, each
# refresh moving it 3 or 4 pixels (the frame log), and its minus slows it (the main
# keyboard's plus does nothing); after jumps, after the formatting panel chosen from the
# menu over the moving text, a shift in it, the find box and a hit, and after moves
# after them, the window shows what a whole repaint shows; the Applications key opens the
# menu at the file chooser's corner, F5 without velmora.sav shows the error box centred
# inside the full-screen window and Return, Escape or Space closes it, another mode and
# scale of the output lay the window out anew (the indicator at its top right), F8 closes
# the viewer.
#
# sway refuses to run as root: as root this runs sway, the viewer, grim and wtype as the
# user velmora-e2e (made with useradd when missing); run by any other user, as that user.
#
# wtype makes a new virtual keyboard for each call. The compositor hands it to the window
# only after the call has begun, and takes it away when the call ends, and a window
# without a keyboard loses its open menu with it: each call here waits before its first
# key and holds the keyboard while the result is looked at; a menu's item is chosen by the
# call that opened it, once a screenshot shows the menu (wl_menu). A look at a screenshot
# reads its pixels through ImageMagick and awk, about 4 s for the whole output on a busy
# machine: the looks here read small parts of it.
. "$(dirname "$0")/../e2e/lib.sh"
. "$(dirname "$0")/swaylib.sh"

W=1280
H=800
wl_setup "${1:?path of the velmora executable}" swayidle grim wtype convert
wl_run mkdir -m 700 "$E2E_DIR/shots"
# 2000 lines of 9 to 54 characters (one broken line each): rows of ink that differ from
# line to line, so that the rise between two screenshots is found beyond a line's height.
# Line 600 alone holds "quartz", for the search.
awk 'BEGIN { for (i = 1; i <= 2000; i++) { l = sprintf("Line %04d", i)
    for (k = 0; k < (i * 7) % 10; k++) l = l " word"; if (i == 600) l = l " quartz"
    printf "%s.\r\n", l } }' >"$E2E_DIR/book.txt"
chmod 644 "$E2E_DIR/book.txt"
wl_start_sway "$W" "$H"

# wl_shot NAME: a screenshot of the output; prints its path.
wl_shot() {
    local n f
    n=$(find "$E2E_DIR/shots" -name '*.png' | wc -l)
    f="$E2E_DIR/shots/$(printf '%03d' $((n + 1)))-$1.png"
    wl_run grim "$f" || e2e_fail "grim took no screenshot"
    echo "$f"
}
# wl_wait_shot SECONDS NAME COMMAND...: screenshots until COMMAND SHOT succeeds. The last
# one is taken after the SECONDS, however long each look at a screenshot takes.
wl_wait_shot() {
    local seconds=$1 name=$2 start=$SECONDS taken shot
    shift 2
    while true; do
        taken=$SECONDS
        shot=$(wl_shot "$name")
        if "$@" "$shot"; then
            echo "$shot"
            return 0
        fi
        [ $((taken - start)) -le "$seconds" ] || { echo "$shot"; return 1; }
        sleep 0.1
    done
}
# wl_keys HOLD KEY...: one wtype call that waits half a second for the window to take its
# keyboard, presses the keys 100 ms apart and keeps the keyboard HOLD ms; in the background.
wl_keys() {
    local hold=$1 args=(-s 500) key
    shift
    for key in "$@"; do
        args+=(-k "$key" -s 100)
    done
    wl_run wtype "${args[@]}" -s "$((hold + 1))" &
    WL_KEYS_PID=$!
}
wl_running() { kill -0 "$APP_PID" 2>/dev/null; }
# The Applications key opens the menu at the file chooser's corner, centred on the output.
px=$(((W - 157) / 2 + 1)) # 561.5 and 307.5 go to the even 562 and 308
py=$(((H - 185) / 2 + 1))
menu_open() { [ "$(e2e_count "$1" "$px" "$py" 60 60 255 255 255 60)" -ge 1000 ]; }
# wl_menu HOLD KEY...: one wtype call that presses the Applications key, waits until a
# screenshot shows the menu, then presses the keys 100 ms apart and keeps the keyboard HOLD
# ms; in the background. The wait is wtype reading its stdin, a pipe closed once the menu
# shows: one keyboard from the menu key to the item chosen.
wl_menu() {
    local hold=$1 args=() key gate="$E2E_DIR/menu-gate" fd
    shift
    for key in "$@"; do
        args+=(-s 100 -k "$key")
    done
    rm -f "$gate"
    mkfifo -m 666 "$gate"
    wl_run bash -c 'exec wtype "$@" <"$0"' "$gate" -s 500 -k Menu - "${args[@]}" \
        -s "$((hold + 1))" &
    WL_KEYS_PID=$!
    # Read and write: the open does not wait for wtype's side.
    exec {fd}<>"$gate"
    wl_wait_shot 5 menu menu_open >/dev/null || e2e_fail "no menu at ($px, $py)"
    exec {fd}>&-
    rm -f "$gate"
}

wl_start app.log env QT_QPA_PLATFORM=wayland VELMORA_FRAMELOG="$E2E_DIR/frames.log" \
    ./velmora "$E2E_DIR/book.txt"
APP_PID=${WL_PIDS[-1]}

# The window fills the output in the full-screen state, and the text stands in it from the
# top line down to the bottom one.
e2e_poll 15 wl_fullscreen || e2e_fail "no full-screen window: $(cat "$E2E_DIR/tree")"
# The text is drawn in the default purple (R 128, G 0, B 128).
shown() {
    [ "$(e2e_count "$1" 0 0 600 40 128 0 128 40)" -ge 100 ] &&
        [ "$(e2e_count "$1" 0 $((H - 40)) 600 40 128 0 128 40)" -ge 100 ]
}
first=$(wl_wait_shot 15 start shown) || e2e_fail "the text does not fill the output"
size=$(identify -format '%wx%h' "$first")
[ "$size" = "${W}x$H" ] || e2e_fail "screenshot of $size, not ${W}x$H"
# Nothing of the compositor's own (title bar, borders, its grey background): below the
# indicator's line the output right of the text is the window's black.
[ "$(e2e_count_not "$first" 600 40 $((W - 600)) $((H - 40)) 0 0 0 8)" -eq 0 ] ||
    e2e_fail "something other than the window's black right of the text"

# Space: the text rises.
wl_keys 100 space
moved() { ! e2e_same "$first" "$1"; }
wl_wait_shot 5 moving moved >/dev/null || e2e_fail "nothing moved after Space"
wait "$WL_KEYS_PID"
sleep 0.3
later=$(wl_shot later)
read -r dy mismatch atzero <<<"$(e2e_rise "$first" "$later" 0 0 600 400 60)"
e2e_log "rise: $dy pixels (mismatch $mismatch, unmoved $atzero)"
[ "$dy" -ge 1 ] || e2e_fail "the text did not rise"
[ "$mismatch" -lt $((atzero / 4 + 1)) ] || e2e_fail "the picture did not just shift upwards"

# wl_rate SECONDS MAXDY: "pixels-a-second dy mismatch unmoved" of the text's rise between two
# screenshots SECONDS apart, each taken at the middle of its grim call.
wl_now() { date +%s%N; }
wl_rate() {
    local t0 t1 a b dy mismatch atzero
    t0=$(wl_now)
    a=$(wl_shot rate)
    t0=$(((t0 + $(wl_now)) / 2))
    sleep "$1"
    t1=$(wl_now)
    b=$(wl_shot rate)
    t1=$(((t1 + $(wl_now)) / 2))
    read -r dy mismatch atzero <<<"$(e2e_rise "$a" "$b" 0 0 600 "$H" "$2")"
    echo "$((dy * 1000000000 / (t1 - t0))) $dy $mismatch $atzero"
}
# wl_type GAP-MS KEY...: one wtype call that presses the keys GAP-MS apart, waited for.
wl_type() {
    local gap=$1 args=(-s 500) key
    shift
    for key in "$@"; do
        args+=(-k "$key" -s "$gap")
    done
    wl_run wtype "${args[@]}"
}
# The keypad's plus 55 times from 145: speed 200, a period of 5 ms, 200 pixels a second.
wl_type 40 $(printf 'KP_Add %.0s' $(seq 55))
read -r rate dy mismatch atzero <<<"$(wl_rate 1 320)"
e2e_log "after keypad + x55: $rate pixels a second ($dy, mismatch $mismatch, unmoved $atzero)"
[ "$rate" -ge 160 ] && [ "$rate" -le 240 ] || e2e_fail "$rate pixels a second, not about 200"
[ "$mismatch" -lt $((atzero / 4 + 1)) ] || e2e_fail "the picture did not just shift upwards"
# The frames follow the compositor's refreshes: two seconds of the frame log at 5 ms a
# pixel move the text 3 or 4 pixels from one refresh of the 60 Hz output to the next. The
# measure's own figure is bench/bench_pacing.sh's; the bound here leaves room for a loaded
# machine.
from=$(wc -l <"$E2E_DIR/frames.log")
sleep 2
sed -n "$((from + 1)),\$p" "$E2E_DIR/frames.log" | head -n -1 >"$E2E_DIR/frames-200.log"
read -r -a fields <<<"$(python3 "$(dirname "$0")/../e2e/framesteps.py" "$E2E_DIR/frames-200.log" 5)"
declare -A steps
for f in "${fields[@]}"; do steps[${f%%=*}]=${f#*=}; done
e2e_log "frame log at speed 200: ${fields[*]}"
[ "${steps[lo]}" = 3 ] && [ "${steps[hi]}" = 4 ] ||
    e2e_fail "the log's period is not 60 Hz: ${fields[*]}"
[ "${steps[refreshes]}" -ge 60 ] || e2e_fail "too few refreshes logged: ${steps[refreshes]}"
python3 -c "import sys; sys.exit(0 if float(sys.argv[1]) <= 25 else 1)" "${steps[badpct]}" ||
    e2e_fail "${steps[badpct]} % of the refreshes moved the text other than 3 or 4 pixels"
# The keypad's minus 10 times: 190, 15 ms, 67 pixels a second; the main keyboard's plus
# and minus after it change nothing. The rate from the frame log: two screenshots of text
# between whole pixels (smooth motion) may match best a few lines apart at this speed.
wl_type 40 $(printf 'KP_Subtract %.0s' $(seq 10)) plus plus plus minus
from=$(wc -l <"$E2E_DIR/frames.log")
sleep 1.5
sed -n "$((from + 1)),\$p" "$E2E_DIR/frames.log" | head -n -1 >"$E2E_DIR/frames-190.log"
slow=$(python3 "$(dirname "$0")/../e2e/framesteps.py" "$E2E_DIR/frames-190.log" 15 |
    tr ' ' '\n' | sed -n 's/^msperpx=//p')
slow=$(python3 -c "import sys; print(round(1000 / float(sys.argv[1])))" "$slow" 2>/dev/null || echo 0)
e2e_log "after keypad - x10, main + + + -: $slow pixels a second (frame log)"
[ "$slow" -ge 50 ] && [ "$slow" -le 85 ] || e2e_fail "$slow pixels a second, not about 67"

# The frames shown while the text moves are drawn in part only, and so are those of a jump,
# of a panel over the moving text, of a shift and of a search hit: once the text stands
# still, the window shows what a whole repaint shows. The indicator at the top right
# changes with the jumps alone, the text's rows with every frame: each buffer must have
# taken the indicator's last change too.
# The viewer's window (the view named "0") out of the full-screen state.
wl_windowed() {
    wl_run swaymsg -t get_tree >"$E2E_DIR/tree" 2>&1 &&
        python3 -c 'import json, sys
def views(n):
    yield n
    for c in n.get("nodes", []) + n.get("floating_nodes", []):
        yield from views(c)
sys.exit(0 if any(v.get("name") == "0" and v.get("fullscreen_mode") == 0
                  for v in views(json.load(open(sys.argv[1])))) else 1)' "$E2E_DIR/tree"
}
# wl_whole NAME: the window's pixels, the text standing still, equal those the viewer paints
# whole when the compositor takes the window out of the full-screen state and back; NAME
# names the steps before.
wl_whole() {
    local incremental whole lines
    incremental=$(wl_shot "${1// /-}")
    # Standing still: no frame, and the log stands still.
    lines=$(wc -l <"$E2E_DIR/frames.log")
    sleep 0.6
    [ "$(wc -l <"$E2E_DIR/frames.log")" = "$lines" ] || e2e_fail "frames were logged after $1"
    wl_run swaymsg fullscreen disable >/dev/null || e2e_fail "swaymsg fullscreen disable"
    e2e_poll 5 wl_windowed || e2e_fail "the window stayed in the full-screen state"
    sleep 0.5
    wl_run swaymsg fullscreen enable >/dev/null || e2e_fail "swaymsg fullscreen enable"
    e2e_poll 15 wl_fullscreen || e2e_fail "the window did not come back to the full-screen state"
    sleep 0.5
    whole=$(wl_shot "${1// /-}-whole")
    e2e_same "$incremental" "$whole" || e2e_fail "after the $1 the frames differ from a" \
        "whole repaint: $(compare -metric AE "$incremental" "$whole" null: 2>&1) pixels" \
        "($incremental, $whole)"
    e2e_log "after the $1 the window equals a whole repaint"
}
# Jumps: End, Home, Page Down three times, then Space pauses.
wl_type 300 End Home Next Next Next
sleep 1.5
wl_type 100 space
sleep 0.5
wl_whole jumps

# FORMATING..., the menu's tenth item from the bottom, while the text moves: the panel in
# the middle of the output (its face, light grey, inside its bevel), the text stopped by the
# menu. Two Spaces set the text moving under the panel (the window keeps the focus); Tab to
# SHIFT TO HORIZONTAL and Up three times, Tab to SHIFT TO VERTICAL and Up twice: the text
# 3 pixels further right and the indicator 2 pixels lower, still at the right edge; Tab
# past the line width to EXIT, and Return closes the panel while the text moves. The panel,
# 279 x 187, stands at (500, 306) (from 500.5 and 306.5); its face is looked at left of EXIT,
# below the reading guide's controls.
panel_face() { e2e_count "$1" 505 464 190 22 239 239 239 12; }
panel_up() { [ "$(panel_face "$1")" -ge 4100 ]; }
panel_gone() { [ "$(panel_face "$1")" -eq 0 ]; }
# "left top right" of the text's ink at the left edge (every line begins with "Line") and
# of the indicator's.
text_left() { e2e_bbox "$1" 0 30 40 $((H - 100)) 128 0 128 40 | cut -d ' ' -f 1; }
indicator_box() {
    e2e_pixels "$1" $((W - 100)) 0 100 30 | awk '($3 > 8 || $4 > 8 || $5 > 8) {
            if (!n++) { x0 = x1 = $1; y0 = $2 }
            if ($1 < x0) x0 = $1; if ($1 > x1) x1 = $1; if ($2 < y0) y0 = $2
        }
        END { if (n) print x0, y0, x1 }'
}
wl_type 100 space
sleep 0.5
wl_menu 300 Up Up Up Up Up Up Up Up Up Up Return
panel=$(wl_wait_shot 5 panel panel_up) || e2e_fail "the formatting panel did not show"
wait "$WL_KEYS_PID"
l0=$(text_left "$panel")
read -r _ it0 ir0 <<<"$(indicator_box "$panel")"
[ "$l0" -le 2 ] && [ "$ir0" -ge $((W - 2)) ] ||
    e2e_fail "text at $l0, indicator ending at $ir0 before the shift"
wl_type 100 space space Tab Up Up Up Tab Up Up
shifted() {
    local it ir
    read -r _ it ir <<<"$(indicator_box "$1")"
    [ "$(text_left "$1")" = $((l0 + 3)) ] && [ "$it" = $((it0 + 2)) ] && [ "$ir" = "$ir0" ]
}
still=$(wl_wait_shot 3 shifted shifted) ||
    e2e_fail "not shifted 3 right and 2 down: text at $(text_left "$still") (was $l0)," \
        "indicator $(indicator_box "$still") (was $it0 .. $ir0)"
panel_up "$still" || e2e_fail "the panel is gone"
moving_from() { ! e2e_same "$still" "$1"; }
wl_wait_shot 3 under-panel moving_from >/dev/null || e2e_fail "the text stands under the panel"
wl_type 100 Tab Tab Return
still=$(wl_wait_shot 3 panel-closed panel_gone) || e2e_fail "EXIT did not close the panel"
wl_wait_shot 3 panel-closed-moving moving_from >/dev/null ||
    e2e_fail "the text stands once the panel closed"
e2e_log "panel shown and closed, text shifted by 3 and 2"

# FIND TEXT, the menu's eighth item from the bottom, while the text moves: the find box
# (green, 251 x 81 at (514, 360), from 514.5 and 359.5) with the focus in its edit, the text
# stopped by the menu; "quartz" and Return: the line that holds it drawn red above the
# bottom line; Tab twice to "exit" and Return close the box.
box_green() { e2e_count "$1" 514 360 251 81 0 128 0 16; }
find_up() { [ "$(box_green "$1")" -ge 3000 ]; }
find_gone() { [ "$(box_green "$1")" -eq 0 ]; }
hit_red() { [ "$(e2e_count "$1" 0 $((H - 60)) 600 60 255 0 0 40)" -ge 500 ]; }
sleep 1
wl_menu 300 Up Up Up Up Up Up Up Up Return
wl_wait_shot 5 find find_up >/dev/null || e2e_fail "the find box did not show"
wait "$WL_KEYS_PID"
wl_run wtype -s 500 -d 20 quartz -s 100 -k Return -s 300
wl_wait_shot 3 hit hit_red >/dev/null || e2e_fail "no hit drawn red above the bottom line"
wl_type 100 Tab Tab Return
wl_wait_shot 3 find-closed find_gone >/dev/null || e2e_fail "exit did not close the find box"
wl_whole "panel, shift and hit"

# Two Spaces set the text moving again (the red mark goes), a Page Down jumps, and Space
# pauses.
wl_type 100 space space
sleep 1
wl_type 100 Next
sleep 1
wl_type 100 space
sleep 0.5
wl_whole "moves after them"

# While the text scrolls the compositor's idle timer waits: swayidle, firing after 3 s
# without input, stays quiet through 8 s of scrolling and fires once Space has paused it.
wl_type 100 space
wl_start idle.log swayidle -w timeout 3 "touch $E2E_DIR/idle"
before=$(wl_shot idle-start)
sleep 8
[ ! -e "$E2E_DIR/idle" ] || e2e_fail "idle while the text scrolls"
moving=$(wl_shot idle-scrolling)
e2e_same "$before" "$moving" && e2e_fail "the text stood still while the idle timer waited"
wl_keys 100 space
wait "$WL_KEYS_PID"
e2e_poll 10 test -e "$E2E_DIR/idle" || e2e_fail "not idle 10 s after the pause"
e2e_log "idle once paused"

# The Applications key: the menu at the file chooser's corner.
wl_keys 4000 Menu
shot=$(wl_wait_shot 4 menu menu_open) || e2e_fail "no menu at ($px, $py)"
[ "$(e2e_count "$shot" $((px - 50)) $((py - 50)) 48 48 255 255 255 60)" -eq 0 ] ||
    e2e_fail "the menu reaches left of or above ($px, $py)"
wait "$WL_KEYS_PID"

# F5 with no velmora.sav: the error box, a panel inside the full-screen window (its light
# grey face centred on the output, no window of its own), with the keyboard: Return closes
# it (and Escape or Space a box shown again), the window stays full screen all along, and
# the viewer goes on.
box_face() {
    [ "$(e2e_count "$1" $((W / 2 - 200)) $((H / 2 - 60)) 400 120 239 239 239 12)" -ge 20000 ]
}
no_box_face() {
    [ "$(e2e_count "$1" $((W / 2 - 200)) $((H / 2 - 60)) 400 120 239 239 239 12)" -eq 0 ]
}
wl_keys 3000 F5
shot=$(wl_wait_shot 5 box box_face) || e2e_fail "no error box in front after F5"
read -r bx by bw bh <<<"$(e2e_bbox "$shot" $((W / 2 - 400)) $((H / 2 - 250)) 800 500 \
    239 239 239 12)"
e2e_log "error box face at ($bx, $by), $bw x $bh"
[ "$((2 * bx + bw - W))" -ge -3 ] && [ "$((2 * bx + bw - W))" -le 3 ] &&
    [ "$((2 * by + bh - H))" -ge -3 ] && [ "$((2 * by + bh - H))" -le 3 ] ||
    e2e_fail "the box is not centred: ($bx, $by), $bw x $bh on ${W}x$H"
# Its text in the toolkit's black, not in the window's colours.
[ "$(e2e_count "$shot" "$bx" "$by" "$bw" "$bh" 0 0 0 60)" -ge 100 ] &&
    [ "$(e2e_count "$shot" "$bx" "$by" "$bw" "$bh" 0 128 0 40)" -eq 0 ] ||
    e2e_fail "the box's text is not in black"
wl_fullscreen || e2e_fail "the window left the full-screen state for the box"
[ "$(grep -c '"visible": true' "$E2E_DIR/tree")" -eq 1 ] ||
    e2e_fail "a window beside the viewer's: $(grep '"name"' "$E2E_DIR/tree")"
wait "$WL_KEYS_PID"
wl_running || e2e_fail "the viewer ended with the box"
wl_keys 1000 Return
wl_wait_shot 5 box-closed no_box_face >/dev/null || e2e_fail "Return did not close the box"
wait "$WL_KEYS_PID"
wl_running || e2e_fail "the viewer ended after the box"
wl_fullscreen || e2e_fail "the window left the full-screen state after the box"
# Escape and Space (on its focused button) close it as well.
for key in Escape space; do
    wl_keys 1500 F5
    wl_wait_shot 5 "box-$key" box_face >/dev/null || e2e_fail "no error box after F5 again"
    wait "$WL_KEYS_PID"
    wl_keys 1000 "$key"
    wl_wait_shot 5 "box-$key-closed" no_box_face >/dev/null || e2e_fail "$key did not close the box"
    wait "$WL_KEYS_PID"
    wl_running || e2e_fail "the viewer ended after the box closed by $key"
done
wl_fullscreen || e2e_fail "the window left the full-screen state after the boxes"

# Another mode of the output, and another scale: the window follows the output as a
# start-up there lays it out, the text down to the bottom line and the indicator at the
# top right, and what it shows equals a whole repaint. At scale 2 grim's pixels are two a
# pixel of the window's each way.
indicator_right() {
    local right
    read -r _ _ right <<<"$(indicator_box "$1")"
    [ -n "$right" ] && [ "$right" -ge $((W - 2 * ${2:-1})) ]
}
W0=$W
H0=$H
for mode in "1024 640 1" "2048 1280 2"; do
    read -r W H scale <<<"$mode"
    wl_run swaymsg output HEADLESS-1 resolution "${W}x$H" scale "$scale" >/dev/null ||
        e2e_fail "swaymsg output HEADLESS-1 resolution ${W}x$H scale $scale"
    laid_out() {
        [ "$(identify -format '%wx%h' "$1")" = "${W}x$H" ] && shown "$1" &&
            indicator_right "$1" "$scale"
    }
    shot=$(wl_wait_shot 10 "mode-${W}x$H" laid_out) ||
        e2e_fail "at ${W}x$H scale $scale: $(identify -format '%wx%h' "$shot"), indicator" \
            "$(indicator_box "$shot"), text shown: $(shown "$shot" && echo yes || echo no)"
    e2e_log "at ${W}x$H scale $scale the text fills the output, indicator $(indicator_box "$shot")"
    wl_whole "change to ${W}x$H at scale $scale"
done
wl_run swaymsg output HEADLESS-1 resolution "${W0}x$H0" scale 1 >/dev/null
W=$W0
H=$H0

# F8: the viewer ends after its one-second wait, with status 0 and no file written but
# the place of the book.
wl_keys 1500 F8
e2e_poll 10 bash -c '! kill -0 '"$APP_PID"' 2>/dev/null' || e2e_fail "still running 10 s after F8"
wait "$WL_KEYS_PID"
leftovers=$(cd "$E2E_DIR" && ls | grep -v -x -e velmora -e book.txt -e runtime -e shots \
    -e sway.cfg -e sway.log -e app.log -e tree -e '.*\.supp' -e idle -e idle.log \
    -e velmora.places -e 'frames.*\.log' || true)
[ -z "$leftovers" ] || e2e_fail "files written: $leftovers"
# The book's whole resolved path, without the blank of the joined command line.
awk -v p="$(realpath "$E2E_DIR/book.txt")" '$NF == p { found = 1 } END { exit !found }' \
    "$E2E_DIR/velmora.places" ||
    e2e_fail "the place of book.txt is not kept: $(cat "$E2E_DIR/velmora.places" 2>&1)"
e2e_log "closed by F8"
