#!/usr/bin/env bash
# The compositor goes away under a viewer on Wayland (sway killed): the viewer ends with
# an error, but stores the open book's place first, and only that.
. "$(dirname "$0")/../e2e/lib.sh"
. "$(dirname "$0")/swaylib.sh"

wl_setup "${1:?path of the velmora executable}" wtype
e2e_text_lines "$E2E_DIR/book.txt" 3000
chmod 644 "$E2E_DIR/book.txt"
# F5 writes an existing velmora.sav only.
head -c 260 /dev/zero >"$E2E_DIR/velmora.sav"
wl_give "$E2E_DIR/velmora.sav"
wl_start_sway 1280 800

wl_start app.log env QT_QPA_PLATFORM=wayland ./velmora "$E2E_DIR/book.txt"
app_pid=${WL_PIDS[-1]}
e2e_poll 15 wl_fullscreen || e2e_fail "no full-screen window: $(cat "$E2E_DIR/tree")"

# Three pages on, told by F5's velmora.sav (the keyboard comes half a second into the call).
wl_run wtype -s 500 -k Next -s 100 -k Next -s 100 -k Next -s 100 -k F5 -s 1000 ||
    e2e_fail "wtype pressed no keys"
saved() { [ -s "$E2E_DIR/velmora.sav" ] && [ "$(e2e_le32 "$E2E_DIR/velmora.sav" 0)" -gt 0 ]; }
e2e_poll 5 saved || e2e_fail "Page Down and F5 saved no line"
line=$(e2e_le32 "$E2E_DIR/velmora.sav" 0)
e2e_log "read on to line $line"
head -c 260 /dev/zero >"$E2E_DIR/velmora.sav"
cp "$E2E_DIR/velmora.sav" "$E2E_DIR/sav.before"
[ ! -e "$E2E_DIR/velmora.places" ] || e2e_fail "velmora.places written before the end"

kill -KILL "$WL_SWAY_PID"
e2e_poll 10 e2e_not_running "$app_pid" || e2e_fail "the viewer still runs 10 s after sway died"
grep -q 'Wayland connection' "$E2E_DIR/app.log" ||
    e2e_fail "the viewer did not say that the connection broke"
[ -s "$E2E_DIR/velmora.places" ] || e2e_fail "no velmora.places after sway died"
cmp -s "$E2E_DIR/velmora.sav" "$E2E_DIR/sav.before" || e2e_fail "velmora.sav was written"
[ ! -e "$E2E_DIR/velmora.cfg" ] || e2e_fail "velmora.cfg was written"
# size hash offset time percent path: the book, past its first pages.
entry=$(awk -v p="$(realpath "$E2E_DIR/book.txt")" '$NF == p' "$E2E_DIR/velmora.places")
[ -n "$entry" ] || e2e_fail "book.txt is not kept: $(cat "$E2E_DIR/velmora.places")"
[ "$(awk '{ print $3 }' <<<"$entry")" -gt 0 ] || e2e_fail "book.txt is kept at its top: $entry"
e2e_log "the place was kept: $entry"
