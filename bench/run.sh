#!/usr/bin/env bash
# run.sh - every benchmark script bench/bench_*.sh in turn, each printing its table.
#
#   bench/run.sh
#
# Builds a Release tree in build-bench/ when missing and brings it up to date, and makes
# the 50 MB book build-bench/book50.txt once; the scripts share both.
# VELMORA_BENCH_BUILD overrides the build folder. bench_idle.sh (the open viewer's CPU
# beside an older build's, about ten minutes), bench_pacing.sh (the frame log's steps from
# refresh to refresh at 60 and 144 Hz, two minutes) and bench_soak.sh (ten minutes of
# scrolling; VELMORA_SOAK_SECONDS) run the real viewer on an Xvfb of their own;
# bench_books.sh makes a 50 MB FB2 and an EPUB (pandoc) beside the book and compares with
# xmllint and pandoc; bench_spine.sh reads EPUBs whose spines name 32,000 and 70,000
# missing members and breaks that FB2's text with its lines kept and joined;
# bench_loads.sh makes a 500 MiB text and 900 MiB of text in gzip (about 530 MB of disk) and
# loads them in an offscreen window, timing the GUI thread's longest stall;
# bench_desktops.sh runs the viewer on each desktop compositor installed (headless, about
# two minutes a round, three rounds).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
export VELMORA_BENCH_BUILD=${VELMORA_BENCH_BUILD:-$ROOT/build-bench}
BUILD=$VELMORA_BENCH_BUILD

if [[ ! -f $BUILD/CMakeCache.txt ]]; then
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$BUILD" -j4
if [[ ! -s $BUILD/book50.txt ]]; then
    python3 "$ROOT/bench/genbook.py" "$BUILD/book50.txt" 50
fi

status=0
for script in "$ROOT"/bench/bench_*.sh; do
    echo "== $(basename "$script")"
    if ! bash "$script"; then
        echo "   $(basename "$script") failed" >&2
        status=1
    fi
    echo
done
exit $status
