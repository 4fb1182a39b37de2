#!/usr/bin/env bash
# F8 closes the program after its one-second wait and writes nothing.
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
e2e_start

e2e_wait_banner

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
