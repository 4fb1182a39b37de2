#!/usr/bin/env bash
# bench_remote.sh - what the remote control costs: the wake-ups a second and the CPU of the
# viewer, paused, without the remote, with it on and with a remote connected (on the
# loopback, Debian's python3-websocket); and the time from a command sent to the figures
# that answer it and to the first frame it brings (the frame log), over 100 commands.
#
#   bench/bench_remote.sh      (builds a Release tree in build-bench/ when missing)
#
# VELMORA_BENCH_BUILD overrides the build folder; VELMORA_REMOTE_SECONDS the length of each
# measure (default 20).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${VELMORA_BENCH_BUILD:-$ROOT/build-bench}
SECONDS_EACH=${VELMORA_REMOTE_SECONDS:-20}
W=1920
H=1080

. "$ROOT/bench/xvfb.sh"
bench_need bench_remote Xvfb xdotool xdpyinfo /usr/bin/python3
bench_viewer
bench_xvfb remote

# counts PID: "CPU-nanoseconds voluntary-switches" of all the threads of the process.
counts() {
    python3 - "$1" <<'PY'
import glob, sys
ns = switches = 0
for t in glob.glob(f"/proc/{sys.argv[1]}/task/*"):
    try:
        ns += int(open(t + "/schedstat").read().split()[0])
        for line in open(t + "/status"):
            if line.startswith("voluntary_ctxt_switches"):
                switches += int(line.split()[1])
    except (OSError, ValueError, IndexError):
        pass
print(ns, switches)
PY
}

# The remote's client: holds a socket for SECONDS, or sends "pause" N times and prints the
# median and the largest milliseconds until the figures said the change, and with a frame
# log until the first frame of the text moving (its refresh's UST, the monotonic clock).
client() {
    /usr/bin/python3 - "$@" <<'PY'
import json, statistics, sys, time, urllib.parse
import websocket
url = urllib.parse.urlsplit(sys.argv[1])
token = urllib.parse.parse_qs(url.query)["t"][0]
ws = websocket.create_connection(f"ws://127.0.0.1:{url.port}/socket?t={token}", timeout=5)
f = json.loads(ws.recv())
if sys.argv[2] == "hold":
    time.sleep(float(sys.argv[3]))
    sys.exit(0)
took, frames = [], []
log = sys.argv[4] if len(sys.argv) > 4 else ""
if log:
    # At speed 200 (5 ms a pixel) the first step follows at once: what is left is the way
    # from the socket to the screen.
    for _ in range(6):
        ws.send("faster10")
    time.sleep(0.5)
    ws.settimeout(0.2)
    try:
        while True:
            f = json.loads(ws.recv())
    except websocket.WebSocketTimeoutException:
        ws.settimeout(5)
for _ in range(int(sys.argv[3])):
    start = time.monotonic_ns() // 1000
    ws.send("pause")
    was = f["scrolling"]
    while f["scrolling"] == was:
        f = json.loads(ws.recv())
    took.append((time.monotonic_ns() // 1000 - start) / 1000)
    if log and f["scrolling"]:
        time.sleep(0.2)
        usts = [int(l.split()[0]) for l in open(log) if l.split()]
        later = [u for u in usts if u >= start]
        if later:
            frames.append((min(later) - start) / 1000)
    time.sleep(0.05)
out = f"{statistics.median(took):.2f} {max(took):.2f}"
if frames:
    out += f" {statistics.median(frames):.2f} {max(frames):.2f} {len(frames)}"
print(out)
PY
}

# run INI CASE: the viewer paused with velmora.ini INI; prints "cpu% wake-ups-a-second" for
# CASE (idle, connected) or the latencies (latency).
run() {
    local url c0 c1 holder
    if [[ $2 == latency ]]; then
        bench_start "$1" VELMORA_FRAMELOG="$work/frames.log"
    else
        bench_start "$1"
    fi
    url=$(sed -n 's/^velmora: remote //p' "$dir/app.log" | head -1)
    holder=""
    case $2 in
        connected)
            client "$url" hold $((SECONDS_EACH + 4)) &
            holder=$!
            sleep 2 ;;
        latency)
            client "$url" pause 100 "$work/frames.log"
            kill "$app"; wait "$app" 2>/dev/null || true; app=""
            return ;;
    esac
    read -r -a c0 <<<"$(counts "$app")"
    sleep "$SECONDS_EACH"
    read -r -a c1 <<<"$(counts "$app")"
    [[ -z $holder ]] || wait "$holder" 2>/dev/null || true
    kill "$app" 2>/dev/null
    wait "$app" 2>/dev/null || true
    app=""
    python3 -c "import sys; a,b,c,d,s=map(float,sys.argv[1:]); \
print(f'{(c-a)/1e9/s*100:.3f} {(d-b)/s:.2f}')" "${c0[0]}" "${c0[1]}" "${c1[0]}" "${c1[1]}" \
        "$SECONDS_EACH"
}

on='remote=on\nremotehost=127.0.0.1\n'
read -r offcpu offwk <<<"$(run "" idle)"
read -r oncpu onwk <<<"$(run "$on" idle)"
read -r concpu conwk <<<"$(run "$on" connected)"
read -r median worst fmedian fworst fcount <<<"$(run "$on" latency)"
echo "remote: the viewer paused, ${W} x ${H}, over ${SECONDS_EACH} s;" \
    "$(git -C "$ROOT" rev-parse --short HEAD)"
printf '  %-28s %9s %12s\n' case "CPU %" "wake-ups/s"
printf '  %-28s %9s %12s\n' "no remote" "$offcpu" "$offwk"
printf '  %-28s %9s %12s\n' "remote on, none connected" "$oncpu" "$onwk"
printf '  %-28s %9s %12s  (target < 3)\n' "one remote connected" "$concpu" "$conwk"
echo "  pause to the figures that say it, 100 times: median $median ms, largest $worst ms"
echo "  at speed 200, pause to the first frame of the text moving (frame log UST)," \
    "${fcount:-0} times:" \
    "median ${fmedian:-?} ms, largest ${fworst:-?} ms (target <= 50 ms)"
