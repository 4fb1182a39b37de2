#!/usr/bin/env bash
# The formatting panel through the real window: one step up of "SHIFT TO HORIZONTAL"
# moves the text one pixel right, while the indicator keeps to the right edge.
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
e2e_text_lines "$E2E_DIR/book.txt" 200
e2e_start "$E2E_DIR/book.txt"

top_inked() { [ "$(e2e_count_not "$1" 0 0 600 24 0 0 0 48)" -ge 100 ]; }
e2e_wait_shot 15 start top_inked >/dev/null || e2e_fail "the top line shows no text"

# "FORMATING..." is the menu's eighth item (RECENT lists the book); Panel2 (279 x 187)
# stands at (372, 290).
e2e_open_menu
e2e_key Down Down Down Down Down Down Down Down Return
panel_up() { [ "$(e2e_count_not "$1" 400 400 200 50 0 0 0 8)" -ge 9000 ]; }
before=$(e2e_wait_shot 5 panel panel_up) || e2e_fail "the formatting panel did not show"

# spin4 at (10, 25), 121 x 30: its up button is in the upper right corner.
e2e_click 1 $((372 + 10 + 121 - 7)) $((290 + 25 + 7))
moved() { ! e2e_same "$before" "$1"; }
after=$(e2e_wait_shot 5 shifted moved) || e2e_fail "nothing moved"
sleep 0.2
after=$(e2e_shot shifted)

# Boxes of the pixels brighter than a threshold: the text of the left half (the panel
# stands in the middle) and the indicator at the top right, drawn in 0x1F1F1F.
ink() {
    e2e_pixels "$1" "$2" "$3" "$4" "$5" |
        awk -v t="$6" '($3 > t || $4 > t || $5 > t) {
                if (!n++) { x0 = x1 = $1; y0 = y1 = $2 }
                if ($1 < x0) x0 = $1; if ($1 > x1) x1 = $1
                if ($2 < y0) y0 = $2; if ($2 > y1) y1 = $2
            }
            END { if (n) print x0, y0, x1 - x0 + 1, y1 - y0 + 1 }'
}
read -r l0 _ _ _ <<<"$(ink "$before" 0 30 360 700 48)"
read -r l1 _ _ _ <<<"$(ink "$after" 0 30 360 700 48)"
e2e_log "text starts at $l0, then $l1"
[ "$l1" -eq $((l0 + 1)) ] || e2e_fail "the text moved from $l0 to $l1, not one pixel right"
read -r il0 _ iw0 _ <<<"$(ink "$before" 900 0 124 24 8)"
read -r il1 _ iw1 _ <<<"$(ink "$after" 900 0 124 24 8)"
[ -n "$il0" ] || e2e_fail "no indicator at the top right"
e2e_log "indicator ends at $((il0 + iw0)), then $((il1 + iw1))"
[ $((il1 + iw1)) -eq $((il0 + iw0)) ] || e2e_fail "the indicator left the right edge"
e2e_running || e2e_fail "the program ended"
