// framering.h - which rows of which buffer a frame needs drawn, when frames move rows.
#pragma once

#include <QRect>
#include <QRegion>
#include <QSize>

#include <array>
#include <cstdint>

namespace velmora {

/// region as a few rectangles that cover it, for a compositor that takes each rectangle
/// on its own (a clip and a copy each): runs of its rectangles, from the top down, become
/// their bounding box while that box is at most twice the pixels it covers.
QRegion coarsedamage(const QRegion &region);

/// The bookkeeping of a window's frames kept in a few tall buffers ("rings"), each one
/// taller than the window. A frame shows a window-sized band of one ring, starting at some
/// row of it. When the window's pixels move up or down by whole rows, the next frame shows a
/// band further down or up instead of drawing those rows again: only what the move did not
/// bring along is drawn. Each ring remembers what it owes (rows it never drew, and every
/// change since it was last shown), so a ring that comes back after others were shown draws
/// only that. Only the band a ring last showed is kept: any other row is drawn again. What
/// a ring owes but the window did not change since the last frame is copied from the band
/// of the ring shown last, which holds the pixels on screen: a frame that changes every
/// row it shows (text risen by a part of a pixel) draws only its own change, however many
/// frames ago its ring was shown.
///
/// Rows are counted in the content's own coordinates: a row of the window at y shows content
/// row y + travel, where travel grows as the pixels move up. A ring keeps content rows
/// base..base + height - 1.
class FrameRing
{
public:
    static constexpr std::size_t kRings = 3;

    /// What the next frame draws and shows.
    struct Plan {
        /// The ring to draw into, and the row of it the window's top shows.
        std::size_t ring = 0;
        int top = 0;
        /// What must be drawn into that ring, in window coordinates (the band's rows).
        QRegion draw;
        /// What is copied into the band first, from the same place of the band of ring from
        /// at row fromtop (the frame shown last): where the window is what it showed.
        QRegion copy;
        std::size_t from = 0;
        int fromtop = 0;
        /// What the compositor must show anew (window coordinates), in a few rectangles.
        QRegion damage;
    };

    /// A window of size window; each ring has its rows plus extra rows.
    FrameRing(QSize window, int extra);

    QSize window() const { return window_; }
    int height() const { return window_.height() + extra_; }

    /// The window's pixels in region change.
    void change(const QRegion &region);
    /// The window's pixels move by dy rows (up when negative) over its whole width; then
    /// differs (window coordinates) is what differs from the moved pixels, and damage what
    /// differs from the pixels shown before the move. The rows the move brings in from
    /// beyond the window are drawn again in every ring: changes never reach rows outside
    /// it.
    void move(int dy, const QRegion &differs, const QRegion &damage);
    /// Whether changes wait to be shown.
    bool owed() const { return !damage_.isEmpty(); }

    /// The plan of the next frame in a ring no frame of which the compositor still holds;
    /// false when all are held (the changes then wait).
    bool plan(Plan &plan);
    /// The frame of plan was drawn and handed to the compositor, which holds it until it
    /// releases it.
    void shown(const Plan &plan);
    /// The compositor let go of one frame of ring.
    void released(std::size_t ring);
    /// Whether the compositor holds a frame of ring.
    bool held(std::size_t ring) const { return rings_[ring].held > 0; }

private:
    struct Ring {
        bool based = false;
        /// The content row of the ring's row 0.
        std::int64_t base = 0;
        /// Whether a band of it was shown since it was based, the top of the last one, and
        /// what of that band changed since, in the ring's rows. Every row outside that band
        /// is owed whole.
        bool drawn = false;
        int top = 0;
        QRegion owed;
        int held = 0;
    };

    QRect rows(int top) const { return QRect(0, top, window_.width(), window_.height()); }
    void owe(const QRegion &region);

    QSize window_;
    int extra_ = 0;
    std::int64_t travel_ = 0;
    /// Which way the pixels last moved: up (+1) or down (-1).
    int heading_ = 1;
    QRegion damage_;
    std::array<Ring, kRings> rings_;
    /// The ring whose band was shown last, and that band's top: its pixels are the screen's.
    bool shownany_ = false;
    std::size_t lastring_ = 0;
    int lasttop_ = 0;
};

} // namespace velmora
