#!/usr/bin/env bash
# bench_view.sh - what the reading guide and the mirror cost: the CPU time of the viewer and
# of the X server on a 1920 x 1080 Xvfb while the text scrolls at speed 145, plain and with
# each of them (velmora.ini), the cases taking turns for several rounds so that a slow
# moment of the machine falls on all of them.
#
#   bench/bench_view.sh        (builds a Release tree in build-bench/ when missing)
#
# VELMORA_BENCH_BUILD overrides the build folder; VELMORA_VIEW_SECONDS the length of each
# measure (default 20); VELMORA_VIEW_ROUNDS the rounds (default 3).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${VELMORA_BENCH_BUILD:-$ROOT/build-bench}
SECONDS_EACH=${VELMORA_VIEW_SECONDS:-20}
ROUNDS=${VELMORA_VIEW_ROUNDS:-3}
W=1920
H=1080

. "$ROOT/bench/xvfb.sh"
bench_need bench_view Xvfb xdotool xdpyinfo python3
bench_viewer
bench_xvfb view

# used PID...: the nanoseconds every thread of the processes has run so far.
used() {
    python3 - "$@" <<'PY'
import glob, sys
total = 0
for pid in sys.argv[1:]:
    for f in glob.glob(f"/proc/{pid}/task/*/schedstat"):
        try:
            total += int(open(f).read().split()[0])
        except (OSError, ValueError, IndexError):
            pass
print(total)
PY
}

# run INI: the viewer with velmora.ini INI scrolling at speed 145; prints the CPU in % of one
# core of the viewer and of the X server over SECONDS_EACH.
run() {
    local a0 x0 a1 x1
    bench_start "$1"
    xdotool key space
    sleep 2
    a0=$(used "$app")
    x0=$(used "$xvfb")
    sleep "$SECONDS_EACH"
    a1=$(used "$app")
    x1=$(used "$xvfb")
    kill "$app" 2>/dev/null
    wait "$app" 2>/dev/null || true
    app=""
    python3 -c "import sys; a0,a1,x0,x1,s=map(float,sys.argv[1:]); \
print(f'{(a1-a0)/1e9/s*100:.3f} {(x1-x0)/1e9/s*100:.3f}')" "$a0" "$a1" "$x0" "$x1" "$SECONDS_EACH"
}

cases=(plain guide horizontal both guideboth)
declare -A ini=([plain]="" [guide]="guide=2,third,50\n" [horizontal]="mirror=horizontal\n"
    [both]="mirror=both\n" [guideboth]="guide=2,third,50\nmirror=both\n")
declare -A results
for r in $(seq "$ROUNDS"); do
    for c in "${cases[@]}"; do
        results[$c]+="$(run "${ini[$c]}");"
    done
done

echo "view: CPU in % of one core over ${SECONDS_EACH} s, ${W} x ${H}, speed 145, ${ROUNDS}" \
    "rounds (viewer + X server each); $(git -C "$ROOT" rev-parse --short HEAD)"
python3 - "${results[plain]}" "${results[guide]}" "${results[horizontal]}" \
    "${results[both]}" "${results[guideboth]}" <<'PY'
import statistics, sys
names = ["plain", "guide=2,third,50", "mirror=horizontal", "mirror=both", "guide + both"]
runs = [[tuple(map(float, r.split())) for r in a.split(";") if r] for a in sys.argv[1:]]
plain = [v + x for v, x in runs[0]]
# The machine's pace drifts from round to round: each case is set against the plain run of
# its own round, and the median of those differences is its cost.
print(f"  {'case':<20} {'rounds (view+X)':<36} {'median':>8} {'- plain':>8}  target")
for name, rs in zip(names, runs):
    totals = [v + x for v, x in rs]
    med = statistics.median(totals)
    extra = statistics.median(t - p for t, p in zip(totals, plain))
    each = " ".join(f"{v:.2f}+{x:.2f}" for v, x in rs)
    ok = "" if name == "plain" else ("ok" if extra <= 0.5 else "MISSED")
    print(f"  {name:<20} {each:<36} {med:>8.3f} {extra:>+8.3f}  {'<= +0.5 % ' + ok if ok else ''}")
PY
