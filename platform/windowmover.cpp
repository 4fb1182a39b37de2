// windowmover.cpp - the X11 copy of a window onto itself (xcb, over Qt's connection).
#include "windowmover.h"

#include <QGuiApplication>
#include <QWidget>

#include <vector>

#include <xcb/xcb.h>

namespace velmora {

struct WindowMover::Private {
    xcb_connection_t *connection = nullptr;
    xcb_window_t window = 0;
    xcb_gcontext_t gc = 0;
    std::function<void(const QRect &)> lost;
};

std::unique_ptr<WindowMover> WindowMover::create(QWidget *widget,
                                                 std::function<void(const QRect &)> lost)
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                        : nullptr;
    if (!x11 || !x11->connection() || !widget)
        return nullptr;
    std::unique_ptr<WindowMover> m(new WindowMover);
    m->d = std::make_unique<Private>();
    m->d->connection = x11->connection();
    m->d->window = static_cast<xcb_window_t>(widget->winId());
    m->d->lost = std::move(lost);
    // Graphics exposures on: a copy whose source was covered reports what it missed.
    m->d->gc = xcb_generate_id(m->d->connection);
    const std::uint32_t values[] = {1};
    xcb_create_gc(m->d->connection, m->d->gc, m->d->window, XCB_GC_GRAPHICS_EXPOSURES, values);
    qGuiApp->installNativeEventFilter(m.get());
    return m;
}

WindowMover::~WindowMover()
{
    if (qGuiApp)
        qGuiApp->removeNativeEventFilter(this);
    if (d && d->gc)
        xcb_free_gc(d->connection, d->gc);
}

void WindowMover::move(const QRegion &dest, int dy)
{
    if (dest.isEmpty() || dy == 0)
        return;
    // One copy of the bounding rectangle, cut to dest by the clip. A region's rectangles
    // are sorted in bands from the top, as YX_BANDED asks.
    std::vector<xcb_rectangle_t> clip;
    clip.reserve(static_cast<std::size_t>(dest.rectCount()));
    for (const QRect &r : dest)
        clip.push_back({static_cast<std::int16_t>(r.x()), static_cast<std::int16_t>(r.y()),
                        static_cast<std::uint16_t>(r.width()),
                        static_cast<std::uint16_t>(r.height())});
    xcb_set_clip_rectangles(d->connection, XCB_CLIP_ORDERING_YX_BANDED, d->gc, 0, 0,
                            static_cast<std::uint32_t>(clip.size()), clip.data());
    const QRect to = dest.boundingRect();
    xcb_copy_area(d->connection, d->window, d->window, d->gc,
                  static_cast<std::int16_t>(to.x()), static_cast<std::int16_t>(to.y() - dy),
                  static_cast<std::int16_t>(to.x()), static_cast<std::int16_t>(to.y()),
                  static_cast<std::uint16_t>(to.width()), static_cast<std::uint16_t>(to.height()));
    xcb_flush(d->connection);
}

bool WindowMover::nativeEventFilter(const QByteArray &type, void *message, qintptr *)
{
    if (type != "xcb_generic_event_t" || !message)
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    switch (event->response_type & 0x7f) {
    case XCB_GRAPHICS_EXPOSURE: {
        const auto *e = static_cast<const xcb_graphics_exposure_event_t *>(message);
        if (e->drawable != d->window)
            return false;
        if (d->lost)
            d->lost(QRect(e->x, e->y, e->width, e->height));
        return true;
    }
    case XCB_NO_EXPOSURE:
        // Every copy that missed nothing says so: nothing to do.
        return static_cast<const xcb_no_exposure_event_t *>(message)->drawable == d->window;
    default:
        return false;
    }
}

} // namespace velmora
