# sway.sh - a headless sway of the benchmarks' own (pixman renderer, W x H), sourced after
# xvfb.sh once bench_xvfb has made the work folder; as the user velmora-bench when run as
# root, since sway refuses root. VELMORA_SWAY_SIZE (WxH, default W x H) and VELMORA_SWAY_SCALE
# (default 1) set its output's mode and scale.

# bench_sway NAME: starts sway from the folder $work/NAME (wdir); sets sway (its pid) and
# WL_SOCKET, and makes the EXIT trap end the viewer in wlapp, sway and the work folder.
bench_sway() {
    wdir="$work/$1"
    mkdir -p "$wdir"
    chmod 755 "$work" "$wdir"
    as_user=()
    if [[ $(id -u) -eq 0 ]]; then
        local user=velmora-bench
        id "$user" >/dev/null 2>&1 || useradd -m "$user"
        as_user=(runuser -u "$user" --)
        chown "$user:" "$wdir"
    fi
    wl_run mkdir -m 700 "$wdir/runtime"
    printf 'output HEADLESS-1 resolution %s scale %s\nxwayland disable\n' \
        "${VELMORA_SWAY_SIZE:-${W}x$H}" "${VELMORA_SWAY_SCALE:-1}" >"$wdir/sway.cfg"
    chmod 644 "$wdir/sway.cfg"
    sway=$(WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
        wl_start "$wdir" sway.log sway -c "$wdir/sway.cfg")
    WL_SOCKET=""
    for _ in $(seq 150); do
        WL_SOCKET=$(cd "$wdir/runtime" && ls | grep -x 'wayland-[0-9]*' | head -n 1) || true
        [[ -n $WL_SOCKET ]] && break
        sleep 0.1
    done
    [[ -n $WL_SOCKET ]] || { echo "sway did not start" >&2; cat "$wdir/sway.log" >&2; exit 1; }
    trap wl_stop EXIT
}
# wl_run COMMAND...: as the benchmark's user, in the Wayland session's environment.
wl_run() {
    "${as_user[@]}" env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$wdir/runtime" \
        ${WL_SOCKET:+WAYLAND_DISPLAY=$WL_SOCKET} "$@"
}
# wl_start DIR LOG COMMAND...: starts COMMAND in the background from DIR as that user;
# prints its pid (the process itself, not runuser's).
wl_start() {
    local dir=$1 log=$2
    shift 2
    rm -f "$wdir/pid"
    wl_run bash -c 'cd "$1" && echo $$ >"$2/pid" && shift 2 && exec "$@"' _ "$dir" "$wdir" \
        "$@" >"$wdir/$log" 2>&1 &
    for _ in $(seq 100); do [[ -s $wdir/pid ]] && break; sleep 0.05; done
    cat "$wdir/pid"
}
wl_stop() {
    [[ -z ${wlapp:-} ]] || kill "$wlapp" 2>/dev/null || true
    [[ -z ${sway:-} ]] || kill "$sway" 2>/dev/null || true
    bench_cleanup
}
