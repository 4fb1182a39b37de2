#!/usr/bin/env bash
# bench_reflow_utf8.sh - the breaking by UTF-8 character (charset 253) of a 50 MB Cyrillic
# UTF-8 book at width 60 against the single-byte breaking of the same bytes: velmora-text
# break --utf8 against velmora-text break (both to /dev/null, median of 5 runs each, taken
# in turns), the breaking alone in process (both interleaved), and the memory the line list
# needs per line beyond the text itself.
#
#   bench/bench_reflow_utf8.sh       (builds a Release tree in build-bench/ when missing)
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

BOOK=$BUILD/book50-cyrillic-utf8.txt
if [[ ! -s $BOOK ]]; then
    python3 "$ROOT/bench/genbook.py" "$BOOK" 50 --cyrillic
fi
TOOL=$BUILD/velmora-text
SIZE=$(stat -c %s "$BOOK")

. "$ROOT/bench/timing.sh"

# Warm the page cache and the program, then take the runs in turns.
cat "$BOOK" >/dev/null
"$TOOL" break --utf8 "$BOOK" 60 >/dev/null
"$TOOL" break "$BOOK" 60 >/dev/null
chars=()
bytes=()
for ((k = 0; k < RUNS; k++)); do
    chars+=("$(usec "$TOOL" break --utf8 "$BOOK" 60)")
    bytes+=("$(usec "$TOOL" break "$BOOK" 60)")
done
CHARS=$(median "${chars[@]}")
BYTES=$(median "${bytes[@]}")

# Memory, as bench_reflow.sh takes it: the largest resident size while breaking, less that
# of a run on an empty file and less the text's bytes, per line.
LINES=$("$TOOL" break --utf8 "$BOOK" 60 | wc -l)
EMPTY=$(mktemp)
JSON=$(mktemp)
trap 'rm -f "$EMPTY" "$JSON"' EXIT
RSSBOOK=$(rss "$TOOL" break --utf8 "$BOOK" 60)
RSSEMPTY=$(rss "$TOOL" break --utf8 "$EMPTY" 60)
TEXTBYTES=$("$TOOL" break --utf8 "$BOOK" 60 | tr -d '\n' | wc -c)

# The breaking alone from memory, both ways interleaved, and the list's own account of its
# memory beyond the line bytes.
VELMORA_UTF8_BOOK=$BOOK "$BUILD/bench/velmora_bench" \
    --benchmark_filter='BM_BreakUtf8Book' --benchmark_repetitions=$((2 * RUNS + 1)) \
    --benchmark_enable_random_interleaving=true \
    --benchmark_out="$JSON" --benchmark_out_format=json >/dev/null 2>&1

python3 - "$JSON" "$SIZE" "$CHARS" "$BYTES" "$LINES" "$RSSBOOK" "$RSSEMPTY" "$TEXTBYTES" \
    "$RUNS" <<'PY'
import json, sys
path, size, chars, byts, lines, rssbook, rssempty, textbytes, runs = sys.argv[1:]
size, chars, byts, lines = int(size), int(chars) / 1e3, int(byts) / 1e3, int(lines)
rssbook, rssempty, textbytes = int(rssbook) * 1024, int(rssempty) * 1024, int(textbytes)
bench = [b for b in json.load(open(path))["benchmarks"] if b.get("run_type") == "iteration"]

def median(name):
    times = sorted(b["real_time"] for b in bench if b["run_name"] == name)
    return times[len(times) // 2] if times else float("nan")

inchars = median("BM_BreakUtf8Book/60")
inbytes = median("BM_BreakUtf8BookAsBytes/60")
overhead = next((b["overhead_per_line"] for b in bench
                 if b["run_name"] == "BM_BreakUtf8Book/60"), float("nan"))
rssline = (rssbook - rssempty - textbytes) / lines

def row(what, value, target, ok):
    print(f"  {what:<60} {value:>10} target {target:<10} {'ok' if ok else 'MISSED'}")

print(f"UTF-8 reflow: {size / 1e6:.1f} MB Cyrillic book at width 60, {lines} lines, "
      f"median of {runs} runs")
row("velmora-text break --utf8 FILE 60 > /dev/null", f"{chars:.1f} ms", "-", True)
row("velmora-text break FILE 60 > /dev/null (same bytes)", f"{byts:.1f} ms", "-", True)
row("time ratio UTF-8 / single-byte", f"{chars / byts:.3f}", "<= 1.5", chars / byts <= 1.5)
row("break in process, UTF-8 (median)", f"{inchars:.1f} ms", "-", True)
row("break in process, single-byte, same bytes (median)", f"{inbytes:.1f} ms", "-", True)
row("time ratio in process UTF-8 / single-byte", f"{inchars / inbytes:.3f}", "<= 1.5",
    inchars / inbytes <= 1.5)
row("list overhead per line (offsets + spare room)", f"{overhead:.2f} B", "<= 16 B",
    overhead <= 16)
row("peak RSS beyond program and text, per line", f"{rssline:.2f} B", "<= 16 B", rssline <= 16)
PY
