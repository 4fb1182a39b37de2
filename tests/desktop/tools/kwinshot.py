#!/usr/bin/python3
# kwinshot.py OUT.bgra: the active output of a running kwin through its ScreenShot2 D-Bus
# interface (the session bus's), written as raw BGRA rows; prints "WIDTH HEIGHT".
import os
import sys

from gi.repository import Gio, GLib

bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
rfd, wfd = os.pipe()
fds = Gio.UnixFDList.new()
fds.append(wfd)
os.close(wfd)
reply, _ = bus.call_with_unix_fd_list_sync(
    "org.kde.KWin", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2",
    "CaptureActiveScreen",
    GLib.Variant("(a{sv}h)", ({"native-resolution": GLib.Variant("b", True)}, 0)),
    GLib.VariantType("(a{sv})"), Gio.DBusCallFlags.NONE, 10000, fds, None)
info = reply.unpack()[0]
w, h, stride = info["width"], info["height"], info["stride"]
# The list keeps a copy of the write end open: read the image's size, not to the end.
data = b""
with os.fdopen(rfd, "rb") as f:
    while len(data) < stride * h and (chunk := f.read(stride * h - len(data))):
        data += chunk
# QImage's 32-bit formats: B, G, R, A bytes a pixel on a little-endian machine.
with open(sys.argv[1], "wb") as out:
    for y in range(h):
        out.write(data[y * stride:y * stride + 4 * w])
print(w, h)
