#!/usr/bin/env bash
# test_awake_dead_bus.sh EXE: a session bus that is gone (its address a socket nobody
# listens on) or that stopped answering (its daemon stopped once the window is shown)
# holds up nothing: Space sets the text moving at once (the frame log's first line within
# a second), Space pauses it again, and F8 ends the viewer in its usual time, with status 0.
. "$(dirname "$0")/../e2e/lib.sh"
. "$(dirname "$0")/buslib.sh"
e2e_init "${1:?path of the velmora executable}"
e2e_text_lines "$E2E_DIR/book.txt" 3000
BUS_PID=""
# The stopped bus goes on first: a stopped process would not end.
bus_end() {
    local rc=$?
    [ -z "$BUS_PID" ] || kill -CONT "$BUS_PID" 2>/dev/null
    kill "$BUS_PID" 2>/dev/null
    e2e_cleanup "$rc"
}
trap bus_end EXIT

for bus in gone stopped; do
    if [ "$bus" = gone ]; then
        # A socket that was bound and closed: what a daemon that ended leaves behind.
        /usr/bin/python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' \
            "$E2E_DIR/gone"
        export DBUS_SESSION_BUS_ADDRESS="unix:path=$E2E_DIR/gone"
    else
        bus_start "$E2E_DIR/stopped"
    fi
    export VELMORA_FRAMELOG="$E2E_DIR/frames-$bus.log"
    e2e_start "$E2E_DIR/book.txt"
    e2e_wait_shot 15 "start-$bus" e2e_text_shown >/dev/null || e2e_fail "no text with the $bus bus"
    [ "$bus" != stopped ] || kill -STOP "$BUS_PID"
    [ ! -s "$VELMORA_FRAMELOG" ] || e2e_fail "frames logged before Space"
    e2e_key space
    e2e_poll 1 test -s "$VELMORA_FRAMELOG" ||
        e2e_fail "the text did not move within a second of Space with the $bus bus"
    e2e_key space
    sleep 0.3
    lines=$(wc -l <"$VELMORA_FRAMELOG")
    sleep 0.5
    [ "$(wc -l <"$VELMORA_FRAMELOG")" = "$lines" ] || e2e_fail "still moving after the pause"
    e2e_key space
    e2e_poll 1 bash -c '[ "$(wc -l <"$1")" -gt "$2" ]' _ "$VELMORA_FRAMELOG" "$lines" ||
        e2e_fail "the text did not move within a second of the second Space ($bus bus)"
    e2e_key F8
    e2e_wait_exit 5 || e2e_fail "F8 did not end the viewer within 5 s with the $bus bus"
    [ "$E2E_RC" = 0 ] || e2e_fail "the viewer ended with status $E2E_RC with the $bus bus"
    e2e_log "the $bus bus: the text moved at once, F8 ended the viewer"
done
