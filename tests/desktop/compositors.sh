# compositors.sh - the desktops' compositors for the Wayland scenarios, headless, as a user
# other than root: mutter (GNOME's), kwin (KDE's), weston and sway, each on a session bus
# of its own, with a way to type keys into it. Sourced after ../e2e/lib.sh.
#
#   wlc_have NAME        whether NAME's compositor is installed (prints what is missing)
#   wlc_setup            the scenario's folder ($WLC_DIR) and user; cleanup at exit
#   wlc_start NAME       starts it; then WAYLAND_DISPLAY and DBUS_SESSION_BUS_ADDRESS are
#                        in $WLC_SOCKET and $WLC_BUS
#   wlc_run COMMAND...   runs COMMAND as the scenario's user in the session's environment
#   wlc_spawn LOG CMD... starts CMD in the background that way, output into LOG, keeps its pid
#   wlc_keys [-d MS] KEY...  presses X keysym names (space, Return, F5, KP_Add) MS apart
#
# Keys: mutter through its RemoteDesktop session (tools/mutterkeys.py), kwin through its
# fake input (velmora_kwinkeys, its path in $WLC_KWINKEYS), weston on its X11
# backend inside an Xvfb of its own, whose window xdotool types into (its headless backend
# has no seat), sway through wtype (a keyboard of its own for each call, held a while).
# kwin runs with its screenshots allowed to all (tools/kwinshot.py takes them).

WLC_NAME=""
WLC_SOCKET=""
WLC_BUS=""
WLC_PIDS=()
WLC_XDISPLAY=""
WLC_W=1280
WLC_H=800
wlc_tools=$(cd "$(dirname "${BASH_SOURCE[0]}")/tools" && pwd)

wlc_have() {
    local need=()
    case $1 in
        mutter) need=(mutter dbus-run-session /usr/bin/python3) ;;
        kwin) need=(kwin_wayland dbus-run-session /usr/bin/python3 convert) ;;
        weston) need=(weston Xvfb xdotool import dbus-run-session) ;;
        sway) need=(sway wtype grim dbus-run-session) ;;
        *) e2e_fail "no compositor $1" ;;
    esac
    local t missing=()
    for t in "${need[@]}"; do command -v "$t" >/dev/null || missing+=("$t"); done
    if [ "$1" = mutter ] || [ "$1" = kwin ]; then
        /usr/bin/python3 -c 'from gi.repository import Gio' 2>/dev/null || missing+=("python3-gi")
    fi
    [ "${#missing[@]}" -eq 0 ] || { echo "${missing[*]}"; return 1; }
}

wlc_cleanup() {
    local rc=$? i pid
    set +e
    for ((i = ${#WLC_PIDS[@]} - 1; i >= 0; i--)); do
        pkill -TERM -P "${WLC_PIDS[$i]}" 2>/dev/null
        kill "${WLC_PIDS[$i]}" 2>/dev/null
    done
    for pid in "${WLC_PIDS[@]}"; do
        e2e_poll 5 e2e_not_running "$pid" || kill -9 "$pid" 2>/dev/null
    done
    if [ "$rc" -ne 0 ]; then
        for f in app.log compositor.log; do
            [ -s "$WLC_DIR/$f" ] && { e2e_log "$f:"; tail -30 "$WLC_DIR/$f" | sed 's/^/    /' >&2; }
        done
    fi
    if [ "${E2E_KEEP:-0}" = 1 ]; then e2e_log "kept $WLC_DIR"; else rm -rf "$WLC_DIR"; fi
    exit "$rc"
}

wlc_setup() {
    WLC_DIR=$(mktemp -d "${TMPDIR:-/tmp}/velmora-desktop.XXXXXX")
    chmod 755 "$WLC_DIR"
    trap wlc_cleanup EXIT
    trap 'exit 130' INT TERM
    wlc_as=()
    if [ "$(id -u)" -eq 0 ]; then
        e2e_make_user velmora-e2e
        wlc_as=(runuser -u velmora-e2e --)
        chown velmora-e2e: "$WLC_DIR"
    fi
    wlc_run mkdir -m 700 "$WLC_DIR/runtime"
}

wlc_run() {
    "${wlc_as[@]}" env -u WAYLAND_DISPLAY -u DISPLAY XDG_RUNTIME_DIR="$WLC_DIR/runtime" \
        ${WLC_SOCKET:+WAYLAND_DISPLAY=$WLC_SOCKET} \
        ${WLC_BUS:+DBUS_SESSION_BUS_ADDRESS=$WLC_BUS} ${WLC_XDISPLAY:+DISPLAY=$WLC_XDISPLAY} "$@"
}

wlc_spawn() {
    local log=$1
    shift
    rm -f "$WLC_DIR/pid"
    wlc_run bash -c 'cd "$1" && echo $$ >"$1/pid" && shift && exec "$@"' _ "$WLC_DIR" "$@" \
        >"$WLC_DIR/$log" 2>&1 &
    e2e_poll 5 test -s "$WLC_DIR/pid" || e2e_fail "could not start $1"
    WLC_PIDS+=("$(cat "$WLC_DIR/pid")")
}

wlc_socket_up() {
    # sway names its socket itself.
    [ "$WLC_NAME" != sway ] ||
        WLC_SOCKET=$(cd "$WLC_DIR/runtime" && ls | grep -x 'wayland-[0-9]*' | head -n 1)
    [ -n "$WLC_SOCKET" ] && [ -S "$WLC_DIR/runtime/$WLC_SOCKET" ] && [ -s "$WLC_DIR/bus" ]
}

wlc_start() {
    WLC_NAME=$1
    local run=()
    # Copied by this shell: the scenario's user may not read the build folder.
    case $1 in
        mutter) cp "$wlc_tools/mutterkeys.py" "$WLC_DIR/" ;;
        kwin) cp "${WLC_KWINKEYS:?the path of velmora_kwinkeys}" "$WLC_DIR/kwinkeys" ;;
    esac
    case $1 in
        mutter)
            WLC_SOCKET=wayland-0
            run=(mutter --headless --wayland --no-x11 --virtual-monitor "${WLC_W}x$WLC_H") ;;
        kwin)
            # The packaged binary carries a file capability that a container may refuse: a
            # copy runs without it.
            cp "$(command -v kwin_wayland)" "$WLC_DIR/kwin_wayland"
            chmod 755 "$WLC_DIR/kwin_wayland"
            WLC_SOCKET=wayland-kwin
            run=(env KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1
                "$WLC_DIR/kwin_wayland" --virtual
                --width "$WLC_W" --height "$WLC_H" --socket "$WLC_SOCKET") ;;
        weston)
            : >"$WLC_DIR/display"
            chmod 666 "$WLC_DIR/display"
            wlc_spawn xvfb.log bash -c 'exec Xvfb -displayfd 3 -screen 0 1400x900x24 -nolisten tcp 3>"$1"' _ "$WLC_DIR/display"
            e2e_poll 10 test -s "$WLC_DIR/display" || e2e_fail "Xvfb did not start"
            WLC_XDISPLAY=":$(cat "$WLC_DIR/display")"
            WLC_SOCKET=wayland-weston
            # Its X11 output has no clock of a display: a repaint, the frame finished 10 ms
            # later on a timer, the next repaint 9.7 ms after that. Its GL renderer (llvmpipe
            # here) puts 3-15 ms of rendering that wanders with the machine's load into
            # that cycle; pixman's repaint of a frame takes well under one.
            run=(weston --backend=x11-backend.so --use-pixman --width="$WLC_W" --height="$WLC_H"
                --socket="$WLC_SOCKET" --idle-time=0) ;;
        sway)
            printf 'output HEADLESS-1 resolution %dx%d\nxwayland disable\n' "$WLC_W" "$WLC_H" \
                >"$WLC_DIR/sway.cfg"
            chmod 644 "$WLC_DIR/sway.cfg"
            run=(env WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman
                sway -c "$WLC_DIR/sway.cfg") ;;
    esac
    # A session bus of its own: the compositor's services (mutter's RemoteDesktop) and the
    # viewer's calls stay there.
    wlc_spawn compositor.log dbus-run-session -- bash -c \
        'echo "$DBUS_SESSION_BUS_ADDRESS" >"$1/bus" && shift && exec "$@"' _ "$WLC_DIR" "${run[@]}"
    e2e_poll 20 wlc_socket_up || e2e_fail "$1 did not start"
    WLC_BUS=$(cat "$WLC_DIR/bus")
    if [ "$1" = weston ]; then
        wlc_weston_window() {
            WLC_XWINDOW=$(wlc_run xdotool search --class weston 2>/dev/null | head -n 1)
            [ -n "$WLC_XWINDOW" ]
        }
        e2e_poll 10 wlc_weston_window || e2e_fail "no window of weston's on $WLC_XDISPLAY"
    fi
    e2e_log "$1 on $WLC_SOCKET"
}

wlc_keys() {
    local delay=100
    if [ "${1:-}" = -d ]; then
        delay=$2
        shift 2
    fi
    case $WLC_NAME in
        mutter) wlc_run /usr/bin/python3 "$WLC_DIR/mutterkeys.py" -d "$delay" "$@" ;;
        kwin) wlc_run "$WLC_DIR/kwinkeys" -d "$delay" "$@" ;;
        weston)
            wlc_run xdotool windowfocus --sync "$WLC_XWINDOW" 2>/dev/null || true
            wlc_run xdotool key --delay "$delay" "$@" ;;
        sway)
            local k args=(-s 500)
            for k in "$@"; do args+=(-k "$k" -s "$delay"); done
            wlc_run wtype "${args[@]}" -s 300 ;;
    esac || e2e_fail "keys $* did not reach $WLC_NAME"
}
