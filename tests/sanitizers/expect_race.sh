#!/usr/bin/env bash
# expect_race.sh BINARY MODE SUPPRESSIONS - runs lambda_race under the thread sanitizer with
# the project's suppressions and passes only when the deliberate race is reported.
set -uo pipefail
binary=${1:?binary} mode=${2:?mode} supp=${3:?suppressions}
out=$(TSAN_OPTIONS="halt_on_error=1:exitcode=66:suppressions=$supp" "$binary" "$mode" 2>&1)
rc=$?
if [ "$rc" -eq 66 ] && grep -q 'WARNING: ThreadSanitizer: data race' <<<"$out" &&
    grep -q 'lambda_race.cpp' <<<"$out"; then
    echo "the race in the $mode lambda is reported"
    exit 0
fi
echo "$out"
echo "FAIL the race in the $mode lambda was not reported (status $rc)"
exit 1
