#!/usr/bin/env bash
# bench_desktops.sh - the viewer's own CPU on each desktop's compositor (mutter, kwin, weston
# on its X11 backend, sway; headless, 1280 x 800, as the Wayland scenarios start them:
# tests/desktop/compositors.sh) scrolling at speed 200, beside its CPU under sway in the same
# round, and its wake-ups while paused (the voluntary context switches of all its threads).
# The compositor's own CPU is printed beside it (mutter and kwin render with llvmpipe here:
# theirs, not the viewer's). A compositor that is not installed is left out.
#
#   bench/bench_desktops.sh          (builds a Release tree in build-bench/ when missing)
#
# VELMORA_BENCH_BUILD overrides the build folder; VELMORA_DESKTOPS the compositors (default
# "sway mutter kwin weston"; sway, the reference, is measured first in each round whatever
# the order); VELMORA_DESKTOPS_ROUNDS the rounds (default 3); VELMORA_DESKTOPS_SECONDS the
# length of each measure (default 10).
set -uo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${VELMORA_BENCH_BUILD:-$ROOT/build-bench}
ROUNDS=${VELMORA_DESKTOPS_ROUNDS:-3}
SPAN=${VELMORA_DESKTOPS_SECONDS:-10}
read -r -a DESKTOPS <<<"${VELMORA_DESKTOPS:-sway mutter kwin weston}"

if [[ ! -x $BUILD/velmora || ! -x $BUILD/tests/velmora_kwinkeys ]]; then
    cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release >/dev/null
    nice cmake --build "$BUILD" -j4 --target velmora velmora_kwinkeys >/dev/null
fi

. "$ROOT/tests/e2e/lib.sh"
. "$ROOT/tests/desktop/compositors.sh"
WLC_KWINKEYS=$BUILD/tests/velmora_kwinkeys

# descendants PID: PID and every process below it.
descendants() {
    local p
    echo "$1"
    for p in $(pgrep -P "$1"); do descendants "$p"; done
}
# ticks PID...: their user and system CPU in clock ticks (1/100 s).
ticks() {
    local p n=0
    for p in "$@"; do
        n=$((n + $(awk '{ print $14 + $15 }' "/proc/$p/stat" 2>/dev/null || echo 0)))
    done
    echo "$n"
}
wakes() {
    cat /proc/"$1"/task/*/status 2>/dev/null |
        awk '/^voluntary_ctxt_switches/ { n += $2 } END { print n + 0 }'
}

# measure NAME: prints "VIEWER% COMPOSITOR% WAKEUPS" for one run on NAME.
measure() (
    name=$1
    wlc_setup
    cp "$BUILD/velmora" "$WLC_DIR/velmora"
    awk 'BEGIN { for (i = 1; i <= 4000; i++) { l = sprintf("Line %04d", i)
        for (k = 0; k < (i * 7) % 10; k++) l = l " word"; printf "%s.\r\n", l } }' \
        >"$WLC_DIR/book.txt"
    [ "${#wlc_as[@]}" -eq 0 ] || chown velmora-e2e: "$WLC_DIR"/*
    wlc_start "$name" >/dev/null 2>&1
    compositor=${WLC_PIDS[-1]}
    wlc_spawn app.log env QT_QPA_PLATFORM=wayland ./velmora "$WLC_DIR/book.txt"
    app=${WLC_PIDS[-1]}
    sleep 3
    wlc_keys -d 40 space $(printf 'KP_Add %.0s' $(seq 55)) >/dev/null
    sleep 2
    mapfile -t others < <(descendants "$compositor")
    v0=$(ticks "$app") c0=$(ticks "${others[@]}")
    sleep "$SPAN"
    v1=$(ticks "$app") c1=$(ticks "${others[@]}")
    wlc_keys space >/dev/null
    sleep 1
    w0=$(wakes "$app")
    sleep "$SPAN"
    w1=$(wakes "$app")
    kill -0 "$app" 2>/dev/null || { echo "the viewer ended" >&2; exit 1; }
    echo "$(((v1 - v0) * 100 / SPAN)) $(((c1 - c0) * 100 / SPAN)) $((w1 - w0))" |
        awk '{ printf "%.1f %.1f %d\n", $1 / 100, $2 / 100, $3 }'
) 2>/dev/null

order=(sway)
for d in "${DESKTOPS[@]}"; do [ "$d" = sway ] || order+=("$d"); done
echo "viewer at speed 200 and paused, ${SPAN} s each; load $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-6s %-7s %9s %9s %12s %14s\n' round desktop viewer% vs-sway compositor% \
    paused-wakeups
for ((r = 1; r <= ROUNDS; r++)); do
    ref=""
    for d in "${order[@]}"; do
        if ! missing=$(wlc_have "$d" 2>/dev/null); then
            [ "$r" -gt 1 ] || echo "$d: not installed (missing: $missing)"
            continue
        fi
        if ! read -r viewer comp woken <<<"$(measure "$d")" || [ -z "$viewer" ]; then
            printf '%-6s %-7s failed\n' "$r" "$d"
            continue
        fi
        [ "$d" != sway ] || ref=$viewer
        ratio=$(awk -v v="$viewer" -v s="$ref" 'BEGIN {
            if (s == "" || s == 0) print "-"; else printf "%+.0f %%", (v / s - 1) * 100 }')
        printf '%-6s %-7s %9s %9s %12s %14s\n' "$r" "$d" "$viewer" "$ratio" "$comp" "$woken"
    done
done
echo "load $(cut -d' ' -f1-3 /proc/loadavg)"
