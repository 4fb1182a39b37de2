#!/usr/bin/python3
"""A screenshot of headless mutter's monitor through its ScreenCast service: one frame of a
monitor's screen cast, taken from PipeWire by GStreamer's pipewiresrc.

    muttershot.py FILE

Writes the frame's pixels to FILE as BGRx bytes and prints "WIDTH HEIGHT". Needs a PipeWire
daemon with a session manager on the session (the cast's stream is linked by it).
"""
import subprocess
import sys

from gi.repository import Gio, GLib


def main():
    out = sys.argv[1]
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    name = "org.gnome.Mutter.ScreenCast"

    def call(path, iface, method, params, reply=None):
        return bus.call_sync(name, path, iface, method, params,
                             GLib.VariantType(reply) if reply else None,
                             Gio.DBusCallFlags.NONE, 5000, None).unpack()

    session = call("/org/gnome/Mutter/ScreenCast", name, "CreateSession",
                   GLib.Variant("(a{sv})", ({},)))[0]
    # The primary monitor (an empty connector), its pointer left out.
    stream = call(session, name + ".Session", "RecordMonitor",
                  GLib.Variant("(sa{sv})", ("", {"cursor-mode": GLib.Variant("u", 0)})))[0]
    loop = GLib.MainLoop()
    node = []

    def added(_conn, _sender, _path, _iface, _signal, params):
        node.append(params.unpack()[0])
        loop.quit()

    bus.signal_subscribe(name, name + ".Stream", "PipeWireStreamAdded", stream, None,
                         Gio.DBusSignalFlags.NONE, added)
    call(session, name + ".Session", "Start", None)
    GLib.timeout_add(5000, loop.quit)
    loop.run()
    if not node:
        call(session, name + ".Session", "Stop", None)
        raise SystemExit("muttershot.py: the screen cast gave no PipeWire stream")
    try:
        caps = subprocess.run(
            ["gst-launch-1.0", "-v", "pipewiresrc", f"path={node[0]}", "num-buffers=1",
             "always-copy=true", "!", "video/x-raw,format=BGRx", "!", "filesink",
             f"location={out}"],
            capture_output=True, text=True, timeout=20)
    finally:
        call(session, name + ".Session", "Stop", None)
    if caps.returncode != 0:
        raise SystemExit(f"muttershot.py: gst-launch-1.0 failed: {caps.stderr.strip()}")
    size = None
    for line in caps.stdout.splitlines():
        if "caps = video/x-raw" in line and "width=(int)" in line:
            width = line.split("width=(int)")[1].split(",")[0]
            height = line.split("height=(int)")[1].split(",")[0]
            size = (width, height)
    if not size:
        raise SystemExit("muttershot.py: no frame size in gst-launch-1.0's caps")
    print(*size)


if __name__ == "__main__":
    main()
