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

#include "presentation-time-client-protocol.h"

#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <map>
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

/// The compositor's globals the frames use, bound once for each connection and kept for
/// as long as it lasts: shared memory, and the presentation times with their clock.
struct Globals {
    wl_shm *shm = nullptr;
    wp_presentation *presentation = nullptr;
    clockid_t clock = CLOCK_MONOTONIC;
    /// Whether the compositor has reported a frame shown; frames' callbacks since the first
    /// report was asked for, while it has not.
    bool answered = false;
    int unanswered = 0;
    /// Presentation times offered but never reported: the callbacks stand in for them.
    bool silent = false;
};

/// Frames' callbacks without a report of any frame, after which a compositor's presentation
/// times are taken to be none.
constexpr int kUnanswered = 16;

Globals *globalsof(wl_display *display)
{
    // The GUI thread alone makes frames.
    static std::map<wl_display *, Globals> connections;
    auto [it, made] = connections.try_emplace(display);
    Globals &g = it->second;
    if (!made)
        return g.shm ? &g : nullptr;
    // On the default queue, which Qt dispatches on the GUI thread: the buffers' releases,
    // the frame callbacks and the presentations arrive there.
    g.shm = static_cast<wl_shm *>(bindglobal(display, &wl_shm_interface, 1));
    if (!g.shm)
        return nullptr;
    // The clock's id comes with the bind: on a queue of our own until it has come.
    wl_event_queue *queue = wl_display_create_queue(display);
    g.presentation =
        static_cast<wp_presentation *>(bindglobal(display, &wp_presentation_interface, 1, queue));
    if (g.presentation) {
        static const wp_presentation_listener listener = {
            [](void *data, wp_presentation *, std::uint32_t clock) {
                static_cast<Globals *>(data)->clock = static_cast<clockid_t>(clock);
            }};
        wp_presentation_add_listener(g.presentation, &listener, &g);
        if (wl_display_roundtrip_queue(display, queue) < 0) {
            wp_presentation_destroy(g.presentation);
            g.presentation = nullptr;
        } else {
            wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(g.presentation), nullptr);
        }
    }
    wl_event_queue_destroy(queue);
    return &g;
}

std::int64_t steadynowus()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

std::int64_t steadyus(int clock, std::uint64_t sec, std::uint32_t nsec)
{
    const std::int64_t ns = static_cast<std::int64_t>(sec) * 1'000'000'000 + nsec;
    if (clock == CLOCK_MONOTONIC)
        return ns / 1000;
    timespec other{}, steady{};
    if (::clock_gettime(static_cast<clockid_t>(clock), &other) != 0 ||
        ::clock_gettime(CLOCK_MONOTONIC, &steady) != 0)
        return steadynowus();
    const auto tons = [](const timespec &t) {
        return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
    };
    return (ns + tons(steady) - tons(other)) / 1000;
}

struct WaylandFrames::Private {
    /// A buffer on the band of a ring's pool that starts at row top, handed to the
    /// compositor, or let go by it and kept to show that band again: a band that stays
    /// (text that stands or rises by parts of a pixel) makes no buffer anew for each frame,
    /// and none is destroyed (whose id the compositor would give back in a message).
    struct Held {
        Private *frames = nullptr;
        std::size_t ring = 0;
        int top = 0;
        wl_buffer *buffer = nullptr;
        /// Let go by the compositor.
        bool released = false;
    };

    /// A frame's presentation asked for.
    struct Feedback {
        Private *frames = nullptr;
        struct wp_presentation_feedback *feedback = nullptr;
        std::uint64_t tag = 0;
    };

    wl_display *display = nullptr;
    wl_surface *surface = nullptr;
    Globals *globals = nullptr;
    wl_callback *callback = nullptr;
    /// The callback is a frame's (not an empty commit's), and its tag.
    bool framecallback = false;
    std::uint64_t callbacktag = 0;
    /// In device pixels, scale of them a pixel of the surface.
    QSize size;
    int scale = 1;
    std::unique_ptr<FrameRing> ring;
    std::array<Pool, FrameRing::kRings> pools;
    std::vector<std::unique_ptr<Held>> held;
    std::vector<std::unique_ptr<Feedback>> feedbacks;
    std::function<void()> ready;
    std::function<void(std::uint32_t)> called;
    std::function<void(const Presentation &)> reported;

    ~Private()
    {
        if (callback)
            wl_callback_destroy(callback);
        for (auto &f : feedbacks)
            wp_presentation_feedback_destroy(f->feedback);
        for (auto &h : held)
            wl_buffer_destroy(h->buffer);
        for (Pool &p : pools) {
            if (p.pool)
                wl_shm_pool_destroy(p.pool);
            if (p.data)
                ::munmap(p.data, p.bytes);
        }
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
        p.pool = wl_shm_create_pool(globals->shm, fd, static_cast<int32_t>(bytes));
        ::close(fd);
        p.data = data;
        p.bytes = bytes;
        return true;
    }

    static void release(void *data, wl_buffer *)
    {
        // The buffer stays for its band; one of another band goes with a later frame's
        // requests, in the same message to the compositor, not in one of its own (which
        // would wake it, and its answer us).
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
        const bool frame = self->framecallback;
        self->framecallback = false;
        // The callback first: it tells the refresh a frame of its own may go out at, and
        // a compositor without presentation times has shown the frame at it.
        std::function<void()> ready = self->ring->owed() ? self->ready : nullptr;
        if (self->called)
            self->called(ms);
        Globals &g = *self->globals;
        if (frame && g.presentation && !g.answered && !g.silent && ++g.unanswered >= kUnanswered) {
            g.silent = true;
            for (auto &f : self->feedbacks)
                wp_presentation_feedback_destroy(f->feedback);
            self->feedbacks.clear();
        }
        if (frame && (!g.presentation || g.silent) && self->reported)
            self->reported(Presentation{self->callbacktag, true, true, 0, 0, 0});
        if (ready)
            ready();
    }

    void report(Feedback *f, const Presentation &p)
    {
        wp_presentation_feedback_destroy(f->feedback);
        std::erase_if(feedbacks, [f](const std::unique_ptr<Feedback> &o) { return o.get() == f; });
        // A discard says nothing of presentation times: headless sway discards a frame that
        // a later commit replaced, and presents none.
        globals->answered = globals->answered || p.shown;
        if (reported)
            reported(p);
    }

    static void presented(void *data, struct wp_presentation_feedback *, std::uint32_t sechi,
                          std::uint32_t seclo, std::uint32_t nsec, std::uint32_t refresh,
                          std::uint32_t seqhi, std::uint32_t seqlo, std::uint32_t flags)
    {
        auto *f = static_cast<Feedback *>(data);
        Private *self = f->frames;
        const std::uint64_t sec = (std::uint64_t{sechi} << 32) | seclo;
        // The sequence counts refreshes only for a frame shown at a vertical retrace: a
        // virtual output (headless mutter) counts the frames it painted instead.
        const bool vsync = (flags & WP_PRESENTATION_FEEDBACK_KIND_VSYNC) != 0;
        Presentation p;
        p.tag = f->tag;
        p.shown = true;
        p.ust = steadyus(self->globals->clock, sec, nsec);
        p.refreshns = refresh;
        p.seq = vsync ? (std::uint64_t{seqhi} << 32) | seqlo : 0;
        self->report(f, p);
    }

    static void discarded(void *data, struct wp_presentation_feedback *)
    {
        auto *f = static_cast<Feedback *>(data);
        Presentation p;
        p.tag = f->tag;
        f->frames->report(f, p);
    }

    /// The compositor's report of the frame about to be committed.
    void askpresentation(std::uint64_t tag)
    {
        if (!globals->presentation || globals->silent)
            return;
        auto f = std::make_unique<Feedback>();
        f->frames = this;
        f->tag = tag;
        f->feedback = wp_presentation_feedback(globals->presentation, surface);
        static const wp_presentation_feedback_listener listener = {
            [](void *, struct wp_presentation_feedback *, wl_output *) {}, &Private::presented,
            &Private::discarded};
        wp_presentation_feedback_add_listener(f->feedback, &listener, f.get());
        feedbacks.push_back(std::move(f));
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
    if (!onwayland())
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
    d.globals = globalsof(display);
    if (!d.globals)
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

bool WaylandFrames::present(const Draw &draw, std::uint64_t tag)
{
    FrameRing::Plan plan;
    if (busy() || !d->ring->owed() || !d->ring->plan(plan))
        return false;
    Pool &pool = d->pools[plan.ring];
    if (!pool.pool && !d->make(pool))
        return false;
    const int stride = d->stride();
    const std::size_t offset = static_cast<std::size_t>(plan.top) * stride;
    if (!plan.copy.isEmpty()) {
        // What the window shows unchanged, from the band on screen: a copy, not a drawing.
        const auto *from = static_cast<const uchar *>(d->pools[plan.from].data) +
                           static_cast<std::size_t>(plan.fromtop) * stride;
        auto *to = static_cast<uchar *>(pool.data) + offset;
        for (const QRect &r : plan.copy) {
            const std::size_t x = static_cast<std::size_t>(r.left()) * 4;
            const std::size_t bytes = static_cast<std::size_t>(r.width()) * 4;
            for (int y = r.top(); y <= r.bottom(); ++y) {
                const std::size_t row = static_cast<std::size_t>(y) * stride + x;
                std::memcpy(to + row, from + row, bytes);
            }
        }
    }
    if (!plan.draw.isEmpty()) {
        // The band the window shows, as an image of the window's size: no clip region (draw
        // keeps to the region itself, and a clip of many rectangles would take the painter
        // off its plain copies).
        QImage band(static_cast<uchar *>(pool.data) + offset, d->size.width(), d->size.height(),
                    stride, QImage::Format_RGB32);
        QPainter p(&band);
        draw(p, plan.draw);
    }
    // The ring's buffer of this band again when the compositor let go of it; its buffers of
    // other bands go, with this frame's requests.
    Private::Held *held = nullptr;
    std::erase_if(d->held, [&](const std::unique_ptr<Private::Held> &h) {
        if (!h->released || h->ring != plan.ring)
            return false;
        if (h->top == plan.top && !held) {
            held = h.get();
            return false;
        }
        wl_buffer_destroy(h->buffer);
        return true;
    });
    if (held) {
        held->released = false;
    } else {
        auto made = std::make_unique<Private::Held>();
        made->frames = d.get();
        made->ring = plan.ring;
        made->top = plan.top;
        made->buffer =
            wl_shm_pool_create_buffer(pool.pool, static_cast<int32_t>(offset), d->size.width(),
                                      d->size.height(), stride, WL_SHM_FORMAT_XRGB8888);
        static const wl_buffer_listener listener = {&Private::release};
        wl_buffer_add_listener(made->buffer, &listener, made.get());
        held = made.get();
        d->held.push_back(std::move(made));
    }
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
    d->ring->shown(plan);
    d->askcallback();
    d->framecallback = true;
    d->callbacktag = tag;
    d->askpresentation(tag);
    wl_surface_commit(d->surface);
    wl_display_flush(d->display);
    return true;
}

void *WaylandFrames::surfaceof(QWidget *widget)
{
    if (!onwayland())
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

void WaylandFrames::oncallback(std::function<void(std::uint32_t ms)> called)
{
    d->called = std::move(called);
}

void WaylandFrames::onpresented(std::function<void(const Presentation &)> reported)
{
    d->reported = std::move(reported);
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
