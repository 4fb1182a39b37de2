#!/usr/bin/env bash
# The remote control on the loopback from velmora.ini: the viewer tells its address on
# stderr; the page needs the token; the socket's commands act as the keys (the text rises
# after "pause", velmora.sav after F5 shows a page down); 20 wrong tokens lock the address
# out. Everything connects to 127.0.0.1 only.
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
client="/usr/bin/python3 $(dirname "$0")/remoteclient.py"
/usr/bin/python3 -c 'import websocket' 2>/dev/null ||
    e2e_fail "Debian's python3-websocket is missing (scripts/setup.sh installs it)"
e2e_text_lines "$E2E_DIR/book.txt" 200
head -c 260 /dev/zero >"$E2E_APP/velmora.sav"
printf 'remote=on\r\nremotehost=127.0.0.1\r\n' >"$E2E_APP/velmora.ini"
e2e_start "$E2E_DIR/book.txt"

told() { grep -q '^velmora: remote http://127\.0\.0\.1:[0-9]*/?t=[a-z2-7]\{26\}$' "$E2E_DIR/app.log"; }
e2e_poll 10 told || e2e_fail "no address on stderr"
url=$(sed -n 's/^velmora: remote //p' "$E2E_DIR/app.log" | head -1)
e2e_log "remote at ${url%%\?*}"
$client "$url" page || e2e_fail "the page"

# Hide the remote's panel: the text alone is on the screen.
e2e_key Return
e2e_wait_shot 15 start e2e_text_shown >/dev/null || e2e_fail "the text is not shown"
e2e_key F5
saved() { [ "$(e2e_le32 "$E2E_APP/velmora.sav" 0)" -gt "$1" ]; }
e2e_poll 5 saved 0 || e2e_fail "F5 wrote no position"
line=$(e2e_le32 "$E2E_APP/velmora.sav" 0)
out=$($client "$url" pagedown) || e2e_fail "the page down"
e2e_log "$(tr "\n" " " <<<"$out")"
e2e_key F5
e2e_poll 5 saved "$line" ||
    e2e_fail "page down from the remote: line $line, then $(e2e_le32 "$E2E_APP/velmora.sav" 0)"

first=$(e2e_shot paused)
out=$($client "$url" pause) || e2e_fail "the pause"
e2e_log "$(tr "\n" " " <<<"$out")"
grep -q '"scrolling": true' <<<"$out" || e2e_fail "the figures do not say it scrolls"
moved() { ! e2e_same "$first" "$1"; }
e2e_wait_shot 5 moving moved >/dev/null || e2e_fail "the text does not move after pause"
out=$($client "$url" faster10 pause) || e2e_fail "faster and pause again"
e2e_log "$(tr "\n" " " <<<"$out")"
grep -q '"scrolling": false' <<<"$out" || e2e_fail "the figures do not say it stopped"

# The page's check was refused 5 times: 15 more make 20.
$client "$url" lockout 15 || e2e_fail "20 wrong tokens do not lock the address out"
e2e_running || e2e_fail "the program ended"
