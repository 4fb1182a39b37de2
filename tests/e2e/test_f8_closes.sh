#!/usr/bin/env bash
# F8 closes the program after its one-second wait and writes nothing.
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
e2e_start

banner_shown() { [ "$(e2e_count "$1" 0 0 1024 24 128 0 128 40)" -ge 200 ]; }
e2e_wait_shot 15 banner banner_shown >/dev/null || e2e_fail "start-up did not finish"

start=$(date +%s%N)
e2e_key F8
e2e_wait_exit 10 || e2e_fail "the program is still running 10 s after F8"
rc=$E2E_RC
elapsed=$((($(date +%s%N) - start) / 1000000))
e2e_log "ended with status $rc after $elapsed ms"
[ "$rc" -eq 0 ] || e2e_fail "exit status $rc"
[ "$elapsed" -ge 900 ] || e2e_fail "closed after $elapsed ms, before its one-second wait"
leftovers=$(ls "$E2E_APP")
[ "$leftovers" = velmora ] || e2e_fail "files written on the way out: $leftovers"
