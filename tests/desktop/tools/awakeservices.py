#!/usr/bin/python3
"""Stand-ins for the desktop services that keep the screen awake, on the session bus.

    awakeservices.py [--slow] LOG SERVICE...   SERVICE: portal, gnome or screensaver

Each service takes its well-known name and writes every call it gets to LOG, one line
each, "ready" once all names are taken; with --slow each Inhibit is answered 2 s after it
came (its line written when it came):
    portal Inhibit HANDLE FLAGS WINDOW        org.freedesktop.portal.Inhibit.Inhibit
    portal Close HANDLE                       org.freedesktop.portal.Request.Close
    gnome Inhibit COOKIE FLAGS APP            org.gnome.SessionManager.Inhibit
    gnome Uninhibit COOKIE
    screensaver Inhibit COOKIE APP            org.freedesktop.ScreenSaver.Inhibit
    screensaver UnInhibit COOKIE
"""
import sys

PORTAL_XML = """<node>
 <interface name="org.freedesktop.portal.Inhibit">
  <method name="Inhibit">
   <arg type="s" name="window" direction="in"/><arg type="u" name="flags" direction="in"/>
   <arg type="a{sv}" name="options" direction="in"/><arg type="o" name="handle" direction="out"/>
  </method>
 </interface>
</node>"""
REQUEST_XML = """<node>
 <interface name="org.freedesktop.portal.Request"><method name="Close"/></interface>
</node>"""
GNOME_XML = """<node>
 <interface name="org.gnome.SessionManager">
  <method name="Inhibit">
   <arg type="s" name="app_id" direction="in"/><arg type="u" name="toplevel_xid" direction="in"/>
   <arg type="s" name="reason" direction="in"/><arg type="u" name="flags" direction="in"/>
   <arg type="u" name="cookie" direction="out"/>
  </method>
  <method name="Uninhibit"><arg type="u" name="cookie" direction="in"/></method>
 </interface>
</node>"""
SAVER_XML = """<node>
 <interface name="org.freedesktop.ScreenSaver">
  <method name="Inhibit">
   <arg type="s" name="application" direction="in"/><arg type="s" name="reason" direction="in"/>
   <arg type="u" name="cookie" direction="out"/>
  </method>
  <method name="UnInhibit"><arg type="u" name="cookie" direction="in"/></method>
 </interface>
</node>"""


def serve(log, services, slow):
    from gi.repository import Gio, GLib

    def answer(inv, value):
        if not slow:
            inv.return_value(value)
            return
        def late():
            inv.return_value(value)
            return False
        GLib.timeout_add(2000, late)

    def write(line):
        with open(log, "a") as f:
            f.write(line + "\n")

    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    cookies = iter(range(41, 1 << 31))
    requests = {}

    def interface(xml):
        return Gio.DBusNodeInfo.new_for_xml(xml).interfaces[0]

    def request_call(conn, sender, path, iface, method, params, inv):
        write(f"portal Close {path}")
        conn.unregister_object(requests.pop(path))
        inv.return_value(None)

    def portal_call(conn, sender, path, iface, method, params, inv):
        window, flags, options = params.unpack()
        token = options.get("handle_token", f"t{next(cookies)}")
        handle = "/org/freedesktop/portal/desktop/request/%s/%s" % (
            sender[1:].replace(".", "_"), token)
        requests[handle] = conn.register_object(handle, interface(REQUEST_XML),
                                                request_call, None, None)
        write(f"portal Inhibit {handle} {flags} {window or '-'}")
        answer(inv, GLib.Variant("(o)", (handle,)))

    def gnome_call(conn, sender, path, iface, method, params, inv):
        if method == "Inhibit":
            app, xid, reason, flags = params.unpack()
            cookie = next(cookies)
            write(f"gnome Inhibit {cookie} {flags} {app}")
            answer(inv, GLib.Variant("(u)", (cookie,)))
        else:
            write(f"gnome Uninhibit {params.unpack()[0]}")
            inv.return_value(None)

    def saver_call(conn, sender, path, iface, method, params, inv):
        if method == "Inhibit":
            app, reason = params.unpack()
            cookie = next(cookies)
            write(f"screensaver Inhibit {cookie} {app}")
            answer(inv, GLib.Variant("(u)", (cookie,)))
        else:
            write(f"screensaver UnInhibit {params.unpack()[0]}")
            inv.return_value(None)

    table = {
        "portal": ("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                   PORTAL_XML, portal_call),
        "gnome": ("org.gnome.SessionManager", "/org/gnome/SessionManager", GNOME_XML,
                  gnome_call),
        "screensaver": ("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                        SAVER_XML, saver_call),
    }
    for service in services:
        name, path, xml, call = table[service]
        bus.register_object(path, interface(xml), call, None, None)
        reply = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                              "org.freedesktop.DBus", "RequestName",
                              GLib.Variant("(su)", (name, 4)), GLib.VariantType("(u)"),
                              Gio.DBusCallFlags.NONE, -1, None)
        if reply.unpack()[0] != 1:
            sys.exit(f"awakeservices: {name} is taken")
    write("ready")
    GLib.MainLoop().run()


def main():
    args = sys.argv[1:]
    slow = args[:1] == ["--slow"]
    if slow:
        args = args[1:]
    if len(args) >= 2 and all(s in ("portal", "gnome", "screensaver") for s in args[1:]):
        serve(args[0], args[1:], slow)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
