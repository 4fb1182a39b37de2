#!/usr/bin/env bash
# test_awake_services.sh EXE STANDIN [--slow] SERVICE...: the screen is kept awake through
# the first of the desktop portal, GNOME's session manager and the screen saver that the
# session bus offers. Stand-ins of SERVICE... (portal, gnome, screensaver; STANDIN is
# velmora_awakeservices) on a private bus record their calls: the first of them sees one
# Inhibit (for idling) on Space and its release on the next Space, the others see nothing,
# and the viewer reports no error for the services that are not there. --slow: the Inhibit
# is answered 2 s late and the second Space comes before the answer; the release follows
# the answer.
. "$(dirname "$0")/../e2e/lib.sh"
. "$(dirname "$0")/buslib.sh"
exe=${1:?path of the velmora executable}
standin=${2:?path of the velmora_awakeservices stand-ins}
shift 2
slow=()
[ "${1:-}" != --slow ] || { slow=(--slow); shift; }
[ "$#" -ge 1 ] || e2e_fail "no service named"
e2e_init "$exe"
e2e_text_lines "$E2E_DIR/book.txt" 3000

bus_start "$E2E_DIR/bus"
log="$E2E_DIR/calls.log"
"$standin" "${slow[@]}" "$log" "$@" >"$E2E_DIR/standin.log" 2>&1 &
STANDIN_PID=$!
trap 'rc=$?; kill $STANDIN_PID $BUS_PID 2>/dev/null; e2e_cleanup $rc' EXIT
ready() { grep -qx ready "$log" 2>/dev/null; }
e2e_poll 10 ready || e2e_fail "the stand-ins did not start: $(cat "$E2E_DIR/standin.log")"

e2e_start "$E2E_DIR/book.txt"
e2e_wait_shot 15 start e2e_text_shown >/dev/null || e2e_fail "the text is not shown"
first=$1
calls() { grep -c "$1" "$log" || true; }
[ "$(calls ' Inhibit ')" -eq 0 ] || e2e_fail "inhibited while paused: $(cat "$log")"

e2e_key space
inhibited() { [ "$(calls "^$first Inhibit ")" -ge 1 ]; }
e2e_poll 5 inhibited || e2e_fail "no Inhibit of $first after Space: $(cat "$log")"
read -r _ _ id flags who <<<"$(grep "^$first Inhibit " "$log")"
case $first in
    portal)
        # Idling (8), the handle's last element the token asked for.
        [ "$flags" = 8 ] || e2e_fail "portal flags $flags, not 8 (idle)"
        [[ $who == x11:* ]] || e2e_fail "portal window '$who', not the X11 window"
        [[ $id == /org/freedesktop/portal/desktop/request/*/velmora* ]] ||
            e2e_fail "portal handle $id not of the token asked for"
        release="portal Close $id"
        ;;
    gnome)
        [ "$flags" = 8 ] && [ "$who" = velmora ] || e2e_fail "gnome Inhibit $flags $who"
        release="gnome Uninhibit $id"
        ;;
    screensaver)
        [ "$flags" = velmora ] || e2e_fail "screensaver Inhibit by $flags"
        release="screensaver UnInhibit $id"
        ;;
esac
if [ "${#slow[@]}" -eq 0 ]; then
    sleep 2
    [ "$(calls ' Inhibit ')" -eq 1 ] || e2e_fail "more than one Inhibit: $(cat "$log")"
    [ "$(grep -vc -e ready -e ' Inhibit ' "$log")" -eq 0 ] ||
        e2e_fail "released while scrolling: $(cat "$log")"
fi

e2e_key space
released() { grep -qxF "$release" "$log"; }
e2e_poll 5 released || e2e_fail "no '$release' after the pause: $(cat "$log")"
sleep 1
[ "$(grep -vc ready "$log")" -eq 2 ] || e2e_fail "calls after the pause: $(cat "$log")"
# The services not there are no error.
! grep -qi -e dbus -e inhibit -e 'org\.' "$E2E_DIR/app.log" ||
    e2e_fail "the viewer complained: $(cat "$E2E_DIR/app.log")"
e2e_log "offered $*${slow:+, answering late}: one Inhibit of $first ($id) on Space," \
    "its release on the next"
