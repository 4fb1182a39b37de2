#!/usr/bin/env bash
# The compositor goes away under a viewer on Wayland (sway killed): the viewer ends with
# an error, but stores the open book's place first, and only that.
#
# sway refuses to run as root: as root this runs sway, the viewer and wtype as the user
# velmora-e2e (made with useradd when missing).
. "$(dirname "$0")/../e2e/lib.sh"

exe=${1:?path of the velmora executable}
[ -x "$exe" ] || e2e_fail "no executable at $exe"
for tool in sway swaymsg wtype; do
    command -v "$tool" >/dev/null || e2e_fail "$tool is missing (scripts/setup.sh installs it)"
done
plugin=$(ls /usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so 2>/dev/null | head -n 1)
[ -n "$plugin" ] || e2e_fail "Qt's wayland platform is missing (qt6-wayland)"

E2E_DIR=$(mktemp -d "${TMPDIR:-/tmp}/velmora-wayland.XXXXXX")
chmod 755 "$E2E_DIR"
WL_PIDS=()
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
trap wl_cleanup EXIT
trap 'exit 130' INT TERM

as_user=()
if [ "$(id -u)" -eq 0 ]; then
    user=velmora-e2e
    e2e_make_user "$user"
    as_user=(runuser -u "$user" --)
    chown "$user:" "$E2E_DIR"
fi
wl_run() {
    "${as_user[@]}" env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$E2E_DIR/runtime" \
        ${WL_SOCKET:+WAYLAND_DISPLAY=$WL_SOCKET} ${WL_SWAYSOCK:+SWAYSOCK=$WL_SWAYSOCK} "$@"
}
# wl_start LOG COMMAND...: COMMAND in the background in the scenario's folder, as the
# scenario's user; keeps its process id.
wl_start() {
    local log=$1
    shift
    wl_run bash -c 'cd "$1" && echo $$ >"$1/pid" && shift 2 && exec "$@"' _ \
        "$E2E_DIR" "$log" "$@" >"$E2E_DIR/$log" 2>&1 &
    e2e_poll 5 test -s "$E2E_DIR/pid" || e2e_fail "could not start $1"
    WL_PIDS+=("$(cat "$E2E_DIR/pid")")
    rm -f "$E2E_DIR/pid"
}

wl_run mkdir -m 700 "$E2E_DIR/runtime"
cp "$exe" "$E2E_DIR/velmora"
[ "${#as_user[@]}" -eq 0 ] || chown "$user:" "$E2E_DIR/velmora"
e2e_text_lines "$E2E_DIR/book.txt" 3000
chmod 644 "$E2E_DIR/book.txt"
# F5 writes an existing velmora.sav only.
head -c 260 /dev/zero >"$E2E_DIR/velmora.sav"
[ "${#as_user[@]}" -eq 0 ] || chown "$user:" "$E2E_DIR/velmora.sav"
printf 'output HEADLESS-1 resolution 1280x800\nxwayland disable\n' >"$E2E_DIR/sway.cfg"
chmod 644 "$E2E_DIR/sway.cfg"
e2e_share_suppressions "$E2E_DIR"

WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
    wl_start sway.log sway -c "$E2E_DIR/sway.cfg"
sway_pid=${WL_PIDS[-1]}
wl_socket_up() {
    WL_SOCKET=$(cd "$E2E_DIR/runtime" && ls | grep -x 'wayland-[0-9]*' | head -n 1)
    WL_SWAYSOCK=$(ls "$E2E_DIR"/runtime/sway-ipc.*.sock 2>/dev/null | head -n 1)
    [ -n "$WL_SOCKET" ] && [ -n "$WL_SWAYSOCK" ]
}
e2e_poll 15 wl_socket_up || e2e_fail "sway did not start"
e2e_log "sway on $WL_SOCKET"

wl_start app.log env QT_QPA_PLATFORM=wayland ./velmora "$E2E_DIR/book.txt"
app_pid=${WL_PIDS[-1]}
wl_fullscreen() {
    wl_run swaymsg -t get_tree >"$E2E_DIR/tree" 2>&1 &&
        grep -q '"fullscreen_mode": 1' "$E2E_DIR/tree"
}
e2e_poll 15 wl_fullscreen || e2e_fail "no full-screen window: $(cat "$E2E_DIR/tree")"

# Three pages on, told by F5's velmora.sav (the keyboard comes half a second into the call).
wl_run wtype -s 500 -k Next -s 100 -k Next -s 100 -k Next -s 100 -k F5 -s 1000 ||
    e2e_fail "wtype pressed no keys"
saved() { [ -s "$E2E_DIR/velmora.sav" ] && [ "$(e2e_le32 "$E2E_DIR/velmora.sav" 0)" -gt 0 ]; }
e2e_poll 5 saved || e2e_fail "Page Down and F5 saved no line"
line=$(e2e_le32 "$E2E_DIR/velmora.sav" 0)
e2e_log "read on to line $line"
head -c 260 /dev/zero >"$E2E_DIR/velmora.sav"
cp "$E2E_DIR/velmora.sav" "$E2E_DIR/sav.before"
[ ! -e "$E2E_DIR/velmora.places" ] || e2e_fail "velmora.places written before the end"

kill -KILL "$sway_pid"
e2e_poll 10 e2e_not_running "$app_pid" || e2e_fail "the viewer still runs 10 s after sway died"
grep -q 'Wayland connection' "$E2E_DIR/app.log" ||
    e2e_fail "the viewer did not say that the connection broke"
[ -s "$E2E_DIR/velmora.places" ] || e2e_fail "no velmora.places after sway died"
cmp -s "$E2E_DIR/velmora.sav" "$E2E_DIR/sav.before" || e2e_fail "velmora.sav was written"
[ ! -e "$E2E_DIR/velmora.cfg" ] || e2e_fail "velmora.cfg was written"
# size hash offset time percent path: the book, past its first pages.
entry=$(awk -v p="$(realpath "$E2E_DIR/book.txt")" '$NF == p' "$E2E_DIR/velmora.places")
[ -n "$entry" ] || e2e_fail "book.txt is not kept: $(cat "$E2E_DIR/velmora.places")"
[ "$(awk '{ print $3 }' <<<"$entry")" -gt 0 ] || e2e_fail "book.txt is kept at its top: $entry"
e2e_log "the place was kept: $entry"
