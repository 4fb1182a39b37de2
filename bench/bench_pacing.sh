#!/usr/bin/env bash
# bench_pacing.sh - the frames on the display's clock: the real viewer on a 1920 x 1080
# Xvfb that refreshes 60 and 144 times a second (-fakescreenfps), scrolling a book at speeds
# 189, 195 and 200 (16, 10 and 5 ms a pixel) for 10 s each with VELMORA_FRAMELOG set; the
# log's steps from refresh to refresh against floor(R/P) and ceil(R/P) (tests/e2e/
# framesteps.py). Beside each case, the 20 ms paint timer of the older builds, modelled: a
# picture every 20 ms, each refresh showing the last one made. Then the on-screen rates at
# speeds 145, 200 and 5 (60, 5 and 200 ms a pixel) at 60 Hz, from the log's times. Then the
# same speeds natively on Wayland, under a headless sway (bench/sway.sh) whose output
# refreshes about 60 times a second: the frames on the compositor's frame callbacks.
# Every case runs with SMOOTH MOTION off (whole pixels) and on; the steadiness column is
# the share of refreshes more than 1/8 px away from one straight line through the log's
# (UST, SHOWN), target <= 1 % with smooth motion.
#
#   bench/bench_pacing.sh           (builds a Release tree in build-bench/ when missing)
#
# VELMORA_BENCH_BUILD overrides the build folder; VELMORA_PACING_SECONDS the length of each
# run (default 10); VELMORA_PACING_FPS the refresh rates (default "60 144");
# VELMORA_PACING_SPEEDS the speeds (default "189 195 200", and the rates' cases at 60 Hz);
# VELMORA_PACING_WAYLAND=0 leaves Wayland out (sway and wtype are needed for it);
# VELMORA_PACING_SMOOTH the settings of smooth motion to run (default "off on");
# VELMORA_SWAY_SCALE and VELMORA_SWAY_SIZE the sway output's scale and size (bench/sway.sh).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${VELMORA_BENCH_BUILD:-$ROOT/build-bench}
RUN=${VELMORA_PACING_SECONDS:-10}
read -r -a rates <<<"${VELMORA_PACING_FPS:-60 144}"
read -r -a smooths <<<"${VELMORA_PACING_SMOOTH:-off on}"
W=1920
H=1080

. "$ROOT/bench/xvfb.sh"
WAYLAND=${VELMORA_PACING_WAYLAND:-1}
bench_need bench_pacing Xvfb xdotool xdpyinfo python3
[[ $WAYLAND == 0 ]] || bench_need bench_pacing sway wtype
bench_viewer

# run FPS SPEED SMOOTH: the viewer scrolling at SPEED for RUN seconds, smooth motion SMOOTH
# (on or off); prints framesteps' fields.
run() {
    local speed=$2 dir wid
    dir="$work/run-$1-$speed-$3"
    mkdir -p "$dir/runtime"
    chmod 700 "$dir/runtime"
    cp "$BUILD/velmora" "$dir/velmora"
    echo "smooth=$3" >"$dir/velmora.ini"
    (cd "$dir" && exec env QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$dir/runtime" \
        VELMORA_FRAMELOG="$dir/frames.log" ./velmora "$work/book.txt" >"$dir/app.log" 2>&1) &
    app=$!
    wid=$(timeout 30 xdotool search --sync --limit 1 --onlyvisible --name '^0$' 2>/dev/null)
    xdotool mousemove $((W / 2)) $((H / 2))
    timeout 5 xdotool windowfocus --sync "$wid" 2>/dev/null || true
    sleep 2 # the book is read and broken
    if ((speed > 145)); then
        xdotool key --delay 5 --repeat $((speed - 145)) KP_Add
    elif ((speed < 145)); then
        xdotool key --delay 5 --repeat $((145 - speed)) KP_Subtract
    fi
    xdotool key space
    sleep "$RUN"
    xdotool key space
    sleep 1 # the log's thread writes a few times a second
    kill "$app" 2>/dev/null
    wait "$app" 2>/dev/null || true
    app=""
    [[ -z ${VELMORA_PACING_KEEP:-} ]] || cp "$dir/frames.log" "$VELMORA_PACING_KEEP-$1-$speed-$3.log"
    python3 "$ROOT/tests/e2e/framesteps.py" "$dir/frames.log" $((205 - speed))
}

# model FPS PERIOD_MS: the 20 ms paint timer on that display, over RUN seconds and a few
# phases of the three clocks: the percentage of refreshes whose step is not floor or ceil.
model() {
    python3 - "$1" "$2" "$RUN" <<'PY'
import math, sys
fps, p, secs = float(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3])
r = 1000 / fps
lo, hi = math.floor(r / p), math.ceil(r / p)
bad = total = 0
for k in range(16):
    ps, pp = (k * 0.37) % p, (k * 1.13) % 20  # phases of the scroll and paint timers
    shown = prev = None
    for m in range(1, int(secs * 1000 / r)):
        u = m * r
        paint = math.floor((u - pp) / 20) * 20 + pp  # the last picture made by u
        pixels = math.floor((paint - ps) / p)
        if prev is not None:
            total += 1
            bad += (pixels - prev) not in (lo, hi)
        prev = pixels
print(f"{bad / total * 100:.1f}")
PY
}

bench_xvfb pacing -fakescreenfps 60
bench_stopserver
python3 "$ROOT/bench/genbook.py" "$work/book.txt" 4

declare -A out
for fps in "${rates[@]}"; do
    bench_server -fakescreenfps "$fps"
    read -r -a speeds <<<"${VELMORA_PACING_SPEEDS:-189 195 200}"
    [[ $fps == 60 && -z ${VELMORA_PACING_SPEEDS:-} ]] && speeds+=(145 5)
    for speed in "${speeds[@]}"; do
        for sm in "${smooths[@]}"; do
            out[$fps-$speed-$sm]=$(run "$fps" "$speed" "$sm")
        done
    done
    bench_stopserver
done

# run_wl SPEED SMOOTH: the same on the Wayland session (the viewer as its user); prints
# framesteps' fields.
run_wl() {
    local speed=$1 dir keys=()
    dir="$wdir/run-$speed-$2"
    wl_run mkdir "$dir"
    wl_run cp "$BUILD/velmora" "$dir/velmora"
    wl_run bash -c "echo smooth=$2 >'$dir/velmora.ini'"
    wlapp=$(wl_start "$dir" app.log env QT_QPA_PLATFORM=wayland \
        VELMORA_FRAMELOG="$dir/frames.log" ./velmora "$work/book.txt")
    sleep 3 # the window is shown, the book read and broken
    for _ in $(seq $((speed - 145))); do keys+=(-k KP_Add -s 5); done
    for _ in $(seq $((145 - speed))); do keys+=(-k KP_Subtract -s 5); done
    # Each wtype call is a keyboard of its own, which the window gets once it has begun.
    wl_run wtype -s 500 "${keys[@]}" -k space -s 100
    sleep "$RUN"
    wl_run wtype -s 500 -k space -s 100
    sleep 1
    kill "$wlapp" 2>/dev/null
    for _ in $(seq 50); do kill -0 "$wlapp" 2>/dev/null || break; sleep 0.1; done
    wlapp=""
    [[ -z ${VELMORA_PACING_KEEP:-} ]] || cp "$dir/frames.log" "$VELMORA_PACING_KEEP-wl-$speed-$2.log"
    python3 "$ROOT/tests/e2e/framesteps.py" "$dir/frames.log" $((205 - speed))
}

if [[ $WAYLAND != 0 ]]; then
    . "$ROOT/bench/sway.sh"
    bench_sway wayland
    chmod 644 "$work/book.txt"
    for speed in ${VELMORA_PACING_SPEEDS:-189 195 200}; do
        for sm in "${smooths[@]}"; do
            out[wl-$speed-$sm]=$(run_wl "$speed" "$sm")
        done
    done
fi

field() { tr ' ' '\n' <<<"$1" | sed -n "s/^$2=//p"; }

echo "pacing: frames on the display's clock, ${W} x ${H} Xvfb, ${RUN} s a case;" \
    "steps outside floor/ceil(R/P), target <= 1 % and no refresh missing;" \
    "unsteady: refreshes > 1/8 px off the line of (UST, SHOWN), target <= 1 % when smooth"
printf '  %-13s %-14s %-6s %9s %7s %6s %7s %9s %13s %10s %8s  %s\n' rate "speed (ms/px)" \
    smooth refreshes steps bad missing "bad %" "20 ms timer %" "unsteady %" "worst px" ""
cases=()
for fps in "${rates[@]}"; do cases+=("$fps"); done
[[ $WAYLAND == 0 ]] || cases+=(wl)
for fps in "${cases[@]}"; do
    for speed in ${VELMORA_PACING_SPEEDS:-189 195 200}; do
        for sm in "${smooths[@]}"; do
            o=${out[$fps-$speed-$sm]:-}
            [[ -n $o ]] || continue
            p=$((205 - speed))
            bad=$(field "$o" badpct)
            missing=$(field "$o" missing)
            steady=$(field "$o" steady)
            # Whole-pixel frames are judged by their steps, smooth ones by their steadiness too.
            ok=$(python3 -c "import sys; b, m, s, sm = float(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3]), sys.argv[4]; print('ok' if b <= 1 and m == 0 and (sm != 'on' or 100 - s <= 1) else 'MISSED')" \
                "$bad" "$missing" "$steady" "$sm" 2>/dev/null || echo MISSED)
            # sway's headless output: its refresh from the log (UST over MSC).
            hz=$fps
            [[ $fps != wl ]] || hz=$(python3 -c "print(round(1e6 / float('$(field "$o" period_us)'), 2))")
            label="$fps Hz"
            [[ $fps != wl ]] || label="sway $hz Hz"
            printf '  %-13s %-14s %-6s %9s %7s %6s %7s %9s %13s %10s %8s  %s\n' "$label" \
                "$speed ($p)" "$sm" "$(field "$o" refreshes)" "$(field "$o" lo)/$(field "$o" hi)" \
                "$(field "$o" bad)" "$missing" "$bad" "$(model "$hz" "$p")" \
                "$(awk -v s="$steady" 'BEGIN { printf "%.2f", 100 - s }')" "$(field "$o" worst)" "$ok"
        done
    done
done
echo "pacing: on-screen rates at 60 Hz (the log's times over its pixels), target within 0.5 %"
for speed in 145 200 5; do
    o=${out[60-$speed-${smooths[-1]}]:-}
    [[ -n $o ]] || continue
    rate=$(field "$o" msperpx)
    python3 - "$speed" "$rate" <<'PY'
import sys
speed, rate = int(sys.argv[1]), float(sys.argv[2])
want = 205 - speed
dev = (rate - want) / want * 100
print(f"  speed {speed:<4} {rate:9.4f} ms/px (want {want})  {dev:+.3f} %  "
      f"{'ok' if abs(dev) <= 0.5 else 'MISSED'}")
PY
done
