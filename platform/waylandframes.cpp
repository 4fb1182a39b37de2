// waylandframes.cpp - shared-memory rings and frame callbacks on Qt's Wayland surface.
#include "waylandframes.h"

#include "framering.h"
#include "waylandglobal.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

#include <wayland-client.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <vector>

namespace velmora {

namespace {

/// A ring's shared memory: a pool of the window's width and the ring's height, whose
/// buffers each show one window-sized band of it.
struct Pool {
    wl_shm_pool *pool = nullptr;
    void *data = nullptr;
    std::size_t bytes = 0;
};

} // namespace

struct WaylandFrames::Private {
    /// One frame handed to the compositor: a buffer on a band of a ring's pool.
    struct Held {
        Private *frames = nullptr;
        std::size_t ring = 0;
        wl_buffer *buffer = nullptr;
        /// Let go by the compositor: destroyed with the next frame's requests.
        bool released = false;
    };

    wl_display *display = nullptr;
    wl_surface *surface = nullptr;
    wl_shm *shm = nullptr;
    wl_callback *callback = nullptr;
    /// In device pixels, scale of them a pixel of the surface.
    QSize size;
    int scale = 1;
    std::unique_ptr<FrameRing> ring;
    std::array<Pool, FrameRing::kRings> pools;
    std::vector<std::unique_ptr<Held>> held;
    FrameClock clock;
    std::function<void()> ready;
    std::function<void(std::uint32_t)> called;

    ~Private()
    {
        if (callback)
            wl_callback_destroy(callback);
        for (auto &h : held)
            wl_buffer_destroy(h->buffer);
        for (Pool &p : pools) {
            if (p.pool)
                wl_shm_pool_destroy(p.pool);
            if (p.data)
                ::munmap(p.data, p.bytes);
        }
        if (shm)
            wl_shm_destroy(shm);
    }

    int stride() const { return size.width() * 4; }

    /// The shared memory of a ring, of the window's width and the ring's height.
    bool make(Pool &p)
    {
        const std::size_t bytes = static_cast<std::size_t>(stride()) * ring->height();
        const int fd = ::memfd_create("velmora-frame", MFD_CLOEXEC);
        if (fd < 0)
            return false;
        if (::ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
            ::close(fd);
            return false;
        }
        void *data = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (data == MAP_FAILED) {
            ::close(fd);
            return false;
        }
        p.pool = wl_shm_create_pool(shm, fd, static_cast<int32_t>(bytes));
        ::close(fd);
        p.data = data;
        p.bytes = bytes;
        return true;
    }

    static void release(void *data, wl_buffer *)
    {
        // The buffer goes with the next frame's requests, in the same message to the
        // compositor, not in one of its own (which would wake it, and its answer us).
        auto *h = static_cast<Held *>(data);
        Private *self = h->frames;
        self->ring->released(h->ring);
        h->released = true;
        // A frame that found every ring held goes out now.
        if (!self->callback && self->ring->owed() && self->ready)
            self->ready();
    }

    static void done(void *data, wl_callback *callback, uint32_t ms)
    {
        auto *self = static_cast<Private *>(data);
        wl_callback_destroy(callback);
        self->callback = nullptr;
        self->clock.ms = ms;
        ++self->clock.count;
        if (self->ring->owed() && self->ready)
            self->ready();
        if (self->called)
            self->called(ms);
    }

    /// The compositor's call back at its next refresh, asked for with the next commit.
    void askcallback()
    {
        callback = wl_surface_frame(surface);
        // On the default queue, whatever queue Qt keeps its surface on.
        wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(callback), nullptr);
        static const wl_callback_listener listener = {&Private::done};
        wl_callback_add_listener(callback, &listener, this);
    }
};

std::unique_ptr<WaylandFrames> WaylandFrames::create(QWidget *widget, int scale,
                                                     std::function<void()> ready)
{
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return nullptr;
    QWindow *window = widget->windowHandle();
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    if (!window || !native || scale < 1 || window->devicePixelRatio() != scale)
        return nullptr;
    auto *display = static_cast<wl_display *>(
        native->nativeResourceForIntegration(QByteArrayLiteral("display")));
    auto *surface = static_cast<wl_surface *>(
        native->nativeResourceForWindow(QByteArrayLiteral("surface"), window));
    if (!display || !surface)
        return nullptr;
    std::unique_ptr<WaylandFrames> frames(new WaylandFrames);
    Private &d = *(frames->d = std::make_unique<Private>());
    d.display = display;
    d.surface = surface;
    d.size = widget->size() * scale;
    d.scale = scale;
    d.ready = std::move(ready);
    // Half a window of rows more than the window: a ring is drawn whole again after the
    // pixels moved that far.
    d.ring = std::make_unique<FrameRing>(d.size, std::max(d.size.height() / 2, 64));
    // On the default queue, which Qt dispatches on the GUI thread: the buffers' releases
    // and the frame callbacks arrive there.
    d.shm = static_cast<wl_shm *>(bindglobal(display, &wl_shm_interface, 1));
    if (!d.shm)
        return nullptr;
    return frames;
}

WaylandFrames::~WaylandFrames() = default;

void WaylandFrames::change(const QRegion &region)
{
    d->ring->change(region);
}

void WaylandFrames::move(int dy, const QRegion &differs, const QRegion &damage)
{
    d->ring->move(dy, differs, damage);
}

bool WaylandFrames::busy() const
{
    return d->callback != nullptr;
}

bool WaylandFrames::owed() const
{
    return d->ring->owed();
}

bool WaylandFrames::present(const Draw &draw)
{
    FrameRing::Plan plan;
    if (busy() || !d->ring->owed() || !d->ring->plan(plan))
        return false;
    Pool &pool = d->pools[plan.ring];
    if (!pool.pool && !d->make(pool))
        return false;
    const int stride = d->stride();
    const std::size_t offset = static_cast<std::size_t>(plan.top) * stride;
    if (!plan.draw.isEmpty()) {
        // The band the window shows, as an image of the window's size: no clip region (draw
        // keeps to the region itself, and a clip of many rectangles would take the painter
        // off its plain copies).
        QImage band(static_cast<uchar *>(pool.data) + offset, d->size.width(), d->size.height(),
                    stride, QImage::Format_RGB32);
        QPainter p(&band);
        draw(p, plan.draw);
    }
    std::erase_if(d->held, [](const std::unique_ptr<Private::Held> &h) {
        if (h->released)
            wl_buffer_destroy(h->buffer);
        return h->released;
    });
    auto held = std::make_unique<Private::Held>();
    held->frames = d.get();
    held->ring = plan.ring;
    held->buffer =
        wl_shm_pool_create_buffer(pool.pool, static_cast<int32_t>(offset), d->size.width(),
                                  d->size.height(), stride, WL_SHM_FORMAT_XRGB8888);
    static const wl_buffer_listener listener = {&Private::release};
    wl_buffer_add_listener(held->buffer, &listener, held.get());
    wl_surface_attach(d->surface, held->buffer, 0, 0);
    if (d->scale > 1) {
        // Qt gives the surface its scale too; a buffer of ours says it again. The damage
        // is in the surface's coordinates: rounded out to whole pixels of it.
        wl_surface_set_buffer_scale(d->surface, d->scale);
        const int k = d->scale;
        for (const QRect &r : plan.damage) {
            const int left = r.left() / k;
            const int top = r.top() / k;
            wl_surface_damage(d->surface, left, top, (r.right() / k) - left + 1,
                              (r.bottom() / k) - top + 1);
        }
    } else {
        for (const QRect &r : plan.damage)
            wl_surface_damage(d->surface, r.x(), r.y(), r.width(), r.height());
    }
    d->held.push_back(std::move(held));
    d->ring->shown(plan);
    d->askcallback();
    wl_surface_commit(d->surface);
    wl_display_flush(d->display);
    return true;
}

void *WaylandFrames::surfaceof(QWidget *widget)
{
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return nullptr;
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    QWindow *window = widget->windowHandle();
    if (!native || !window)
        return nullptr;
    return native->nativeResourceForWindow(QByteArrayLiteral("surface"), window);
}

QSize WaylandFrames::size() const
{
    return d->size;
}

void *WaylandFrames::surface() const
{
    return d->surface;
}

FrameClock WaylandFrames::clock() const
{
    return d->clock;
}

void WaylandFrames::oncallback(std::function<void(std::uint32_t ms)> called)
{
    d->called = std::move(called);
}

void WaylandFrames::ask()
{
    if (busy())
        return;
    d->askcallback();
    wl_surface_commit(d->surface);
    wl_display_flush(d->display);
}

} // namespace velmora
