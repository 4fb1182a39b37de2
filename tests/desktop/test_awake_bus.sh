#!/usr/bin/env bash
# The desktop's screen saver on the session bus is asked to wait while the text scrolls:
# a stand-in org.freedesktop.ScreenSaver on a private bus records one Inhibit on Space and
# the UnInhibit of that cookie on the next Space; nothing more while paused.
. "$(dirname "$0")/../e2e/lib.sh"
fake=${2:?path of the fakescreensaver helper}
command -v dbus-daemon >/dev/null ||
    e2e_fail "dbus-daemon is missing (scripts/setup.sh installs it)"
e2e_init "$1"
e2e_text_lines "$E2E_DIR/book.txt" 3000

dbus-daemon --session --nofork --nopidfile --address="unix:path=$E2E_DIR/bus" \
    >"$E2E_DIR/bus.log" 2>&1 &
BUS_PID=$!
bus_up() { [ -S "$E2E_DIR/bus" ]; }
e2e_poll 10 bus_up || e2e_fail "dbus-daemon did not start: $(cat "$E2E_DIR/bus.log")"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$E2E_DIR/bus"
"$fake" "$E2E_DIR/saver.log" >"$E2E_DIR/fake.log" 2>&1 &
FAKE_PID=$!
trap 'rc=$?; kill $FAKE_PID $BUS_PID 2>/dev/null; e2e_cleanup $rc' EXIT
ready() { grep -qx ready "$E2E_DIR/saver.log" 2>/dev/null; }
e2e_poll 10 ready || e2e_fail "the stand-in screen saver did not start: $(cat "$E2E_DIR/fake.log")"

e2e_start "$E2E_DIR/book.txt"
e2e_wait_shot 15 start e2e_text_shown >/dev/null || e2e_fail "the text is not shown"
calls() { grep -c "^$1 " "$E2E_DIR/saver.log" || true; }
[ "$(calls Inhibit)" -eq 0 ] || e2e_fail "inhibited while paused: $(cat "$E2E_DIR/saver.log")"

e2e_key space
inhibited() { [ "$(calls Inhibit)" -ge 1 ]; }
e2e_poll 5 inhibited || e2e_fail "no Inhibit after Space: $(cat "$E2E_DIR/saver.log")"
cookie=$(awk '$1 == "Inhibit" { print $2 }' "$E2E_DIR/saver.log")
grep -q "^Inhibit $cookie velmora " "$E2E_DIR/saver.log" || e2e_fail "Inhibit not by velmora"
sleep 2
[ "$(calls Inhibit)" -eq 1 ] || e2e_fail "more than one Inhibit: $(cat "$E2E_DIR/saver.log")"
[ "$(calls UnInhibit)" -eq 0 ] || e2e_fail "released while scrolling: $(cat "$E2E_DIR/saver.log")"

e2e_key space
released() { grep -qx "UnInhibit $cookie" "$E2E_DIR/saver.log"; }
e2e_poll 5 released || e2e_fail "no UnInhibit $cookie after the pause: $(cat "$E2E_DIR/saver.log")"
sleep 1
[ "$(calls Inhibit)" -eq 1 ] && [ "$(calls UnInhibit)" -eq 1 ] ||
    e2e_fail "calls after the pause: $(cat "$E2E_DIR/saver.log")"
e2e_log "one Inhibit ($cookie) on Space, its UnInhibit on the next"
