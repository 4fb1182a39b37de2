#!/usr/bin/env bash
# The X screen saver waits while the text scrolls: with a saver timeout of 3 s
# (xset s 3), the saver stays off through 8 s of scrolling without a key, and comes on
# within a few seconds once Space has paused the text.
. "$(dirname "$0")/../e2e/lib.sh"
state=${2:?path of the xsaverstate helper}
command -v xset >/dev/null || e2e_fail "xset is missing (scripts/setup.sh installs it)"
e2e_init "$1"
e2e_text_lines "$E2E_DIR/book.txt" 3000
xset s 3 0
xset s blank
saver() { "$state"; }
[ "$(saver)" = off ] || e2e_fail "the saver is $(saver) before the start"
e2e_start "$E2E_DIR/book.txt"
e2e_wait_shot 15 start e2e_text_shown >/dev/null || e2e_fail "the text is not shown"

e2e_key space
e2e_log "scrolling"
for i in $(seq 1 16); do
    sleep 0.5
    now=$(saver)
    [ "$now" = off ] || e2e_fail "the saver came $now after $((i * 500)) ms of scrolling"
done
scrolled=$(e2e_shot scrolled)
moved() { ! e2e_same "$scrolled" "$1"; }
e2e_wait_shot 3 still-moving moved >/dev/null || e2e_fail "the text did not move on"

e2e_key space
e2e_log "paused"
on() { [ "$(saver)" = on ]; }
e2e_poll 10 on || e2e_fail "the saver is $(saver) 10 s after the pause"
e2e_log "the saver came on once paused"
