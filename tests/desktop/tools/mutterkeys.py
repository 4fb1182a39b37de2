#!/usr/bin/python3
"""Keys into mutter through its RemoteDesktop service on the session bus.

    mutterkeys.py [-d MS] [-s HOLD_MS] KEY...

Each KEY is an X keysym name (space, KP_Add, Return, F5) pressed and released, MS apart
(default 100). One remote-desktop session serves the whole call; its virtual keyboard
swallows the first key after it appears, so a Shift goes first. HOLD_MS keeps the session
(the keyboard) open after the last key.
"""
import sys
import time

from gi.repository import Gio, GLib

KEYSYMS = {
    "space": 0x20, "Return": 0xff0d, "Escape": 0xff1b, "Tab": 0xff09, "Shift_L": 0xffe1,
    "KP_Add": 0xffab, "KP_Subtract": 0xffad, "Up": 0xff52, "Down": 0xff54,
    "Page_Up": 0xff55, "Page_Down": 0xff56, "Home": 0xff50, "End": 0xff57,
    "plus": 0x2b, "minus": 0x2d,
}
KEYSYMS.update({f"F{n}": 0xffbe + n - 1 for n in range(1, 13)})


def keysym(name):
    if name in KEYSYMS:
        return KEYSYMS[name]
    if len(name) == 1:
        return ord(name)
    raise SystemExit(f"mutterkeys.py: unknown key {name}")


def main():
    args = sys.argv[1:]
    delay, hold = 100, 0
    while args and args[0] in ("-d", "-s"):
        value = int(args[1])
        if args[0] == "-d":
            delay = value
        else:
            hold = value
        args = args[2:]
    keys = [keysym(k) for k in args]
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    call = lambda path, iface, method, params: bus.call_sync(
        "org.gnome.Mutter.RemoteDesktop", path, iface, method, params, None,
        Gio.DBusCallFlags.NONE, 5000, None)
    session = call("/org/gnome/Mutter/RemoteDesktop", "org.gnome.Mutter.RemoteDesktop",
                   "CreateSession", None).unpack()[0]
    iface = "org.gnome.Mutter.RemoteDesktop.Session"
    call(session, iface, "Start", None)

    def press(sym):
        call(session, iface, "NotifyKeyboardKeysym", GLib.Variant("(ub)", (sym, True)))
        call(session, iface, "NotifyKeyboardKeysym", GLib.Variant("(ub)", (sym, False)))

    press(KEYSYMS["Shift_L"])
    time.sleep(0.3)
    for sym in keys:
        press(sym)
        time.sleep(delay / 1000)
    time.sleep(hold / 1000)
    call(session, iface, "Stop", None)


if __name__ == "__main__":
    main()
