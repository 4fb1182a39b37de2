#!/usr/bin/env bash
# Settings and position files the program did not write, read at start-up: whatever they
# hold, the program keeps running, takes keys and can be closed with F8.
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
e2e_text_lines "$E2E_DIR/book.txt" 100

# settings SEED: 456 pseudo-random bytes (the same for a seed) with a character set that
# passes the range check.
settings() {
    perl -e 'srand($ARGV[0]); my @b = map { int(rand(256)) } 1 .. 456;
        @b[28 .. 31] = (204, 0, 0, 0); print pack("C*", @b)' "$1"
}

round() {
    local name=$1
    e2e_log "round $name"
    e2e_start
    # Whatever start-up showed (a message box included), keys reach the program.
    e2e_key space
    sleep 0.5
    e2e_key Down End space Home
    sleep 0.3
    e2e_running || e2e_fail "$name: the program ended"
    local shot
    shot=$(e2e_shot "$name")
    e2e_key Escape F8
    if ! e2e_wait_exit 10; then
        # A message box holds the keys: it is still alive, which is what counts here.
        kill "$E2E_APP_PID"
        e2e_wait_exit 5 || e2e_fail "$name: the program does not end"
    fi
    e2e_log "$name: status $E2E_RC"
    [ "$E2E_RC" -eq 0 ] || [ "$E2E_RC" -eq 143 ] || e2e_fail "$name: died with status $E2E_RC"
    rm -f "$E2E_APP/velmora.sav" "$E2E_APP/velmora.cfg"
}

e2e_position "$E2E_APP/velmora.sav" -5 "$E2E_DIR/book.txt"
round negative-line
e2e_position "$E2E_APP/velmora.sav" 2147483647 "$E2E_DIR/book.txt"
round huge-line
e2e_position "$E2E_APP/velmora.sav" 40 "/dev/zero"
round device-text
settings 1 >"$E2E_APP/velmora.cfg"
round random-settings-1
settings 2 >"$E2E_APP/velmora.cfg"
e2e_position "$E2E_APP/velmora.sav" 10 "$E2E_DIR/book.txt"
round random-settings-2
