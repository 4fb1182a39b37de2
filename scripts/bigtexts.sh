#!/usr/bin/env bash
# bigtexts.sh [VELMORA] - opens huge texts in the real viewer under Xvfb and prints, for
# each, the time until the text fills the window and the viewer's memory (peak and after
# opening) against the file's size and its number of broken lines. Not part of the suite:
# it needs about 2 GB of memory and 700 MB in TMPDIR, and takes a minute or two.
#
#   one-line-100MB   100 MiB of "a" without any line end or break character
#   book-500MB       500 MiB of ordinary prose lines
#   binary-100MB     100 MiB of random bytes without NUL
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
exe="${1:-$root/build/velmora}"
breaker="$(dirname "$exe")/velmora-text"
. "$root/tests/e2e/lib.sh"
e2e_init "$exe"

make_texts() {
    # yes ends on SIGPIPE when head has enough.
    set +o pipefail
    head -c $((100 << 20)) /dev/zero | tr '\0' a >"$E2E_DIR/one-line-100MB"
    yes 'The keeper counted the steps aloud, as his father had done, and lit the lamp.' |
        head -c $((500 << 20)) >"$E2E_DIR/book-500MB"
    head -c $((100 << 20)) /dev/urandom | tr '\0' '\1' >"$E2E_DIR/binary-100MB"
    set -o pipefail
}

kib() { awk -v k="$1" '$1 == k ":" { print $2 }' "/proc/$E2E_APP_PID/status"; }

measure() {
    local file="$E2E_DIR/$1" lines="?" start ms peak rss
    if [ -x "$breaker" ]; then
        lines=$("$breaker" break "$file" 60 | wc -l)
    fi
    start=$(date +%s%N)
    e2e_start "$file"
    e2e_wait_shot 300 "$1" e2e_text_shown >/dev/null || e2e_fail "$1: the text did not show"
    ms=$((($(date +%s%N) - start) / 1000000))
    peak=$(kib VmHWM)
    rss=$(kib VmRSS)
    printf '%-16s %6d MiB  %10s lines  %7d ms  peak %6d MiB  now %6d MiB\n' "$1" \
        $(($(stat -c %s "$file") >> 20)) "$lines" "$ms" $((peak >> 10)) $((rss >> 10))
    e2e_key space
    sleep 1
    e2e_running || e2e_fail "$1: the viewer ended while scrolling"
    e2e_key End F8
    e2e_wait_exit 30 || e2e_fail "$1: the viewer did not close"
}

make_texts
for t in one-line-100MB book-500MB binary-100MB; do
    measure "$t"
    rm -f "$E2E_DIR/$t"
done
