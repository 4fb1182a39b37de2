// waylandframes.cpp - shared-memory buffers and frame callbacks on Qt's Wayland surface.
#include "waylandframes.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

#include <wayland-client.h>

#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstring>

namespace velmora {

namespace {

/// Three buffers: one shown, one the compositor may still read, one to paint.
constexpr std::size_t kBuffers = 3;

struct Buffer {
    wl_buffer *buffer = nullptr;
    void *data = nullptr;
    std::size_t bytes = 0;
    QImage image;
    bool busy = false;
    /// What changed since this buffer was last painted.
    QRegion owed;
};

} // namespace

struct WaylandFrames::Private {
    wl_display *display = nullptr;
    wl_surface *surface = nullptr;
    wl_registry *registry = nullptr;
    wl_event_queue *queue = nullptr;
    wl_shm *shm = nullptr;
    wl_callback *callback = nullptr;
    QSize size;
    std::array<Buffer, kBuffers> buffers;
    /// What changed since the last frame went out: its damage.
    QRegion damage;
    FrameClock clock;
    std::function<void()> ready;
    std::function<void(std::uint32_t)> called;

    ~Private()
    {
        if (callback)
            wl_callback_destroy(callback);
        for (Buffer &b : buffers)
            drop(b);
        if (shm)
            wl_shm_destroy(shm);
        if (registry)
            wl_registry_destroy(registry);
        if (queue)
            wl_event_queue_destroy(queue);
    }

    static void drop(Buffer &b)
    {
        if (b.buffer)
            wl_buffer_destroy(b.buffer);
        if (b.data)
            ::munmap(b.data, b.bytes);
        b = Buffer();
    }

    /// A buffer of the window's size in shared memory, owing the whole window.
    bool make(Buffer &b)
    {
        const int stride = size.width() * 4;
        const std::size_t bytes = static_cast<std::size_t>(stride) * size.height();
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
        wl_shm_pool *pool = wl_shm_create_pool(shm, fd, static_cast<int32_t>(bytes));
        b.buffer = wl_shm_pool_create_buffer(pool, 0, size.width(), size.height(), stride,
                                             WL_SHM_FORMAT_XRGB8888);
        wl_shm_pool_destroy(pool);
        ::close(fd);
        b.data = data;
        b.bytes = bytes;
        b.image = QImage(static_cast<uchar *>(data), size.width(), size.height(), stride,
                         QImage::Format_RGB32);
        b.owed = QRegion(0, 0, size.width(), size.height());
        b.busy = false;
        static const wl_buffer_listener listener = {
            [](void *data, wl_buffer *) { static_cast<Buffer *>(data)->busy = false; }};
        wl_buffer_add_listener(b.buffer, &listener, &b);
        return true;
    }

    static void done(void *data, wl_callback *callback, uint32_t ms)
    {
        auto *self = static_cast<Private *>(data);
        wl_callback_destroy(callback);
        self->callback = nullptr;
        self->clock.ms = ms;
        ++self->clock.count;
        if (!self->damage.isEmpty() && self->ready)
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

std::unique_ptr<WaylandFrames> WaylandFrames::create(QWidget *widget, std::function<void()> ready)
{
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return nullptr;
    QWindow *window = widget->windowHandle();
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    if (!window || !native || window->devicePixelRatio() != 1.0)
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
    d.size = widget->size();
    d.ready = std::move(ready);
    // wl_shm is bound on a queue of our own (a round trip there dispatches nothing of Qt's),
    // then handed to the default queue, which Qt dispatches on the GUI thread: the buffers'
    // releases and the frame callbacks arrive there.
    d.queue = wl_display_create_queue(display);
    auto *wrapped = static_cast<wl_display *>(wl_proxy_create_wrapper(display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(wrapped), d.queue);
    d.registry = wl_display_get_registry(wrapped);
    wl_proxy_wrapper_destroy(wrapped);
    static const wl_registry_listener listener = {
        [](void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t) {
            auto *p = static_cast<Private *>(data);
            if (!p->shm && std::strcmp(interface, wl_shm_interface.name) == 0)
                p->shm =
                    static_cast<wl_shm *>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
        },
        [](void *, wl_registry *, uint32_t) {}};
    wl_registry_add_listener(d.registry, &listener, &d);
    if (wl_display_roundtrip_queue(display, d.queue) < 0 || !d.shm)
        return nullptr;
    wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(d.shm), nullptr);
    return frames;
}

WaylandFrames::~WaylandFrames() = default;

void WaylandFrames::change(const QRegion &region)
{
    const QRegion r = region & QRect(QPoint(0, 0), d->size);
    if (r.isEmpty())
        return;
    for (Buffer &b : d->buffers)
        b.owed += r;
    d->damage += r;
}

bool WaylandFrames::busy() const
{
    return d->callback != nullptr;
}

bool WaylandFrames::owed() const
{
    return !d->damage.isEmpty();
}

bool WaylandFrames::present(const Draw &draw)
{
    if (busy() || d->damage.isEmpty())
        return false;
    Buffer *free = nullptr;
    for (Buffer &b : d->buffers) {
        if (!b.buffer && !d->make(b))
            return false;
        if (!b.busy) {
            free = &b;
            break;
        }
    }
    if (!free)
        return false;
    {
        // No clip region: draw keeps to the region itself, and a clip of many rectangles
        // would take the painter off its plain copies.
        QPainter p(&free->image);
        draw(p, free->owed);
    }
    free->owed = QRegion();
    free->busy = true;
    wl_surface_attach(d->surface, free->buffer, 0, 0);
    for (const QRect &r : d->damage)
        wl_surface_damage(d->surface, r.x(), r.y(), r.width(), r.height());
    d->damage = QRegion();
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
