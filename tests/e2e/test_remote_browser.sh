#!/usr/bin/env bash
# The remote's page in headless Chromium on the loopback: it says paused, its PAUSE / RESUME
# and +1 set the text rising (seen on the screen; the page's words a minute go up with the
# speed), a second PAUSE stops it; the page without the token gets 401; 20 wrong tokens
# lock the address out.
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
command -v chromium >/dev/null || e2e_fail "chromium is missing (scripts/setup.sh installs it)"
/usr/bin/python3 -c 'import websocket' 2>/dev/null ||
    e2e_fail "Debian's python3-websocket is missing (scripts/setup.sh installs it)"
e2e_text_lines "$E2E_DIR/book.txt" 200
printf 'remote=on\r\nremotehost=127.0.0.1\r\n' >"$E2E_APP/velmora.ini"
e2e_start "$E2E_DIR/book.txt"

told() { grep -q '^velmora: remote http://127\.0\.0\.1:' "$E2E_DIR/app.log"; }
e2e_poll 10 told || e2e_fail "no address on stderr"
url=$(sed -n 's/^velmora: remote //p' "$E2E_DIR/app.log" | head -1)
e2e_key Return # the remote's panel away
e2e_wait_shot 15 start e2e_text_shown >/dev/null || e2e_fail "the text is not shown"
first=$(e2e_shot paused)

out=$(/usr/bin/python3 "$(dirname "$0")/browserremote.py" "$E2E_DIR" "$url") ||
    e2e_fail "the page in the browser: $out"
e2e_log "$(tr '\n' ' ' <<<"$out")"
grep -q '^scrolling:' <<<"$out" || e2e_fail "the page never said scrolling"
before=$(sed -n 's/^page: \([0-9]*\) WPM.*/\1/p' <<<"$out")
after=$(sed -n 's/^scrolling: \([0-9]*\) WPM.*/\1/p' <<<"$out")
[ -n "$before" ] && [ -n "$after" ] && [ "$after" -gt "$before" ] ||
    e2e_fail "+1 did not raise the words a minute: $before, then $after"
moved() { ! e2e_same "$first" "$1"; }
e2e_wait_shot 5 moved moved >/dev/null || e2e_fail "the text did not move"
# The second PAUSE: it stands.
still=$(e2e_shot stopped)
sleep 0.5
e2e_same "$still" "$(e2e_shot stopped)" || e2e_fail "the text still moves after the second PAUSE"
e2e_running || e2e_fail "the program ended"
