#!/usr/bin/env bash
# The viewer natively on Wayland under a headless sway whose output has scale 2 (1280 x 800
# device pixels, 640 x 400 of the window's): the window's frames are made in device pixels,
# so the text is drawn at the output's resolution (rows of a screenshot differ from the row
# below them within a line, where pixels doubled would repeat each row), and while the text
# scrolls at speed 145 every refresh of the frame log lies within 1/8 pixel of one straight
# line (SHOWN over UST), with steps of 0 or 1 whole pixel.
#
# As test_wayland_sway.sh: sway, the viewer, grim and wtype run as the user velmora-e2e
# when run as root; each wtype call waits before its key.
. "$(dirname "$0")/../e2e/lib.sh"

exe=${1:?path of the velmora executable}
[ -x "$exe" ] || e2e_fail "no executable at $exe"
for tool in sway grim wtype convert; do
    command -v "$tool" >/dev/null || e2e_fail "$tool is missing (scripts/setup.sh installs it)"
done

dir=$(mktemp -d "${TMPDIR:-/tmp}/velmora-scale2.XXXXXX")
chmod 755 "$dir"
pids=()
# At the end: the viewer, then sway; their logs when the scenario failed.
finish() {
    local rc=$? i
    set +e
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[$i]}" 2>/dev/null; done
    for i in "${pids[@]}"; do e2e_poll 5 e2e_not_running "$i" || kill -9 "$i" 2>/dev/null; done
    if [ "$rc" -ne 0 ]; then tail -n 20 "$dir"/app.log "$dir"/sway.log >&2 2>/dev/null; fi
    rm -rf "$dir" && exit "$rc"
}
trap finish EXIT && trap 'exit 130' INT TERM

runas=()
if [ "$(id -u)" -eq 0 ]; then
    e2e_make_user velmora-e2e
    runas=(runuser -u velmora-e2e --)
    chown velmora-e2e: "$dir"
fi
session() {
    "${runas[@]}" env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$dir/runtime" \
        ${socket:+WAYLAND_DISPLAY=$socket} "$@"
}
# background LOG COMMAND...: COMMAND as the session's user from the folder; its pid kept.
background() {
    local log=$1
    shift
    session bash -c 'cd "$0" && echo $$ >pid && exec "$@"' "$dir" "$@" >"$dir/$log" 2>&1 &
    e2e_poll 5 test -s "$dir/pid" || e2e_fail "could not start $1"
    pids+=("$(cat "$dir/pid")")
    rm -f "$dir/pid"
}

session mkdir -m 700 "$dir/runtime"
cp "$exe" "$dir/velmora"
[ "${#runas[@]}" -eq 0 ] || chown velmora-e2e: "$dir/velmora"
awk 'BEGIN { for (i = 1; i <= 3000; i++) printf "Line %04d of the book, with words.\r\n", i }' \
    >"$dir/book.txt"
chmod 644 "$dir/book.txt"
printf 'output HEADLESS-1 resolution 1280x800 scale 2\nxwayland disable\n' >"$dir/sway.cfg"
chmod 644 "$dir/sway.cfg"
e2e_share_suppressions "$dir"

socket=""
WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
    background sway.log sway -c "$dir/sway.cfg"
found_socket() { socket=$(cd "$dir/runtime" && ls | grep -x 'wayland-[0-9]*' | head -n 1); }
e2e_poll 15 found_socket || e2e_fail "sway did not start"

background app.log env QT_QPA_PLATFORM=wayland VELMORA_FRAMELOG="$dir/frames.log" \
    ./velmora "$dir/book.txt"
# The text in the default purple at the top of the output, in device pixels.
shot() { session grim -g "0,0 300x60" "$dir/top.png"; }
drawn() { shot && [ "$(e2e_count "$dir/top.png" 0 0 600 120 128 0 128 40)" -ge 200 ]; }
e2e_poll 15 drawn || e2e_fail "no text at the top of the output"
size=$(identify -format '%wx%h' "$dir/top.png")
[ "$size" = 600x120 ] || e2e_fail "a 300 x 60 screenshot of $size device pixels, not 600x120"
# Rows 2k and 2k + 1 of the screenshot that differ: none when pixels are doubled.
apart=$(convert "$dir/top.png" -depth 8 rgb:- | python3 -c '
import sys
data = sys.stdin.buffer.read()
row = 600 * 3
rows = [data[y * row:(y + 1) * row] for y in range(120)]
print(sum(rows[2 * k] != rows[2 * k + 1] for k in range(60)))')
e2e_log "rows apart from the row below: $apart of 60"
[ "$apart" -ge 10 ] || e2e_fail "the text is pixels doubled, not drawn at the output's scale"

# Space: three seconds at speed 145 (60 ms a pixel) in the frame log.
session wtype -s 500 -k space -s 100
sleep 3
session wtype -s 500 -k space -s 100
sleep 1
read -r -a fields <<<"$(python3 "$(dirname "$0")/../e2e/framesteps.py" "$dir/frames.log" 60)"
declare -A log
for f in "${fields[@]}"; do log[${f%%=*}]=${f#*=}; done
e2e_log "frame log at speed 145, scale 2: ${fields[*]}"
[ "${log[refreshes]}" -ge 60 ] || e2e_fail "too few refreshes logged: ${log[refreshes]}"
[ "${log[lo]}" = 0 ] && [ "${log[hi]}" = 1 ] || e2e_fail "the log's period is not 60 Hz"
# At least 99 % within 1/8 pixel of the line, as on X11; whole-pixel frames give about 25 %.
# sway reports no presentation times: the log has each callback's refresh at its time on the
# line through the callbacks. bench/bench_pacing.sh gives the figure.
python3 -c "import sys; sys.exit(0 if float(sys.argv[1]) >= 99 else 1)" "${log[steady]}" ||
    e2e_fail "${log[steady]} % of the refreshes within 1/8 pixel of a steady motion"
e2e_log "ok"
