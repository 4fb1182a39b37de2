#!/usr/bin/env bash
# Two viewers of one folder, each reading a book of its own, stopped at the same moment
# (the session ending): velmora.places keeps both books at their places.
. "$(dirname "$0")/keyslib.sh"
e2e_init "$1"
e2e_text_lines "$E2E_DIR/a.txt" 3000
e2e_text_lines "$E2E_DIR/b.txt" 2500
head -c 260 /dev/zero >"$E2E_APP/velmora.sav"

# The first viewer reads on by two pages; F5 tells that it has.
e2e_start "$E2E_DIR/a.txt"
e2e_wait_shot 15 first e2e_text_shown >/dev/null || e2e_fail "the first text is not shown"
e2e_key Next Next F5
moved() { ! keys_saved_is 0; }
e2e_poll 5 moved || e2e_fail "the first viewer saved no line"
first_pid=$E2E_APP_PID
first_wid=$E2E_WID
trap 'rc=$?; set +e; kill "$first_pid" 2>/dev/null; (exit $rc); e2e_cleanup' EXIT

# The second one, on top of it, by one page.
keys_reset_sav
(
    cd "$E2E_DIR"
    exec env QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$E2E_DIR/runtime" "$E2E_EXE" "$E2E_DIR/b.txt" \
        >"$E2E_DIR/second.log" 2>&1
) &
E2E_APP_PID=$!
second_window() {
    E2E_WID=$(xdotool search --onlyvisible --pid "$E2E_APP_PID" 2>/dev/null | head -n 1)
    [ -n "$E2E_WID" ] && [ "$E2E_WID" != "$first_wid" ]
}
e2e_poll 20 second_window || e2e_fail "no window of the second viewer appeared"
timeout 5 xdotool windowfocus --sync "$E2E_WID" || e2e_log "focus not confirmed"
second_shown() { e2e_text_shown "$1" && [ "$(e2e_count_not "$1" 0 0 1024 768 0 0 0 48)" -gt 0 ]; }
e2e_wait_shot 15 second second_shown >/dev/null || e2e_fail "the second text is not shown"
saved_b() { moved && grep -q 'b\.txt' "$E2E_APP/velmora.sav"; }
for try in 1 2 3 4 5; do
    e2e_key Next F5
    e2e_poll 3 saved_b && break
    keys_reset_sav
done
saved_b || e2e_fail "the second viewer saved no line"

kill -TERM "$first_pid" "$E2E_APP_PID"
e2e_poll 10 e2e_not_running "$first_pid" || e2e_fail "the first viewer still runs"
e2e_wait_exit 10 || e2e_fail "the second viewer still runs"

places="$E2E_APP/velmora.places"
[ -s "$places" ] || e2e_fail "no velmora.places"
e2e_log "velmora.places:"; sed 's/^/    /' "$places" >&2
for name in a.txt b.txt; do
    # size hash offset time percent path
    line=$(awk -v p="$(realpath "$E2E_DIR/$name")" '$NF == p' "$places")
    [ -n "$line" ] || e2e_fail "velmora.places lost $name"
    [ "$(awk '{ print $3 }' <<<"$line")" -gt 0 ] || e2e_fail "$name is kept at its top: $line"
done
[ "$(wc -l <"$places")" -eq 2 ] || e2e_fail "velmora.places holds other lines"
e2e_log "both books kept"
