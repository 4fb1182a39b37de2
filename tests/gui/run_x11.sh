#!/usr/bin/env bash
# run_x11.sh GUI_TESTS - runs the window tests that need a real X server (*OnX11*) on an
# Xvfb of their own, with Qt's X11 platform; VELMORA_X11_SCREEN is its size (640x480).
set -euo pipefail
tests=$1
command -v Xvfb >/dev/null || { echo "run_x11: Xvfb is missing (scripts/setup.sh installs it)" >&2; exit 1; }
work=$(mktemp -d)
xvfb=""
cleanup() {
    [[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
# The server picks a free display and writes its number.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 "${VELMORA_X11_SCREEN:-640x480}x24" -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
exec 3>&-
for _ in $(seq 100); do
    [[ -s $work/display ]] && break
    sleep 0.1
done
[[ -s $work/display ]] || { echo "run_x11: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
mkdir -m 700 "$work/runtime"
# Every one of them runs: a skip (no X11 platform) or none found fails.
status=0
XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb "$tests" --gtest_filter='*OnX11*' \
    2>&1 | tee "$work/out" || status=$?
[[ $status -eq 0 ]] || exit "$status"
if grep -q '^\[  SKIPPED \]' "$work/out"; then
    echo "run_x11: tests were skipped instead of run on the X server" >&2
    exit 1
fi
ran=$(sed -n 's/^\[==========\] \([0-9]*\) tests\? from .* ran\..*/\1/p' "$work/out")
[[ ${ran:-0} -gt 0 ]] || { echo "run_x11: no test ran" >&2; exit 1; }
echo "run_x11: $ran tests ran on $DISPLAY"
