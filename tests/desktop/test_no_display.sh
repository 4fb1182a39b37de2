#!/usr/bin/env bash
# Started where no display can be opened, the viewer says so in one line on standard error
# and ends with status 1: no abort, no core, nothing written. --help and --version answer
# without a display.
set -euo pipefail
exe=${1:?path of the velmora executable}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$exe" "$dir/velmora"
failed=0

# expect NAME LINE ENV...: runs the copy under env ENV... and checks status and output.
expect() {
    local name=$1 line=$2
    shift 2
    local rc=0
    (cd "$dir" && ulimit -c 0 &&
        exec env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@" ./velmora) \
        >"$dir/out" 2>"$dir/err" </dev/null || rc=$?
    local got
    got=$(cat "$dir/err")
    if [ "$rc" -ne 1 ] || [ "$got" != "$line" ] || [ -s "$dir/out" ]; then
        echo "FAIL $name: status $rc, standard error:"
        sed 's/^/    /' "$dir/err"
        [ -s "$dir/out" ] && { echo "  standard output:"; sed 's/^/    /' "$dir/out"; }
        failed=1
    else
        echo "ok   $name: $got"
    fi
}

expect "no display at all" \
    "velmora: cannot open a display (DISPLAY and WAYLAND_DISPLAY are not set)"
# Display 917 of this machine has no X server (nothing listens on its socket).
[ ! -e /tmp/.X11-unix/X917 ] || { echo "display :917 exists here"; exit 1; }
expect "an X display that is not there" \
    "velmora: cannot open a display (tried DISPLAY=:917)" DISPLAY=:917
expect "an X display named by the platform" \
    "velmora: cannot open a display (tried QT_QPA_PLATFORM=xcb)" QT_QPA_PLATFORM=xcb
mkdir -m 700 "$dir/runtime"
expect "a Wayland socket that is not there" \
    "velmora: cannot open a display (tried WAYLAND_DISPLAY=wayland-77)" \
    XDG_RUNTIME_DIR="$dir/runtime" WAYLAND_DISPLAY=wayland-77
expect "a Wayland socket without a runtime folder" \
    "velmora: cannot open a display (tried WAYLAND_DISPLAY=wayland-77, XDG_RUNTIME_DIR not set)" \
    -u XDG_RUNTIME_DIR WAYLAND_DISPLAY=wayland-77

# --help and --version, the one argument and no file of that name: the usage or the
# version on standard output, status 0, before any display is looked for.
# answer NAME FIRST-LINE ARG ENV...
answer() {
    local name=$1 first=$2 arg=$3
    shift 3
    local rc=0
    (cd "$dir" &&
        exec env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@" ./velmora "$arg") \
        >"$dir/out" 2>"$dir/err" </dev/null || rc=$?
    if [ "$rc" -ne 0 ] || [ "$(head -n 1 "$dir/out")" != "$first" ] || [ -s "$dir/err" ]; then
        echo "FAIL $name: status $rc, standard output:"
        sed 's/^/    /' "$dir/out"
        echo "  standard error:"
        sed 's/^/    /' "$dir/err"
        failed=1
    else
        echo "ok   $name: $(head -n 1 "$dir/out")"
    fi
}
answer "--help" "usage: velmora [FILE]" --help
grep -q -e '--version' "$dir/out" || { echo "FAIL the usage does not name --version"; failed=1; }
answer "--version" "velmora $(sed -n 's/^project(velmora VERSION \([0-9.]*\).*/\1/p' \
    "$(dirname "$0")/../../CMakeLists.txt")" --version
answer "--version with an X display that is not there" "$(cat "$dir/out")" --version DISPLAY=:917
# A file of that name, or more arguments: the name of a text, which needs a display.
# textname NAME ARGS...
textname() {
    local name=$1
    shift
    local rc=0
    (cd "$dir" && exec env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ./velmora "$@") \
        >"$dir/out" 2>"$dir/err" </dev/null || rc=$?
    local want="velmora: cannot open a display (DISPLAY and WAYLAND_DISPLAY are not set)"
    if [ "$rc" -ne 1 ] || [ -s "$dir/out" ] || [ "$(cat "$dir/err")" != "$want" ]; then
        echo "FAIL $name: status $rc, standard output: $(cat "$dir/out"), error: $(cat "$dir/err")"
        failed=1
    else
        echo "ok   $name: a text's name"
    fi
}
textname "--version and another argument" --version x
textname "--helpx" --helpx
touch "$dir/--help"
textname "--help beside a file of that name" --help
rm "$dir/--help"

# Qt's platforms without a display keep working: offscreen runs until it is stopped.
rc=0
(cd "$dir" && exec env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen \
    XDG_RUNTIME_DIR="$dir/runtime" timeout 3 ./velmora) >"$dir/out" 2>"$dir/err" || rc=$?
if [ "$rc" -eq 124 ]; then
    echo "ok   offscreen: still running when stopped"
else
    echo "FAIL offscreen: ended by itself with status $rc:"
    sed 's/^/    /' "$dir/err"
    failed=1
fi

leftovers=$(cd "$dir" && ls | grep -v -x -e velmora -e out -e err -e runtime || true)
[ -z "$leftovers" ] || { echo "FAIL files left behind: $leftovers"; failed=1; }
exit "$failed"
