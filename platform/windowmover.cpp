// windowmover.cpp - the X11 copy of a window onto itself (xcb, over Qt's connection).
#include "windowmover.h"

#include <QGuiApplication>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <xcb/shm.h>
#include <xcb/xcb.h>

namespace velmora {

/// A window-sized image in memory the server maps too.
struct WindowMover::Segment {
    xcb_shm_seg_t seg = 0;
    uchar *data = nullptr;
    std::size_t bytes = 0;
    QImage image;
    /// Whether a share() went out from it, and the sequence number of its request: the
    /// server has taken the pixels once it has processed that request.
    bool sent = false;
    std::uint32_t request = 0;
};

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

    /// Images in shared memory: the server takes a file descriptor of it (MIT-SHM 1.2).
    bool shm = false;
    /// The response type of its completion events.
    std::uint8_t shmcompletion = 0;
    QSize sharedsize;
    std::vector<std::unique_ptr<Segment>> segments;
    Segment *current = nullptr;
    /// Shares sent, and the last request the server is known to have processed (from a
    /// share's completion event, or a reply: it processes them in order).
    std::uint64_t shares = 0;
    std::uint32_t processed = 0;

    bool taken(const Segment &s) const
    {
        // Sequence numbers wrap around.
        return !s.sent || static_cast<std::int32_t>(s.request - processed) <= 0;
    }
    void hasprocessed(std::uint32_t request)
    {
        if (static_cast<std::int32_t>(request - processed) > 0)
            processed = request;
    }

    /// Clips the next drawing to region. A region's rectangles are sorted in bands from the
    /// top, as YX_BANDED asks.
    void clipto(const QRegion &region)
    {
        std::vector<xcb_rectangle_t> clip;
        clip.reserve(static_cast<std::size_t>(region.rectCount()));
        for (const QRect &r : region)
            clip.push_back({static_cast<std::int16_t>(r.x()), static_cast<std::int16_t>(r.y()),
                            static_cast<std::uint16_t>(r.width()),
                            static_cast<std::uint16_t>(r.height())});
        xcb_set_clip_rectangles(connection, XCB_CLIP_ORDERING_YX_BANDED, gc, 0, 0,
                                static_cast<std::uint32_t>(clip.size()), clip.data());
    }
    void dropsegments()
    {
        // The server detaches after the requests sent before; its own mapping keeps the
        // memory until then.
        for (const auto &s : segments) {
            xcb_shm_detach(connection, s->seg);
            munmap(s->data, s->bytes);
        }
        segments.clear();
        current = nullptr;
    }
    Segment *newsegment(QSize size);
};

namespace {

/// A few images take turns, so that one is free to draw into while the server still
/// reads the last; a completion event is asked for every second share only (each one
/// wakes both ends), the one after a share telling of it as well.
constexpr std::size_t kSegments = 3;
constexpr std::uint64_t kCompletionEvery = 2;

} // namespace

WindowMover::Segment *WindowMover::Private::newsegment(QSize size)
{
    const std::size_t bytes =
        static_cast<std::size_t>(size.width()) * static_cast<std::size_t>(size.height()) * 4;
    const int fd = memfd_create("velmora-frame", MFD_CLOEXEC);
    if (fd < 0)
        return nullptr;
    void *data = MAP_FAILED;
    if (ftruncate(fd, static_cast<off_t>(bytes)) == 0)
        data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) {
        close(fd);
        return nullptr;
    }
    auto s = std::make_unique<Segment>();
    s->seg = xcb_generate_id(connection);
    s->data = static_cast<uchar *>(data);
    s->bytes = bytes;
    // The server maps it read-only; xcb closes the descriptor once it is sent.
    xcb_generic_error_t *error =
        xcb_request_check(connection, xcb_shm_attach_fd_checked(connection, s->seg, fd, 1));
    if (error) {
        std::free(error);
        munmap(data, bytes);
        shm = false; // no server-side memory: the pixels go through Qt
        return nullptr;
    }
    s->image = QImage(s->data, size.width(), size.height(), size.width() * 4, QImage::Format_RGB32);
    segments.push_back(std::move(s));
    return segments.back().get();
}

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

/// Whether the connection is a local socket, which can pass the file descriptor of a
/// shared image (on another a descriptor sent would close the connection).
bool localsocket(xcb_connection_t *c)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    return getsockname(xcb_get_file_descriptor(c), reinterpret_cast<sockaddr *>(&address),
                       &length) == 0 &&
           address.ss_family == AF_UNIX;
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
    if (const xcb_query_extension_reply_t *ext =
            xcb_get_extension_data(m->d->connection, &xcb_shm_id);
        m->d->canput && ext && ext->present && localsocket(m->d->connection)) {
        if (xcb_shm_query_version_reply_t *v = xcb_shm_query_version_reply(
                m->d->connection, xcb_shm_query_version(m->d->connection), nullptr)) {
            m->d->shm = v->major_version > 1 || (v->major_version == 1 && v->minor_version >= 2);
            m->d->shmcompletion = static_cast<std::uint8_t>(ext->first_event + XCB_SHM_COMPLETION);
            free(v);
        }
    }
    qGuiApp->installNativeEventFilter(m.get());
    return m;
}

WindowMover::~WindowMover()
{
    if (qGuiApp)
        qGuiApp->removeNativeEventFilter(this);
    if (d)
        d->dropsegments();
    if (d && d->gc)
        xcb_free_gc(d->connection, d->gc);
}

void WindowMover::move(const QRegion &dest, int dy)
{
    if (dest.isEmpty() || dy == 0)
        return;
    // One copy of the bounding rectangle, cut to dest by the clip.
    d->clipto(dest);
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

QImage *WindowMover::shared(QSize size)
{
    if (!d->shm || size.isEmpty())
        return nullptr;
    if (size != d->sharedsize) {
        d->dropsegments();
        d->sharedsize = size;
    }
    d->current = nullptr;
    auto idle = [&]() -> Segment * {
        for (const auto &s : d->segments)
            if (d->taken(*s))
                return s.get();
        return nullptr;
    };
    d->current = idle();
    if (!d->current && d->segments.size() < kSegments)
        d->current = d->newsegment(size);
    if (!d->current && !d->segments.empty()) {
        // The server is behind (or its events not read yet): once it answers, it has
        // processed every request before.
        const xcb_get_input_focus_cookie_t c = xcb_get_input_focus(d->connection);
        if (xcb_get_input_focus_reply_t *r = xcb_get_input_focus_reply(d->connection, c, nullptr)) {
            d->hasprocessed(c.sequence);
            std::free(r);
        }
        d->current = idle();
    }
    return d->current ? &d->current->image : nullptr;
}

void WindowMover::share(const QRegion &region)
{
    Segment *s = d->current;
    if (!s)
        return;
    const QRegion sent = region & s->image.rect();
    if (sent.isEmpty())
        return;
    d->clipto(sent);
    const QRect b = sent.boundingRect();
    const bool ask = ++d->shares % kCompletionEvery == 0;
    s->sent = true;
    s->request = xcb_shm_put_image(
                     d->connection, d->window, d->gc, static_cast<std::uint16_t>(s->image.width()),
                     static_cast<std::uint16_t>(s->image.height()),
                     static_cast<std::uint16_t>(b.x()), static_cast<std::uint16_t>(b.y()),
                     static_cast<std::uint16_t>(b.width()), static_cast<std::uint16_t>(b.height()),
                     static_cast<std::int16_t>(b.x()), static_cast<std::int16_t>(b.y()), d->depth,
                     XCB_IMAGE_FORMAT_Z_PIXMAP, ask ? 1 : 0, s->seg, 0)
                     .sequence;
    const std::uint32_t none[] = {XCB_NONE};
    xcb_change_gc(d->connection, d->gc, XCB_GC_CLIP_MASK, none);
    d->current = nullptr;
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
    if (d->shm && (event->response_type & 0x7f) == d->shmcompletion) {
        const auto *e = static_cast<const xcb_shm_completion_event_t *>(message);
        if (e->drawable != d->window)
            return false;
        // Sent while the server processed the share: every request up to it is done.
        d->hasprocessed(event->full_sequence);
        return true;
    }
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
