// ringsim.h - a compositor of the tests' own for frames shown from FrameRing's bands: it
// holds frames in one of a few ways and shows only each frame's damage.
#pragma once

#include "framering.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <deque>
#include <random>

namespace velmora::ringsim {

/// The number of pixels in region.
inline long long areaof(const QRegion &region)
{
    long long n = 0;
    for (const QRect &r : region)
        n += static_cast<long long>(r.width()) * r.height();
    return n;
}

/// How the compositor lets go of the frames it was given.
enum class Holding {
    /// Each frame until the next one comes (as sway does with shared memory).
    UntilTheNext,
    /// The last two frames.
    TwoFrames,
    /// Up to all of them, let go in any order.
    AnyOrder,
};

/// A compositor that holds what it is given, and what it shows: only the damage of each
/// frame is taken from it, the rest stays as it was.
class Compositor
{
public:
    Compositor(Holding holding, unsigned seed) : holding_(holding), random_(seed) {}

    void take(std::size_t ring, const QImage &band, const QRegion &damage)
    {
        if (screen_.isNull())
            screen_ = band.copy();
        QPainter p(&screen_);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect &r : damage)
            p.drawImage(r.topLeft(), band, r);
        held_.push_back(ring);
    }
    /// Lets go of frames as its way of holding says; first lets go of one when all rings
    /// are held.
    void letgo(FrameRing &frames, bool full)
    {
        std::size_t keep = 1;
        if (holding_ == Holding::TwoFrames)
            keep = 2;
        if (holding_ == Holding::AnyOrder)
            keep = std::uniform_int_distribution<std::size_t>(0, FrameRing::kRings)(random_);
        if (full)
            keep = std::min(keep, held_.size() - 1);
        while (held_.size() > keep) {
            std::size_t k = 0;
            if (holding_ == Holding::AnyOrder)
                k = std::uniform_int_distribution<std::size_t>(0, held_.size() - 1)(random_);
            frames.released(held_[k]);
            held_.erase(held_.begin() + static_cast<std::ptrdiff_t>(k));
        }
    }
    const QImage &screen() const { return screen_; }

private:
    Holding holding_;
    std::mt19937 random_;
    std::deque<std::size_t> held_;
    QImage screen_;
};

/// The rings' memory, filled with a colour no window shows, so that a row not drawn shows.
struct Rings {
    explicit Rings(const FrameRing &frames)
    {
        for (QImage &image : images) {
            image = QImage(frames.window().width(), frames.height(), QImage::Format_RGB32);
            image.fill(qRgb(255, 0, 255));
        }
    }
    /// The band of ring that a plan shows, sharing the ring's memory.
    QImage band(const FrameRing::Plan &plan, QSize window)
    {
        QImage &image = images[plan.ring];
        return QImage(image.bits() + static_cast<std::ptrdiff_t>(plan.top) * image.bytesPerLine(),
                      window.width(), window.height(), image.bytesPerLine(), QImage::Format_RGB32);
    }
    std::array<QImage, FrameRing::kRings> images;
    /// The ring shown last (-1: none yet).
    int last = -1;
};

/// Shows window (the window's pixels now) as the frames do: the plan of the next frame
/// (with a frame let go first when every ring is held), what it owes drawn into its band,
/// the band handed over; the band and the compositor's screen must both be window. Adds
/// the pixels drawn to drawn and those copied to copied.
inline ::testing::AssertionResult show(FrameRing &frames, Rings &rings, Compositor &compositor,
                                       const QImage &window, long long &drawn, long long &copied)
{
    FrameRing::Plan plan;
    if (!frames.plan(plan)) {
        compositor.letgo(frames, true);
        if (!frames.plan(plan))
            return ::testing::AssertionFailure() << "no ring is free once one is let go";
    }
    QImage band = rings.band(plan, window.size());
    {
        // The copy from the band shown last, row by row as the frames copy it.
        const QImage &source = rings.images[plan.from];
        for (const QRect &r : plan.copy)
            for (int y = r.top(); y <= r.bottom(); ++y)
                std::memcpy(band.scanLine(y) + r.left() * 4,
                            source.constScanLine(plan.fromtop + y) + r.left() * 4,
                            static_cast<std::size_t>(r.width()) * 4);
        copied += areaof(plan.copy);
        QPainter p(&band);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect &r : plan.draw) {
            p.drawImage(r.topLeft(), window, r);
            drawn += static_cast<long long>(r.width()) * r.height();
        }
    }
    if (band != window) {
        QRect wrong;
        for (int y = 0; y < window.height(); ++y)
            for (int x = 0; x < window.width(); ++x)
                if (band.pixel(x, y) != window.pixel(x, y))
                    wrong |= QRect(x, y, 1, 1);
        return ::testing::AssertionFailure()
               << "ring " << plan.ring << " at " << plan.top << " is not the window within ("
               << wrong.x() << "," << wrong.y() << " " << wrong.width() << "x" << wrong.height()
               << ")";
    }
    // Another ring than the last one shown takes what did not change from that one.
    if (rings.last >= 0 && plan.ring != static_cast<std::size_t>(rings.last) &&
        !(plan.draw - plan.damage).isEmpty())
        return ::testing::AssertionFailure() << "ring " << plan.ring << " draws beyond the damage";
    rings.last = static_cast<int>(plan.ring);
    compositor.take(plan.ring, band, plan.damage);
    if (compositor.screen() != window)
        return ::testing::AssertionFailure() << "the damage misses a change";
    frames.shown(plan);
    compositor.letgo(frames, false);
    return ::testing::AssertionSuccess();
}

} // namespace velmora::ringsim
