// presentsource.cpp - the display's refreshes of an X11 window through the Present
// extension (xcb, on Qt's connection): one PresentNotifyMSC per request, its complete
// event read by the GUI thread's event loop.
#include "refreshsource.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QWidget>

#include <chrono>
#include <cstdlib>

#include <xcb/present.h>
#include <xcb/xcb.h>

namespace velmora {

namespace {

// Turns each request() into one Present notify on the window and passes the completed event on
// through deliver(). The factory below checks the extension and selects the window's complete
// events before it builds the source, whose constructor hooks into Qt's native events. The mutex
// guards the armed and stopped state that request(), stop() and the event filter share.
class PresentRefreshSource final : public RefreshSource, public QAbstractNativeEventFilter
{
public:
    PresentRefreshSource(xcb_connection_t *c, xcb_window_t window, std::uint8_t opcode)
        : c_(c), window_(window), opcode_(opcode)
    {
        qGuiApp->installNativeEventFilter(this);
    }
    ~PresentRefreshSource() override { stop(); }

    void request() override
    {
        std::lock_guard lock(mutex_);
        // A request whose event never came (the window unmapped, a screen switched off)
        // is sent again rather than wait for ever: the frames never freeze.
        const auto now = std::chrono::steady_clock::now();
        // One request is outstanding at a time: with one armed at 0 ms and no event, a call at 499
        // ms is dropped and one at 500 ms sends again.
        if (stopped_ || (armed_ && now - armedat_ < std::chrono::milliseconds(500)))
            return;
        armed_ = true;
        armedat_ = now;
        // Target 0 with divisor 1: the next refresh after the current one.
        xcb_present_notify_msc(c_, window_, ++serial_, 0, 1, 0);
        // Without the flush the request could sit in xcb's output buffer, and no event would come.
        xcb_flush(c_);
    }

    void stop() override
    {
        {
            std::lock_guard lock(mutex_);
            // A second stop, such as the destructor's after an explicit one, ends here.
            if (stopped_)
                return;
            stopped_ = true;
        }
        if (qGuiApp)
            qGuiApp->removeNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "xcb_generic_event_t" || !message)
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        // The mask strips the bit that marks events sent by another client.
        if ((event->response_type & 0x7f) != XCB_GE_GENERIC)
            return false;
        const auto *ge = static_cast<const xcb_ge_generic_event_t *>(message);
        if (ge->extension != opcode_ || ge->event_type != XCB_PRESENT_COMPLETE_NOTIFY)
            return false;
        const auto *e = static_cast<const xcb_present_complete_notify_event_t *>(message);
        // The selection also reports completed pixmap presents of the window; these are not
        // answers to request().
        if (e->window != window_ || e->kind != XCB_PRESENT_COMPLETE_KIND_NOTIFY_MSC)
            return false;
        {
            std::lock_guard lock(mutex_);
            if (stopped_)
                return true;
            armed_ = false;
        }
        // Delivered after armed_ is cleared and the lock released, so a receiver may call
        // request() at once without deadlock or being dropped.
        deliver(Refresh{static_cast<std::int64_t>(e->ust), e->msc, false});
        return true;
    }

private:
    xcb_connection_t *c_;
    xcb_window_t window_;
    std::uint8_t opcode_;
    std::mutex mutex_;
    bool armed_ = false;
    std::chrono::steady_clock::time_point armedat_;
    bool stopped_ = false;
    std::uint32_t serial_ = 0;
};

} // namespace

std::unique_ptr<RefreshSource> makepresentsource(QWidget *widget)
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection() || !widget)
        return nullptr;
    xcb_connection_t *c = x11->connection();
    // This reply belongs to xcb's cache and must not be freed, unlike the version reply below.
    const xcb_query_extension_reply_t *ext = xcb_get_extension_data(c, &xcb_present_id);
    if (!ext || !ext->present)
        return nullptr;
    xcb_present_query_version_reply_t *version = xcb_present_query_version_reply(
        c, xcb_present_query_version(c, XCB_PRESENT_MAJOR_VERSION, XCB_PRESENT_MINOR_VERSION),
        nullptr);
    if (!version)
        return nullptr;
    std::free(version);
    const auto window = static_cast<xcb_window_t>(widget->winId());
    const std::uint32_t eid = xcb_generate_id(c);
    // The checked call waits for the server, so a refused selection gives nullptr here instead of
    // a source that never delivers.
    xcb_generic_error_t *error = xcb_request_check(
        c,
        xcb_present_select_input_checked(c, eid, window, XCB_PRESENT_EVENT_MASK_COMPLETE_NOTIFY));
    if (error) {
        std::free(error);
        return nullptr;
    }
    return std::make_unique<PresentRefreshSource>(c, window, ext->major_opcode);
}

} // namespace velmora
