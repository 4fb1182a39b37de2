# buslib.sh - a private session bus for the desktop scenarios, sourced after e2e/lib.sh.

# bus_start PATH: a dbus-daemon listening at the socket PATH, with the rules of a session
# bus but no service that it would start by itself (a desktop portal installed on the
# machine stays out); DBUS_SESSION_BUS_ADDRESS names it, BUS_PID is its process.
bus_start() {
    command -v dbus-daemon >/dev/null ||
        e2e_fail "dbus-daemon is missing (scripts/setup.sh installs it)"
    cat >"$1.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
    dbus-daemon --config-file="$1.conf" --nofork --nopidfile >"$1.log" 2>&1 &
    BUS_PID=$!
    e2e_poll 10 test -S "$1" || e2e_fail "dbus-daemon did not start: $(cat "$1.log")"
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$1"
}
