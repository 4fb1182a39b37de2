// framering.cpp - which rows of which buffer a frame needs drawn, when frames move rows.
#include "framering.h"

#include <algorithm>
#include <cstdlib>

namespace velmora {

QRegion coarsedamage(const QRegion &region)
{
    if (region.rectCount() <= 1)
        return region;
    const auto area = [](const QRect &r) { return static_cast<long long>(r.width()) * r.height(); };
    QRegion out;
    QRect box;
    long long covered = 0;
    // The rectangles come in bands from the top down.
    for (const QRect &r : region) {
        const QRect joined = box.isNull() ? r : box | r;
        if (!box.isNull() && area(joined) > 2 * (covered + area(r))) {
            out += box;
            box = r;
            covered = area(r);
            continue;
        }
        box = joined;
        covered += area(r);
    }
    out += box;
    return out;
}

FrameRing::FrameRing(QSize window, int extra) : window_(window), extra_(std::max(extra, 0)) {}

void FrameRing::owe(const QRegion &region)
{
    const QRegion r = region & QRect(QPoint(0, 0), window_);
    if (r.isEmpty())
        return;
    for (Ring &ring : rings_) {
        // Outside the band it last showed a ring owes everything already.
        if (!ring.drawn)
            continue;
        const std::int64_t at = travel_ - ring.base;
        if (at <= ring.top - window_.height() || at >= ring.top + window_.height())
            continue;
        ring.owed += r.translated(0, static_cast<int>(at)) & rows(ring.top);
    }
}

void FrameRing::change(const QRegion &region)
{
    owe(region);
    damage_ += region & QRect(QPoint(0, 0), window_);
}

void FrameRing::move(int dy, const QRegion &differs, const QRegion &damage)
{
    if (dy != 0) {
        travel_ -= dy;
        heading_ = dy < 0 ? 1 : -1;
    }
    owe(differs);
    // The rows the move brings in from beyond the window: no change reached them while
    // they were out of it, so a ring that kept them from before (they left and came back
    // while it was not shown) keeps no more than what its band showed back then.
    const int in = std::min(std::abs(dy), window_.height());
    if (in > 0)
        owe(QRect(0, dy > 0 ? 0 : window_.height() - in, window_.width(), in));
    damage_ += damage & QRect(QPoint(0, 0), window_);
}

bool FrameRing::plan(Plan &plan)
{
    std::size_t pick = kRings;
    for (std::size_t i = 0; i < kRings; ++i)
        if (rings_[i].held == 0) {
            pick = i;
            break;
        }
    if (pick == kRings)
        return false;
    Ring &ring = rings_[pick];
    const std::int64_t at = travel_ - ring.base;
    if (!ring.based || at < 0 || at + window_.height() > height()) {
        // Based anew, with room for the pixels to go on the way they last moved.
        ring.based = true;
        ring.base = heading_ > 0 ? travel_ : travel_ - extra_;
        ring.drawn = false;
        ring.owed = QRegion();
    }
    plan.ring = pick;
    plan.top = static_cast<int>(travel_ - ring.base);
    const QRect band = rows(plan.top);
    // What the ring kept: the band it showed last, less what changed since.
    const QRegion kept = ring.drawn ? QRegion(rows(ring.top)) - ring.owed : QRegion();
    const QRegion owed = (QRegion(band) - kept).translated(0, -plan.top);
    plan.damage = coarsedamage(damage_);
    plan.copy = QRegion();
    plan.draw = owed;
    if (shownany_ && lastring_ != pick) {
        // Outside the damage the window is what the last band shows.
        plan.from = lastring_;
        plan.fromtop = lasttop_;
        plan.copy = owed - damage_;
        plan.draw = owed & damage_;
    }
    return true;
}

void FrameRing::shown(const Plan &plan)
{
    Ring &ring = rings_[plan.ring];
    ring.drawn = true;
    ring.top = plan.top;
    ring.owed = QRegion();
    ++ring.held;
    damage_ = QRegion();
    shownany_ = true;
    lastring_ = plan.ring;
    lasttop_ = plan.top;
}

void FrameRing::released(std::size_t ring)
{
    if (ring < kRings && rings_[ring].held > 0)
        --rings_[ring].held;
}

} // namespace velmora
