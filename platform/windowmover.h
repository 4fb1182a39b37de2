// windowmover.h - moving pixels of a window within itself on the X server.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QImage>
#include <QRegion>

#include <cstdint>
#include <functional>
#include <memory>

class QWidget;

namespace velmora {

/// Copies parts of a top-level widget's X11 window onto itself in the server, so that
/// pixels the window already shows are moved rather than drawn and sent again. Qt's
/// backing store does not see the copy: the caller keeps it in step.
///
/// Where the source of a copy was covered by another window the server cannot copy; it
/// reports that part, and lost is called with it (in window coordinates) from the event
/// loop. While nothing covers the window (the server says so when it changes) nothing is
/// reported, and no report is asked for: when something comes to cover it, lost is called
/// with an empty rectangle, as copies made before that news may have missed their source.
class WindowMover : public QAbstractNativeEventFilter
{
public:
    /// The mover of widget's window, or nullptr when the application does not run on X11.
    /// Made before the window is mapped, it learns at once that nothing covers it.
    static std::unique_ptr<WindowMover> create(QWidget *widget,
                                               std::function<void(const QRect &)> lost);
    ~WindowMover() override;

    /// Moves the pixels of dest - (0, dy), in window coordinates, to dest.
    void move(const QRegion &dest, int dy);
    /// Whether put() can send pixels: the window's visual takes RGB32 pixels as they are.
    bool canput() const;
    /// Sends the pixels of an RGB32 image to the window with its top-left corner at at.
    void put(const QImage &image, QPoint at);
    /// An image of size pixels in memory the server shares (MIT-SHM), to be drawn into and
    /// then sent with share(); nullptr when the server has no such memory (or not over this
    /// connection) or the window's visual does not take RGB32 pixels. One is given only once
    /// the server has processed what was sent from it last: when all still wait, after a
    /// round trip to the server.
    QImage *shared(QSize size);
    /// Sends region (in window coordinates, the image's too) of the image shared() gave
    /// last to the window, in one request clipped to it.
    void share(const QRegion &region);
    /// Sends what was asked for to the server.
    void flush();
    /// The native window it moves pixels of.
    quintptr window() const;

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *result) override;

private:
    WindowMover() = default;
    struct Private;
    struct Segment;
    std::unique_ptr<Private> d;
};

} // namespace velmora
