#!/usr/bin/env bash
# The reading guide and the mirror on a real X server: started with both from velmora.ini,
# the text rises and stops; that screen is the plain one flipped upside down and left to
# right, with the rows outside the guide's band dimmed. MIRROR > BOTH from the menu turns
# the mirror off, the guide's lines set to 0 in FORMATING turn the guide off.
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
compare="/usr/bin/python3 $(dirname "$0")/viewcompare.py"
e2e_text_lines "$E2E_DIR/book.txt" 200
printf 'mirror=both\r\nguide=2,300,50\r\n' >"$E2E_APP/velmora.ini"
e2e_start "$E2E_DIR/book.txt"

texty() { [ "$(e2e_count_not "$1" 0 0 1024 768 0 0 0 8)" -ge 2000 ]; }
e2e_wait_shot 15 start texty >/dev/null || e2e_fail "no text on the screen"

# e2e_rest NAME: a screenshot once two in a row are the same.
e2e_rest() {
    local last now i
    last=$(e2e_shot "$1")
    for i in $(seq 40); do
        sleep 0.15
        now=$(e2e_shot "$1")
        if e2e_same "$last" "$now"; then
            echo "$now"
            return 0
        fi
        last=$now
    done
    return 1
}

# e2e_menu: the Applications key, then a wait for the menu at (434, 292), light on the text.
e2e_menu() {
    e2e_key Menu
    menu() { [ "$(e2e_count "$1" 434 292 100 100 200 200 200 70)" -ge 2000 ]; }
    e2e_wait_shot 5 menu menu >/dev/null || e2e_fail "the menu did not open"
}

# Moves with the mirror and the guide on, every frame after the first by moved rows.
e2e_key space
sleep 1.5
e2e_key space
both=$(e2e_rest both) || e2e_fail "the screen does not come to rest"

# MIRROR is the fifth item from the menu's bottom; BOTH the second of its own.
e2e_menu
e2e_key Up Up Up Up Up Right Down Return
guided=$(e2e_rest guided) || e2e_fail "the screen does not come to rest without the mirror"
e2e_same "$both" "$guided" && e2e_fail "MIRROR > BOTH changed nothing"
$compare flip "$both" "$guided" both 0 0 1024 768 ||
    e2e_fail "the mirrored screen is not the plain one flipped both ways"
grep -q '^mirror=off' "$E2E_APP/velmora.ini" || e2e_fail "velmora.ini does not keep mirror=off"

# FORMATING is the tenth item from the bottom; its panel stands in the middle. The guide's
# lines down to 0 with the keys of the spin edit, and EXIT.
e2e_menu
e2e_key Up Up Up Up Up Up Up Up Up Up Return
panel() { [ "$(e2e_count "$1" 372 290 279 187 255 255 255 25)" -ge 5000 ]; }
e2e_wait_shot 5 panel panel >/dev/null || e2e_fail "the formatting panel did not show"
e2e_click 1 402 432
e2e_key Down Down
sleep 0.3
e2e_click 1 607 459 # EXIT
plain=$(e2e_rest plain) || e2e_fail "the screen does not come to rest without the guide"
grep -q '^guide=off' "$E2E_APP/velmora.ini" || e2e_fail "velmora.ini does not keep guide=off"
# The band from row 300 as the plain rows, the rest dimmed by half.
band=$($compare guide "$guided" "$plain" 300 50 0 0 0 0 0 1024 768) ||
    e2e_fail "the guide's screen is not the plain one dimmed outside the band: $band"
e2e_log "band of $band rows from row 300"
[ "$band" -ge 20 ] && [ "$band" -le 120 ] && [ $((band % 2)) -eq 0 ] ||
    e2e_fail "a band of $band rows is not two lines"
e2e_running || e2e_fail "the program ended"
