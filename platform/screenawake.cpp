// screenawake.cpp - the screen saver and display sleep held off on the session bus, on
// Wayland and on X11.
#include "screenawake.h"

#include "idle-inhibit-unstable-v1-client-protocol.h"
#include "waylandglobal.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

#include <wayland-client.h>
#include <xcb/screensaver.h>
#include <xcb/xcb.h>

namespace velmora {

namespace {

const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");

QDBusMessage screensavercall(const QString &method)
{
    return QDBusMessage::createMethodCall(kService, kPath, kService, method);
}

/// Whether a session bus is named or stands at its usual place: without one, asking for
/// the bus would launch a bus of its own.
bool sessionbusthere()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo(runtime + QStringLiteral("/bus")).exists();
}

/// The session bus when it is there and has a screen saver on it.
bool busscreensaver()
{
    if (!sessionbusthere())
        return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    return bus.interface()->isServiceRegistered(kService).value();
}

} // namespace

/// The compositor's idle inhibit manager, bound on an event queue of our own so that Qt's
/// queue never sees our objects.
struct ScreenAwake::Wayland {
    wl_display *display = nullptr;
    wl_event_queue *queue = nullptr;
    zwp_idle_inhibit_manager_v1 *manager = nullptr;
    zwp_idle_inhibitor_v1 *inhibitor = nullptr;

    explicit Wayland(wl_display *d) : display(d)
    {
        queue = wl_display_create_queue(display);
        manager = static_cast<zwp_idle_inhibit_manager_v1 *>(
            bindglobal(display, &zwp_idle_inhibit_manager_v1_interface, 1, queue));
    }
    ~Wayland()
    {
        if (inhibitor)
            zwp_idle_inhibitor_v1_destroy(inhibitor);
        if (manager)
            zwp_idle_inhibit_manager_v1_destroy(manager);
        wl_display_flush(display);
        wl_event_queue_destroy(queue);
    }
    Wayland(const Wayland &) = delete;
    Wayland &operator=(const Wayland &) = delete;
};

ScreenAwake::ScreenAwake(QWidget *window) : window_(window) {}

ScreenAwake::~ScreenAwake()
{
    hold(false);
}

void ScreenAwake::hold(bool on)
{
    if (on == held_)
        return;
    held_ = on;
    holdbus(on);
    holdwayland(on);
    holdx11(on);
}

void ScreenAwake::holdbus(bool on)
{
    if (on) {
        if (asking_ || cookie_ != 0 || !busscreensaver())
            return;
        QDBusMessage call = screensavercall(QStringLiteral("Inhibit"));
        call << QStringLiteral("velmora") << QStringLiteral("The text is scrolling");
        // Asked without waiting: a slow bus never holds up a key.
        asking_ = true;
        auto *watcher =
            new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [this](QDBusPendingCallWatcher *w) {
                    w->deleteLater();
                    asking_ = false;
                    const QDBusPendingReply<std::uint32_t> reply = *w;
                    if (reply.isError())
                        return;
                    cookie_ = reply.value();
                    if (!held_)
                        holdbus(false); // released while the answer was on its way
                });
        return;
    }
    if (cookie_ == 0)
        return;
    QDBusMessage call = screensavercall(QStringLiteral("UnInhibit"));
    call << cookie_;
    cookie_ = 0;
    QDBusConnection::sessionBus().call(call, QDBus::NoBlock);
}

void ScreenAwake::holdwayland(bool on)
{
    if (!onwayland())
        return;
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    if (!native)
        return;
    if (!wayland_) {
        auto *display =
            static_cast<wl_display *>(native->nativeResourceForIntegration("wl_display"));
        if (!display)
            return;
        wayland_ = std::make_unique<Wayland>(display);
    }
    Wayland &w = *wayland_;
    if (!w.manager)
        return;
    if (w.inhibitor) {
        zwp_idle_inhibitor_v1_destroy(w.inhibitor);
        w.inhibitor = nullptr;
    }
    if (on && window_ && window_->windowHandle()) {
        // The surface of the window as it is shown now: it is made anew when the window is.
        auto *surface = static_cast<wl_surface *>(
            native->nativeResourceForWindow("surface", window_->windowHandle()));
        if (surface)
            w.inhibitor = zwp_idle_inhibit_manager_v1_create_inhibitor(w.manager, surface);
    }
    wl_display_flush(w.display);
}

void ScreenAwake::holdx11(bool on)
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *c = x11 ? x11->connection() : nullptr;
    if (!c)
        return;
    const xcb_query_extension_reply_t *ext = xcb_get_extension_data(c, &xcb_screensaver_id);
    if (!ext || !ext->present)
        return;
    // Suspended for as long as this client asks, or until it disconnects.
    xcb_screensaver_suspend(c, on ? 1 : 0);
    xcb_flush(c);
}

} // namespace velmora
