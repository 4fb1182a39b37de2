#!/usr/bin/env bash
# bench_ticks.sh - the paint tick's composition and the timer service's periods.
#
#   bench/bench_ticks.sh             (builds a Release tree in build-bench/ when missing)
#
# VELMORA_BENCH_BUILD overrides the build folder. Prints the figures next to their targets.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${VELMORA_BENCH_BUILD:-$ROOT/build-bench}

if [[ ! -f $BUILD/CMakeCache.txt ]]; then
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_TESTS=OFF \
        >/dev/null
fi
cmake --build "$BUILD" -j4 --target velmora_bench >/dev/null

export QT_QPA_PLATFORM=offscreen
out="$(mktemp)"
trap 'rm -f "$out"' EXIT
"$BUILD/bench/velmora_bench" --benchmark_filter='BM_PaintTick|BM_TimerPeriods' \
    --benchmark_out="$out" --benchmark_out_format=json >/dev/null 2>&1

python3 - "$out" <<'PY'
import json, sys
runs = {b["name"].split("/")[0]: b for b in json.load(open(sys.argv[1]))["benchmarks"]}

def row(what, value, unit, target, ok):
    print(f"  {what:<52} {value:>9.3f} {unit:<3} target {target:<10} {'ok' if ok else 'MISSED'}")

print("ticks: paint tick at 1920 x 1080, 46 lines of 60 characters")
for name, label in (("BM_PaintTickScrolling", "scrolling"), ("BM_PaintTickAfterJump", "after a jump (no layout cached)"),
                    ("BM_PaintTickRepaint", "scrolling, with the window's repaint")):
    b = runs.get(name)
    if b:
        row(f"{label}: median per frame", b["median_ms"], "ms", "<= 3 ms", b["median_ms"] <= 3)
        row(f"{label}: p99 per frame", b["p99_ms"], "ms", "-", True)
print("ticks: real timer service, 60 ms and 20 ms timers together for 5 s")
for name, label in (("BM_TimerPeriods", "bare ticks"), ("BM_TimerPeriodsWithPaint", "paint tick's work on the 20 ms timer")):
    b = runs.get(name)
    if not b:
        continue
    print(f"  {label}:")
    for t in ("t60", "t20"):
        row(f"  {t[1:]} ms timer: mean period error ({int(b[t + '_ticks'])} ticks)",
            b[t + "_mean_err_pct"], "%", "<= 0.1 %", b[t + "_mean_err_pct"] <= 0.1)
        row(f"  {t[1:]} ms timer: p99 |interval - period|", b[t + "_p99_dev_ms"], "ms",
            "<= 2 ms", b[t + "_p99_dev_ms"] <= 2)
        row(f"  {t[1:]} ms timer: largest |interval - period|", b[t + "_max_dev_ms"], "ms", "-", True)
PY
