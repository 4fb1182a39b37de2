// waylandframes.h - the window's frames on Wayland from buffers of our own.
#pragma once

#include <QRegion>
#include <QSize>

#include <cstdint>
#include <functional>
#include <memory>

class QPainter;
class QWidget;

namespace velmora {

/// What the compositor reported of a frame that went out (wp_presentation): shown at ust
/// (the steady clock's microseconds), its next refresh refreshns later (0: not known), at
/// its refresh counter seq (0: it has none); or not shown at all. A compositor without
/// presentation times, or one that offers them and never reports a frame (headless sway),
/// reports each frame at its frame callback, as shown then (fromcallback: the callback's
/// time and count are the source's, ust and seq are 0). tag is the frame's own, given to
/// present().
struct Presentation {
    std::uint64_t tag = 0;
    bool shown = false;
    bool fromcallback = false;
    std::int64_t ust = 0;
    std::uint32_t refreshns = 0;
    std::uint64_t seq = 0;
};

/// The time of clock (a clock_gettime clock) sec + nsec on the steady clock, in
/// microseconds: as it is for CLOCK_MONOTONIC, else through the two clocks' offset now.
std::int64_t steadyus(int clock, std::uint64_t sec, std::uint32_t nsec);

/// Shows a top-level widget's frames on its Wayland surface from shared memory of our own,
/// past Qt's backing store, which copies its whole buffer before every paint while the
/// compositor holds the last one. The memory is a few rings taller than the window (see
/// FrameRing): pixels that move by whole rows are shown from a band further along instead of
/// drawn again, and each ring draws only what changed since it was last shown. A frame goes
/// out only when the compositor has called back for the one before. Qt's backing store does
/// not see these frames: the caller keeps it in step before Qt paints again.
class WaylandFrames
{
public:
    /// Paints region (window coordinates, device pixels) of the latest frame with painter.
    using Draw = std::function<void(QPainter &painter, const QRegion &region)>;

    /// The frames of widget's surface in device pixels, scale of them a pixel of the
    /// widget, or nullptr when the application does not run on Wayland (or the surface is
    /// not there yet, or its device pixel ratio is not scale). ready is called from the
    /// event loop when a frame may go out again and changes wait.
    static std::unique_ptr<WaylandFrames> create(QWidget *widget, int scale,
                                                 std::function<void()> ready);
    ~WaylandFrames();

    /// The window's pixels in region are to change: every ring owes them.
    void change(const QRegion &region);
    /// The window's pixels move by dy rows (up when negative) over its whole width; then
    /// differs is what differs from the moved pixels and damage what differs from the
    /// pixels before the move (window coordinates).
    void move(int dy, const QRegion &differs, const QRegion &damage);
    /// Whether a frame waits for the compositor's call back.
    bool busy() const;
    /// Shows the changes in a ring the compositor does not hold, drawn by draw; false when
    /// none could be (busy, no memory): the changes then still wait. The compositor's
    /// report of the frame comes with tag (onpresented).
    bool present(const Draw &draw, std::uint64_t tag = 0);
    /// The Wayland surface of widget's window; nullptr when there is none (or no Wayland).
    static void *surfaceof(QWidget *widget);
    /// The surface the frames go to, to tell a new one from it.
    void *surface() const;
    /// The size of the frames in device pixels (the window's when they were made).
    QSize size() const;
    /// Has called told the time (ms) of each of the compositor's frame callbacks, from the
    /// event loop.
    void oncallback(std::function<void(std::uint32_t ms)> called);
    /// Has reported told what the compositor reports of each frame that went out, from the
    /// event loop.
    void onpresented(std::function<void(const Presentation &)> reported);
    /// Has the compositor call back at its next refresh though no frame goes out (a commit
    /// of nothing new), unless a callback is awaited already; a frame waits for it as for
    /// any other.
    void ask();

private:
    WaylandFrames() = default;
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace velmora
