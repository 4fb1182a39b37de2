# swaylib.sh - a headless sway for the Wayland scenarios, sourced after ../e2e/lib.sh.
#
# sway refuses to run as root: as root, sway and everything started in its session run as
# the user velmora-e2e (made with useradd when missing); run by any other user, as that
# user. Everything lives in E2E_DIR, removed at the end (kept with E2E_KEEP=1).

# wl_setup EXE TOOL...: checks that EXE and the TOOLs are there and Qt's Wayland platform
# too, makes the scenario's folder with its runtime folder, and copies EXE into it as
# ./velmora (this shell copies it and hands it over: the user may not read the build folder,
# a clone in a mktemp -d folder).
wl_setup() {
    local exe=$1 tool plugin
    shift
    [ -x "$exe" ] || e2e_fail "no executable at $exe"
    for tool in sway swaymsg "$@"; do
        command -v "$tool" >/dev/null || e2e_fail "$tool is missing (scripts/setup.sh installs it)"
    done
    plugin=$(ls /usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so 2>/dev/null | head -n 1)
    [ -n "$plugin" ] || e2e_fail "Qt's wayland platform is missing (qt6-wayland)"

    E2E_DIR=$(mktemp -d "${TMPDIR:-/tmp}/velmora-wayland.XXXXXX")
    chmod 755 "$E2E_DIR"
    WL_PIDS=()
    trap wl_cleanup EXIT
    trap 'exit 130' INT TERM
    as_user=()
    if [ "$(id -u)" -eq 0 ]; then
        user=velmora-e2e
        e2e_make_user "$user"
        as_user=(runuser -u "$user" --)
        chown "$user:" "$E2E_DIR"
    fi
    wl_run mkdir -m 700 "$E2E_DIR/runtime"
    cp "$exe" "$E2E_DIR/velmora"
    wl_give "$E2E_DIR/velmora"
}

# Ends what was started, the viewer first and the compositor last; shows the logs of a
# failed scenario.
wl_cleanup() {
    local rc=$? pid i
    set +e
    for ((i = ${#WL_PIDS[@]} - 1; i >= 0; i--)); do
        kill "${WL_PIDS[$i]}" 2>/dev/null
    done
    for pid in "${WL_PIDS[@]}"; do
        e2e_poll 5 e2e_not_running "$pid" || kill -9 "$pid" 2>/dev/null
    done
    if [ "$rc" -ne 0 ]; then
        for f in app.log sway.log; do
            [ -s "$E2E_DIR/$f" ] && { e2e_log "$f:"; sed 's/^/    /' "$E2E_DIR/$f" | tail -40 >&2; }
        done
    fi
    if [ "${E2E_KEEP:-0}" = 1 ]; then
        e2e_log "kept $E2E_DIR"
    else
        rm -rf "$E2E_DIR"
    fi
    exit "$rc"
}

# wl_give FILE...: the files made by this shell become the scenario's user's.
wl_give() {
    [ "${#as_user[@]}" -eq 0 ] || chown "$user:" "$@"
}

# Runs COMMAND... as the scenario's user with the Wayland session's environment.
wl_run() {
    "${as_user[@]}" env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$E2E_DIR/runtime" \
        ${WL_SOCKET:+WAYLAND_DISPLAY=$WL_SOCKET} ${WL_SWAYSOCK:+SWAYSOCK=$WL_SWAYSOCK} "$@"
}

# wl_start LOG COMMAND...: COMMAND in the background in the scenario's folder, as the
# scenario's user, output into LOG; keeps its process id.
wl_start() {
    local log=$1
    shift
    wl_run bash -c 'cd "$1" && echo $$ >"$1/pid" && shift 2 && exec "$@"' _ \
        "$E2E_DIR" "$log" "$@" >"$E2E_DIR/$log" 2>&1 &
    e2e_poll 5 test -s "$E2E_DIR/pid" || e2e_fail "could not start $1"
    WL_PIDS+=("$(cat "$E2E_DIR/pid")")
    rm -f "$E2E_DIR/pid"
}

wl_socket_up() {
    WL_SOCKET=$(cd "$E2E_DIR/runtime" && ls | grep -x 'wayland-[0-9]*' | head -n 1)
    WL_SWAYSOCK=$(ls "$E2E_DIR"/runtime/sway-ipc.*.sock 2>/dev/null | head -n 1)
    [ -n "$WL_SOCKET" ] && [ -n "$WL_SWAYSOCK" ]
}

# wl_start_sway WIDTH HEIGHT: sway on its headless backend with one output of that size and
# no Xwayland, until its sockets are there; WL_SWAY_PID is its process.
wl_start_sway() {
    printf 'output HEADLESS-1 resolution %dx%d\nxwayland disable\n' "$1" "$2" >"$E2E_DIR/sway.cfg"
    chmod 644 "$E2E_DIR/sway.cfg"
    # Sanitizer builds read their suppression files as that user too.
    e2e_share_suppressions "$E2E_DIR"
    WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
        wl_start sway.log sway -c "$E2E_DIR/sway.cfg"
    WL_SWAY_PID=${WL_PIDS[-1]}
    e2e_poll 15 wl_socket_up || e2e_fail "sway did not start"
    e2e_log "sway on $WL_SOCKET"
}

# Whether sway shows a window in the full-screen state (its tree in E2E_DIR/tree).
wl_fullscreen() {
    wl_run swaymsg -t get_tree >"$E2E_DIR/tree" 2>&1 &&
        grep -q '"fullscreen_mode": 1' "$E2E_DIR/tree"
}
