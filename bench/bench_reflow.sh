#!/usr/bin/env bash
# bench_reflow.sh - the reflow of a 50 MB book at width 60: velmora-text break against
# fold -b -s -w 60 (both to /dev/null, median of 5 runs each, taken in turns), and the
# memory the line list needs per line beyond the text itself.
#
#   bench/bench_reflow.sh            (builds a Release tree in build-bench/ when missing)
#
# VELMORA_BENCH_BUILD overrides the build folder, VELMORA_RUNS the number of runs.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${VELMORA_BENCH_BUILD:-$ROOT/build-bench}
RUNS=${VELMORA_RUNS:-5}

if [[ ! -f $BUILD/CMakeCache.txt ]]; then
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_TESTS=OFF \
        >/dev/null
fi
cmake --build "$BUILD" -j4 --target velmora-text velmora_bench >/dev/null

BOOK=$BUILD/book50.txt
if [[ ! -s $BOOK ]]; then
    python3 "$ROOT/bench/genbook.py" "$BOOK" 50
fi
TOOL=$BUILD/velmora-text
SIZE=$(stat -c %s "$BOOK")

. "$ROOT/bench/timing.sh"

# Warm the page cache and both programs, then take the runs in turns.
cat "$BOOK" >/dev/null
"$TOOL" break "$BOOK" 60 >/dev/null
fold -b -s -w 60 "$BOOK" >/dev/null
ours=()
theirs=()
for ((k = 0; k < RUNS; k++)); do
    ours+=("$(usec "$TOOL" break "$BOOK" 60)")
    theirs+=("$(usec fold -b -s -w 60 "$BOOK")")
done
OURS=$(median "${ours[@]}")
THEIRS=$(median "${theirs[@]}")

# Memory: the largest resident size while breaking the book, less that of a run on an
# empty file (the program itself) and less the text's bytes, per line. The tool streams
# its lines from the mapped file and keeps no list: the list's own figure is the row
# taken in process below.
LINES=$("$TOOL" break "$BOOK" 60 | wc -l)
EMPTY=$(mktemp)
JSON=$(mktemp)
trap 'rm -f "$EMPTY" "$JSON"' EXIT
RSSBOOK=$(rss "$TOOL" break "$BOOK" 60)
RSSEMPTY=$(rss "$TOOL" break "$EMPTY" 60)
TEXTBYTES=$("$TOOL" break "$BOOK" 60 | tr -d '\n' | wc -c)

# The list's own account of its memory beyond the line bytes (offsets and spare room).
VELMORA_BOOK=$BOOK "$BUILD/bench/velmora_bench" --benchmark_filter='BM_ReflowBook' \
    --benchmark_repetitions=3 --benchmark_out="$JSON" --benchmark_out_format=json >/dev/null 2>&1

python3 - "$JSON" "$SIZE" "$OURS" "$THEIRS" "$LINES" "$RSSBOOK" "$RSSEMPTY" "$TEXTBYTES" \
    "$RUNS" <<'PY'
import json, sys
path, size, ours, theirs, lines, rssbook, rssempty, textbytes, runs = sys.argv[1:]
size, ours, theirs, lines = int(size), int(ours) / 1e3, int(theirs) / 1e3, int(lines)
rssbook, rssempty, textbytes = int(rssbook) * 1024, int(rssempty) * 1024, int(textbytes)
bench = [b for b in json.load(open(path))["benchmarks"] if b.get("run_type") == "iteration"]
overhead = bench[0]["overhead_per_line"] if bench else float("nan")
inproc = sorted(b["real_time"] for b in bench)
ratio = ours / theirs
rssline = (rssbook - rssempty - textbytes) / lines

def row(what, value, target, ok):
    print(f"  {what:<60} {value:>10} target {target:<10} {'ok' if ok else 'MISSED'}")

print(f"reflow: {size / 1e6:.1f} MB book at width 60, {lines} lines, median of {runs} runs")
row("velmora-text break FILE 60 > /dev/null", f"{ours:.1f} ms", "-", True)
row("fold -b -s -w 60 FILE > /dev/null", f"{theirs:.1f} ms", "-", True)
row("time ratio velmora-text / fold", f"{ratio:.3f}", "<= 0.333", ratio <= 1 / 3)
if inproc:
    row("read + break in process (median of 3)", f"{inproc[len(inproc) // 2]:.1f} ms", "-", True)
row("list overhead per line (offsets + spare room)", f"{overhead:.2f} B", "<= 16 B",
    overhead <= 16)
row("peak RSS beyond program and text, per line", f"{rssline:.2f} B", "<= 16 B", rssline <= 16)
PY
