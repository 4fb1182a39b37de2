// framepacer.cpp - the display's clock and the frames scheduled on it.
#include "framepacer.h"

#include "timerservice.h"

#include <algorithm>
#include <cmath>

namespace velmora {

// ---- DisplayClock ----

void DisplayClock::add(std::uint64_t msc, std::int64_t ust, bool newline, double period)
{
    if (newline) {
        samples_.clear();
        if (period >= 1e3 && period <= 1e6)
            period_ = period;
    }
    if (!samples_.empty()) {
        if (msc == samples_.back().first)
            return; // told twice
        // A refresh far off a line of some length is one late report, unless a few come
        // in a row; a counter that goes back, or one many refreshes off the line (a late
        // report is late by a refresh or two at most), is another display's.
        const bool back = msc < samples_.back().first;
        const double miss = std::abs(static_cast<double>(ust - at(msc)));
        const bool off = samples_.size() >= kTrusted && miss > period_ / 2;
        const bool other = back || (off && miss > period_ * 4);
        if (off || other) {
            if (++misses_ < 4 && !other)
                return;
            samples_.clear();
        }
    }
    misses_ = 0;
    samples_.emplace_back(msc, ust);
    if (samples_.size() > window_)
        samples_.pop_front();
    fit();
}

void DisplayClock::setwindow(std::size_t samples)
{
    window_ = std::max<std::size_t>(samples, 2);
    while (samples_.size() > window_)
        samples_.pop_front();
}

void DisplayClock::fit()
{
    // Least squares over the samples, relative to the newest one.
    const auto [lastmsc, lastust] = samples_.back();
    basemsc_ = lastmsc;
    base_ = static_cast<double>(lastust);
    const double n = static_cast<double>(samples_.size());
    if (samples_.size() < 2)
        return;
    double sx = 0, sy = 0;
    for (const auto &[msc, ust] : samples_) {
        sx -= static_cast<double>(lastmsc - msc);
        sy += static_cast<double>(ust - lastust);
    }
    const double mx = sx / n, my = sy / n;
    double sxx = 0, sxy = 0;
    for (const auto &[msc, ust] : samples_) {
        const double dx = -static_cast<double>(lastmsc - msc) - mx;
        sxx += dx * dx;
        sxy += dx * (static_cast<double>(ust - lastust) - my);
    }
    if (sxx <= 0)
        return;
    const double slope = sxy / sxx;
    // Between 1 kHz and 1 Hz: anything else is no display's.
    if (slope >= 1e3 && slope <= 1e6)
        period_ = slope;
    base_ = static_cast<double>(lastust) + my - period_ * mx;
}

std::int64_t DisplayClock::at(std::uint64_t msc) const
{
    const double refreshes = msc >= basemsc_ ? static_cast<double>(msc - basemsc_)
                                             : -static_cast<double>(basemsc_ - msc);
    return std::llround(base_ + period_ * refreshes);
}

std::uint64_t DisplayClock::before(std::int64_t ust) const
{
    const double refreshes = std::floor((static_cast<double>(ust) - base_) / period_);
    const double msc = static_cast<double>(basemsc_) + refreshes;
    return msc <= 0 ? 0 : static_cast<std::uint64_t>(msc);
}

// ---- FramePacer ----

FramePacer::FramePacer(TimerService &timers, std::unique_ptr<RefreshSource> source, Paint paint,
                       std::function<bool()> moving)
    : timers_(timers), source_(std::move(source)), paint_(std::move(paint)),
      moving_(std::move(moving)), follow_(source_->everyframe())
{
    clock_.setwindow(follow_ ? DisplayClock::kFollowed : DisplayClock::kSamples);
    source_->setcallback([this](const Refresh &r) { refreshed(r); });
}

FramePacer::~FramePacer()
{
    stop();
}

void FramePacer::want()
{
    if (stopped_)
        return;
    // While frames follow one another they see the change; else the next refresh starts
    // them. (The frame that ends the run looks again after it cleared chaining_.) The
    // source takes many requests before a refresh as one, and sends again one that was lost.
    wanted_ = true;
    if (chaining_)
        return;
    bool direct = false;
    {
        // With the display's line learnt well and lately, the frame of the next refresh on it is
        // scheduled at once: no report to wait for, which would make it a refresh later.
        std::lock_guard lock(mutex_);
        if (chaining_ || stopped_)
            return;
        const std::int64_t now = timers_.nowus();
        direct = clock_.trusted() && now - clock_.newest() <= kFreshUs;
        if (direct)
            schedule(clock_.before(now));
    }
    // The display is asked all the same, to keep its line fresh while changes come at rest.
    if (direct)
        source_->anchor();
    else
        source_->request();
}

void FramePacer::stop()
{
    if (stopped_.exchange(true))
        return;
    source_->stop();
    std::deque<std::uint32_t> ids;
    {
        std::lock_guard lock(mutex_);
        ids.swap(pending_);
    }
    for (const std::uint32_t id : ids)
        timers_.kill(id);
}

std::int64_t FramePacer::online(std::uint64_t msc) const
{
    return clock_.at(msc) + (follow_ ? kAfterRefresh : 0);
}

bool FramePacer::offline() const
{
    return lastmsc_ != 0 &&
           std::abs(static_cast<double>(online(lastmsc_) - lastat_)) > clock_.period() / 2;
}

std::int64_t FramePacer::frametime(std::uint64_t msc) const
{
    // Close on the frames before, the line's time is followed by at most kSlew a refresh:
    // frames a period apart show the same number of ticks give or take one, whatever a
    // late report does to the line. A line through every frame's refresh is the
    // compositor's own phase, which the frames keep to, a little after its refresh (known
    // to a millisecond or so): a frame goes out between two refreshes and is shown at the
    // second, however its callbacks come. A line that rests on a few refreshes only (a new
    // one) is followed as it is learnt, and frames whose count is not the line's any more
    // are on it again at once.
    const std::int64_t line = online(msc);
    if (follow_ || !clock_.trusted() || lastmsc_ == 0 || msc <= lastmsc_ || msc - lastmsc_ > 4 ||
        offline())
        return line;
    const auto n = static_cast<std::int64_t>(msc - lastmsc_);
    const std::int64_t run = lastat_ + std::llround(clock_.period() * static_cast<double>(n));
    return run + std::clamp(line - run, -kSlew * n, kSlew * n);
}

void FramePacer::refreshed(const Refresh &r)
{
    if (stopped_)
        return;
    if (r.ontime) {
        const bool moving = moving_();
        // A change after this point asks again, and this frame shows it or the next does.
        if (!wanted_.exchange(false) && !moving)
            return; // nothing to show: the source rests
        if (moving)
            source_->request();
        paint_(Frame{r.ust, r.msc, moving});
        return;
    }
    std::lock_guard lock(mutex_);
    if (r.newline) {
        follow_ = source_->everyframe();
        clock_.setwindow(follow_ ? DisplayClock::kFollowed : DisplayClock::kSamples);
    }
    clock_.add(r.msc, r.ust, r.newline, r.period);
    if (r.newline && lastmsc_ != 0) {
        // The frames go on from this refresh, counted on the new line.
        lastmsc_ = r.msc;
        lastat_ = r.ust;
    }
    // Frames that follow one another take this report for the clock alone.
    if (chaining_ || stopped_)
        return;
    const bool moving = moving_();
    if (!wanted_.exchange(false) && !moving)
        return;
    schedule(r.msc);
}

void FramePacer::schedule(std::uint64_t after)
{
    // The frame of the next refresh not scheduled yet whose time is still to come: it
    // shows the scroll ticks due by then, however late the report before it came. A last
    // frame far ahead of after was on another counter (another output): it is left behind.
    const bool othercounter = lastmsc_ > after + 4;
    const std::int64_t soon = timers_.nowus() + kGuard;
    std::uint64_t m = (othercounter ? after : std::max(after, lastmsc_)) + 1;
    if (offline())
        m = clock_.before(soon) + 1;
    for (int k = 0; k < 1000 && frametime(m) < soon; ++k)
        ++m;
    const std::int64_t at = frametime(m);
    lastmsc_ = m;
    lastat_ = at;
    chaining_ = true;
    pending_.push_back(timers_.startat(at, [this, m, at] { frame(m, at); }));
    // The ids of frames long made are of no use to stop().
    while (pending_.size() > 8)
        pending_.pop_front();
}

void FramePacer::frame(std::uint64_t msc, std::int64_t at)
{
    if (stopped_)
        return;
    const bool moving = moving_();
    wanted_ = false; // what changed so far is in this frame
    paint_(Frame{at, msc, moving});
    std::lock_guard lock(mutex_);
    if (stopped_)
        return;
    // While the text moves (or a change came meanwhile) the next refresh's frame follows
    // on the clock; the display is asked now and then to keep the clock on its refreshes.
    bool more = moving || wanted_;
    if (!more) {
        chaining_ = false;
        more = wanted_; // a want() that saw chaining_ before it was cleared
        chaining_ = more;
    }
    if (!more)
        return;
    // lastmsc_: this frame's refresh, or the same on a new line (refreshed).
    schedule(lastmsc_);
    if (++sinceanchor_ >= (follow_ ? 1 : kAnchor)) {
        sinceanchor_ = 0;
        source_->anchor();
    }
}

} // namespace velmora
