# xvfb.sh - sourced by the benchmark scripts that run the real viewer: a work folder and a
# W x H Xvfb of their own (DISPLAY set to it), both ended with the viewer when the script
# exits. The script keeps the viewer's pid in app, and sets ROOT and BUILD before.

# bench_viewer: builds the viewer in BUILD (a Release tree made there when missing) and the
# 50 MB book beside it, once.
bench_viewer() {
    if [[ ! -f $BUILD/CMakeCache.txt ]]; then
        cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    fi
    cmake --build "$BUILD" -j4 --target velmora >/dev/null
    if [[ ! -s $BUILD/book50.txt ]]; then
        python3 "$ROOT/bench/genbook.py" "$BUILD/book50.txt" 50
    fi
}

# bench_start INI [NAME=VALUE...]: the viewer copied into a folder of its own (in dir) with
# velmora.ini INI (printf's %b escapes), started there on the 50 MB book with the variables
# given; its pid in app, its window given the pointer and the keyboard; then a few seconds
# for the book to be read and broken.
bench_start() {
    local wid
    dir="$work/run-$RANDOM"
    mkdir -p "$dir/runtime"
    chmod 700 "$dir/runtime"
    cp "$BUILD/velmora" "$dir/velmora"
    printf '%b' "$1" >"$dir/velmora.ini"
    shift
    (cd "$dir" && exec env QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$dir/runtime" "$@" \
        ./velmora "$BUILD/book50.txt" >"$dir/app.log" 2>&1) &
    app=$!
    wid=$(timeout 30 xdotool search --sync --limit 1 --onlyvisible --name '^0$' 2>/dev/null)
    xdotool mousemove $((W / 2)) $((H / 2))
    timeout 5 xdotool windowfocus --sync "$wid" 2>/dev/null || true
    sleep 5
}

# bench_need NAME TOOL...: ends the script NAME with a message when a tool is missing.
bench_need() {
    local name=$1 tool
    shift
    for tool in "$@"; do
        command -v "$tool" >/dev/null || { echo "$name: $tool is missing" >&2; exit 1; }
    done
}

# bench_xvfb NAME [OPTION...]: makes the work folder velmora-NAME.* (in work) and starts the
# X server, with the options given (such as -fakescreenfps 144).
bench_xvfb() {
    work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-$1.XXXXXX")
    shift
    xvfb=""
    app=""
    trap bench_cleanup EXIT
    bench_server "$@"
}

# bench_server [OPTION...]: starts another X server (DISPLAY and xvfb set to it); the one
# before must have been ended (bench_stopserver).
bench_server() {
    : >"$work/display"
    Xvfb -displayfd 3 -screen 0 "${W}x${H}x24" -nolisten tcp -noreset "$@" 3>"$work/display" \
        >"$work/xvfb.log" 2>&1 &
    xvfb=$!
    for _ in $(seq 100); do
        grep -q '^[0-9][0-9]*$' "$work/display" 2>/dev/null && break
        sleep 0.1
    done
    export DISPLAY=":$(head -n 1 "$work/display")"
    for _ in $(seq 100); do
        xdpyinfo >/dev/null 2>&1 && break
        sleep 0.1
    done
}

bench_stopserver() {
    if [[ -n $xvfb ]]; then kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null || true; fi
    xvfb=""
}

bench_cleanup() {
    set +e
    if [[ -n $app ]]; then kill "$app" 2>/dev/null; wait "$app" 2>/dev/null; fi
    if [[ -n $xvfb ]]; then kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; fi
    rm -rf "$work"
}
