#!/usr/bin/env bash
# bench_loads.sh - a big load as the window sees it: the longest time the GUI thread's event
# loop stands still while a 500 MiB text (and 900 MiB of text packed with gzip) is read and
# broken, on the load's thread as the viewer loads and, for comparison, at once on the GUI
# thread; and the time a sparse 4 GB file takes to open (offscreen window, in process).
#
#   bench/bench_loads.sh            (builds a Release tree in build-bench/ when missing)
#
# VELMORA_BENCH_BUILD overrides the build folder.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${VELMORA_BENCH_BUILD:-$ROOT/build-bench}

if [[ ! -f $BUILD/CMakeCache.txt ]]; then
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_TESTS=OFF \
        >/dev/null
fi
cmake --build "$BUILD" -j4 --target velmora_bench >/dev/null

BOOK=$BUILD/book500.txt
[[ -s $BOOK ]] || python3 "$ROOT/bench/genbook.py" "$BOOK" 500
PACKED=$BUILD/book900.txt.gz
[[ -s $PACKED ]] ||
    head -c 900M < <(yes 'The reader follows a long line of text, scrolling upwards smoothly.') |
        gzip -1 >"$PACKED"

JSON=$(mktemp)
trap 'rm -f "$JSON"' EXIT
run() {
    VELMORA_LOADBOOK=$1 "$BUILD/bench/velmora_bench" --benchmark_filter="$2" \
        --benchmark_out="$JSON" --benchmark_out_format=json >/dev/null 2>&1
    python3 - "$JSON" "$3" <<'PY'
import json, sys
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    how = {"BM_LoadStall/0": "at once on the GUI thread",
           "BM_LoadStall/1": "on its thread"}.get(b["name"].split("/iter")[0], "")
    if "longest_stall_ms" in b:
        print(f"  {sys.argv[2] + ', ' + how:<58} stall {b['longest_stall_ms']:8.1f} ms"
              f"  load {b['load_ms']:8.1f} ms")
    else:
        print(f"  {sys.argv[2]:<58} open  {b['real_time']:8.2f} ms")
PY
}
echo "loads: the GUI thread's longest stall (1 ms timer) and the load's time, worst of 3"
run "$BOOK" 'BM_LoadStall' "$(($(stat -c %s "$BOOK") >> 20)) MiB text"
run "$PACKED" 'BM_LoadStall' "900 MiB text in gzip"
run "$BOOK" 'BM_OpenSparseGiant' "sparse 4 GB file (mean of 5)"
