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

/// When the compositor last asked for a frame: the time of its last frame callback (ms, the
/// compositor's clock) and how many it has sent.
struct FrameClock {
    std::uint32_t ms = 0;
    std::uint64_t count = 0;
};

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
    /// Whether changes wait to be shown.
    bool owed() const;
    /// Shows the changes in a ring the compositor does not hold, drawn by draw; false when
    /// none could be (busy, no memory): the changes then still wait.
    bool present(const Draw &draw);
    /// The Wayland surface of widget's window; nullptr when there is none (or no Wayland).
    static void *surfaceof(QWidget *widget);
    /// The surface the frames go to, to tell a new one from it.
    void *surface() const;
    /// The size of the frames in device pixels (the window's when they were made).
    QSize size() const;
    /// The compositor's frame callbacks so far.
    FrameClock clock() const;
    /// Has called told the time (ms) of each of the compositor's frame callbacks, from the
    /// event loop.
    void oncallback(std::function<void(std::uint32_t ms)> called);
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
