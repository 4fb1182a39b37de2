// windowmover.cpp - the X11 copy of a window onto itself (xcb, over Qt's connection).
#include "windowmover.h"

#include <QGuiApplication>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <xcb/xcb.h>

namespace velmora {

struct WindowMover::Private {
    xcb_connection_t *connection = nullptr;
    xcb_window_t window = 0;
    xcb_gcontext_t gc = 0;
    std::function<void(const QRect &)> lost;
    std::uint8_t depth = 0;
    bool canput = false;
    /// The copies ask the server to report what they miss.
    bool exposures = true;

    void setexposures(bool on)
    {
        if (on == exposures)
            return;
        exposures = on;
        const std::uint32_t value[] = {on ? 1u : 0u};
        xcb_change_gc(connection, gc, XCB_GC_GRAPHICS_EXPOSURES, value);
        xcb_flush(connection);
    }
    /// The largest image data one PutImage request may carry, in bytes.
    std::size_t maxdata = 0;
};

namespace {

/// Whether the window's visual takes 32-bit pixels 0xRRGGBB in the order of this machine,
/// as an RGB32 image holds them, with the depth it has.
bool rgb32visual(xcb_connection_t *c, xcb_window_t window, std::uint8_t &depth)
{
    xcb_get_window_attributes_reply_t *attributes =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
    xcb_get_geometry_reply_t *geometry =
        xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    bool ok = false;
    if (attributes && geometry) {
        depth = geometry->depth;
        const xcb_setup_t *setup = xcb_get_setup(c);
        const bool littleendian = QSysInfo::ByteOrder == QSysInfo::LittleEndian;
        bool bpp32 = false;
        for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
            if (f.data->depth == depth)
                bpp32 = f.data->bits_per_pixel == 32;
        const bool order = setup->image_byte_order ==
                           (littleendian ? XCB_IMAGE_ORDER_LSB_FIRST : XCB_IMAGE_ORDER_MSB_FIRST);
        for (auto s = xcb_setup_roots_iterator(setup); s.rem && !ok; xcb_screen_next(&s))
            for (auto d = xcb_screen_allowed_depths_iterator(s.data); d.rem && !ok;
                 xcb_depth_next(&d))
                for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
                    if (v.data->visual_id == attributes->visual) {
                        ok = bpp32 && order && d.data->depth == 24 &&
                             v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR &&
                             v.data->red_mask == 0xff0000 && v.data->green_mask == 0xff00 &&
                             v.data->blue_mask == 0xff;
                        break;
                    }
    }
    free(attributes);
    free(geometry);
    return ok;
}

} // namespace

std::unique_ptr<WindowMover> WindowMover::create(QWidget *widget,
                                                 std::function<void(const QRect &)> lost)
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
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
    // Told when the window's visibility changes, beside the events Qt asks for.
    if (xcb_get_window_attributes_reply_t *a = xcb_get_window_attributes_reply(
            m->d->connection, xcb_get_window_attributes(m->d->connection, m->d->window), nullptr)) {
        const std::uint32_t mask[] = {a->your_event_mask | XCB_EVENT_MASK_VISIBILITY_CHANGE};
        xcb_change_window_attributes(m->d->connection, m->d->window, XCB_CW_EVENT_MASK, mask);
        free(a);
    }
    m->d->canput = rgb32visual(m->d->connection, m->d->window, m->d->depth);
    // The request's length counts 4-byte units, its header included.
    const std::size_t maxlength = xcb_get_maximum_request_length(m->d->connection);
    m->d->maxdata = maxlength * 4 > 64 ? maxlength * 4 - 64 : 0;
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
    xcb_copy_area(d->connection, d->window, d->window, d->gc, static_cast<std::int16_t>(to.x()),
                  static_cast<std::int16_t>(to.y() - dy), static_cast<std::int16_t>(to.x()),
                  static_cast<std::int16_t>(to.y()), static_cast<std::uint16_t>(to.width()),
                  static_cast<std::uint16_t>(to.height()));
    // The clip stays only for the copy: put() draws everywhere it is asked to.
    const std::uint32_t none[] = {XCB_NONE};
    xcb_change_gc(d->connection, d->gc, XCB_GC_CLIP_MASK, none);
}

bool WindowMover::canput() const
{
    return d->canput;
}

void WindowMover::put(const QImage &image, QPoint at)
{
    if (!d->canput || image.isNull() || image.format() != QImage::Format_RGB32)
        return;
    // Rows in requests the server takes; each row of an RGB32 image is already padded to
    // 32 bits, as the server's scanlines are.
    const auto stride = static_cast<std::size_t>(image.bytesPerLine());
    const auto rowbytes = static_cast<std::size_t>(image.width()) * 4;
    const int rows = static_cast<int>(std::max<std::size_t>(1, d->maxdata / rowbytes));
    for (int y = 0; y < image.height(); y += rows) {
        const int n = std::min(rows, image.height() - y);
        const uint8_t *data = image.constScanLine(y);
        std::vector<uint8_t> packed;
        if (stride != rowbytes) {
            packed.resize(rowbytes * static_cast<std::size_t>(n));
            for (int k = 0; k < n; ++k)
                std::memcpy(packed.data() + rowbytes * static_cast<std::size_t>(k),
                            image.constScanLine(y + k), rowbytes);
            data = packed.data();
        }
        xcb_put_image(d->connection, XCB_IMAGE_FORMAT_Z_PIXMAP, d->window, d->gc,
                      static_cast<std::uint16_t>(image.width()), static_cast<std::uint16_t>(n),
                      static_cast<std::int16_t>(at.x()), static_cast<std::int16_t>(at.y() + y), 0,
                      d->depth, static_cast<std::uint32_t>(rowbytes * static_cast<std::size_t>(n)),
                      data);
    }
}

void WindowMover::flush()
{
    xcb_flush(d->connection);
}

quintptr WindowMover::window() const
{
    return d->window;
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
    case XCB_VISIBILITY_NOTIFY: {
        const auto *e = static_cast<const xcb_visibility_notify_event_t *>(message);
        if (e->window != d->window)
            return false;
        const bool covered = e->state != XCB_VISIBILITY_UNOBSCURED;
        const bool wascovered = d->exposures;
        d->setexposures(covered);
        if (covered && !wascovered && d->lost)
            d->lost(QRect());
        return false;
    }
    case XCB_NO_EXPOSURE:
        // Every copy that missed nothing says so: nothing to do.
        return static_cast<const xcb_no_exposure_event_t *>(message)->drawable == d->window;
    default:
        return false;
    }
}

} // namespace velmora
