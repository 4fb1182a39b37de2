// screenawake.cpp - the screen saver and display sleep held off on the session bus (the
// desktop portal, GNOME's session manager or the screen saver), on Wayland and on X11.
#include "screenawake.h"

#include "idle-inhibit-unstable-v1-client-protocol.h"
#include "waylandglobal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QThread>
#include <QVariantMap>
#include <QWidget>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

#include <cstdint>

#include <wayland-client.h>
#include <xcb/screensaver.h>
#include <xcb/xcb.h>

namespace velmora {

namespace {

/// Whether a session bus is named or stands at its usual place: without one, asking for
/// the bus would launch a bus of its own.
bool sessionbusthere()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo(runtime + QStringLiteral("/bus")).exists();
}

const QString kApp = QStringLiteral("velmora");
const QString kReason = QStringLiteral("The text is scrolling");
/// What the portal and GNOME's session manager are asked to hold off: idling.
constexpr std::uint32_t kIdle = 8;

} // namespace

/// The inhibition on the session bus, on the bus's own thread. Each service is asked in
/// turn, the desktop portal first, and the first that answers holds it until it is
/// released; a call that fails (the service is not there) goes on to the next one. Every
/// call is sent without waiting for its answer; a release that comes while an Inhibit is
/// on its way is sent once that answer is in.
class BusAwake final : public QObject
{
public:
    enum class Service { portal, gnome, screensaver, none };

    /// window: the portal's name of the window ("x11:" and its id in hex, or empty);
    /// xid: its X11 id for GNOME's session manager (0 when none).
    void want(bool on, const QString &window, std::uint32_t xid)
    {
        if (on && !want_)
            gaveup_ = false;
        want_ = on;
        window_ = window;
        xid_ = xid;
        if (!bus_) // may wait for the bus here, on this thread alone
            bus_ = std::make_unique<QDBusConnection>(QDBusConnection::sessionBus());
        if (bus_->isConnected())
            step();
    }

private:
    void step()
    {
        if (asking_)
            return;
        if (want_ && held_ == Service::none && !gaveup_)
            ask(Service::portal);
        else if (!want_ && held_ != Service::none)
            release();
    }

    QDBusMessage inhibitcall(Service s)
    {
        switch (s) {
        case Service::portal: {
            QDBusMessage call = QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.portal.Desktop"),
                QStringLiteral("/org/freedesktop/portal/desktop"),
                QStringLiteral("org.freedesktop.portal.Inhibit"), QStringLiteral("Inhibit"));
            QVariantMap options;
            options.insert(QStringLiteral("handle_token"),
                           QStringLiteral("velmora%1").arg(++tokens_));
            options.insert(QStringLiteral("reason"), kReason);
            call << window_ << kIdle << options;
            return call;
        }
        case Service::gnome: {
            QDBusMessage call = QDBusMessage::createMethodCall(
                QStringLiteral("org.gnome.SessionManager"),
                QStringLiteral("/org/gnome/SessionManager"),
                QStringLiteral("org.gnome.SessionManager"), QStringLiteral("Inhibit"));
            call << kApp << xid_ << kReason << kIdle;
            return call;
        }
        case Service::screensaver:
        case Service::none:
            break;
        }
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.ScreenSaver"),
            QStringLiteral("/org/freedesktop/ScreenSaver"),
            QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("Inhibit"));
        call << kApp << kReason;
        return call;
    }

    void ask(Service s)
    {
        asking_ = true;
        auto *watcher = new QDBusPendingCallWatcher(bus_->asyncCall(inhibitcall(s)), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [this, s](QDBusPendingCallWatcher *w) {
                    w->deleteLater();
                    asking_ = false;
                    const QDBusMessage reply = w->reply();
                    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
                        // Not there (or refused): the next service, while still wanted.
                        if (s == Service::screensaver)
                            gaveup_ = true;
                        else if (want_)
                            return ask(static_cast<Service>(static_cast<int>(s) + 1));
                        return step();
                    }
                    held_ = s;
                    const QVariant answer = reply.arguments().constFirst();
                    if (s == Service::portal)
                        handle_ = qvariant_cast<QDBusObjectPath>(answer).path();
                    else
                        cookie_ = answer.toUInt();
                    step(); // released while the answer was on its way
                });
    }

    void release()
    {
        QDBusMessage call;
        switch (held_) {
        case Service::portal:
            call = QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.portal.Desktop"), handle_,
                QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Close"));
            break;
        case Service::gnome:
            call = QDBusMessage::createMethodCall(QStringLiteral("org.gnome.SessionManager"),
                                                  QStringLiteral("/org/gnome/SessionManager"),
                                                  QStringLiteral("org.gnome.SessionManager"),
                                                  QStringLiteral("Uninhibit"));
            call << cookie_;
            break;
        case Service::screensaver:
            call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.ScreenSaver"),
                                                  QStringLiteral("/org/freedesktop/ScreenSaver"),
                                                  QStringLiteral("org.freedesktop.ScreenSaver"),
                                                  QStringLiteral("UnInhibit"));
            call << cookie_;
            break;
        case Service::none:
            return;
        }
        held_ = Service::none;
        handle_.clear();
        cookie_ = 0;
        bus_->call(call, QDBus::NoBlock);
    }

    std::unique_ptr<QDBusConnection> bus_;
    bool want_ = false;
    /// An Inhibit is on its way.
    bool asking_ = false;
    /// No service answered this hold: nothing more is asked until the next one.
    bool gaveup_ = false;
    Service held_ = Service::none;
    /// The portal's request handle, or the cookie of the other two.
    QString handle_;
    std::uint32_t cookie_ = 0;
    std::uint32_t tokens_ = 0;
    QString window_;
    std::uint32_t xid_ = 0;
};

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
    if (!busthread_)
        return;
    // The release goes out first, then the thread ends. A thread still waiting for a bus
    // that never answers is left to the process's end rather than waited for.
    QMetaObject::invokeMethod(
        bus_, [t = busthread_] { t->quit(); }, Qt::QueuedConnection);
    if (busthread_->wait(QDeadlineTimer(500))) {
        delete bus_;
        delete busthread_;
    }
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
    if (!busthread_) {
        if (!on || !sessionbusthere())
            return;
        busthread_ = new QThread;
        busthread_->setObjectName(QStringLiteral("velmora bus"));
        bus_ = new BusAwake;
        bus_->moveToThread(busthread_);
        busthread_->start();
    }
    QString name;
    std::uint32_t xid = 0;
    if (on && window_ && window_->windowHandle() &&
        QGuiApplication::platformName() == QLatin1String("xcb")) {
        xid = static_cast<std::uint32_t>(window_->windowHandle()->winId());
        name = QStringLiteral("x11:%1").arg(xid, 0, 16);
    }
    QMetaObject::invokeMethod(
        bus_, [b = bus_, on, name, xid] { b->want(on, name, xid); }, Qt::QueuedConnection);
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
