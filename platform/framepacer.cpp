// framepacer.cpp - the display's clock and the frames scheduled on it.
#include "framepacer.h"

#include "timerservice.h"

#include <algorithm>
#include <cmath>

namespace velmora {

// ---- DisplayClock ----

void DisplayClock::add(std::uint64_t msc, std::int64_t ust)
{
    if (!samples_.empty()) {
        if (msc == samples_.back().first)
            return; // told twice
        // A refresh far off a line of some length is one late report, unless a few come
        // in a row; a counter that goes back is another display's.
        const bool back = msc < samples_.back().first;
        const bool off = samples_.size() >= kTrusted &&
                         std::abs(static_cast<double>(ust - at(msc))) > period_ / 2;
        if (back || off) {
            if (++misses_ < 4 && !back)
                return;
            samples_.clear();
        }
    }
    misses_ = 0;
    samples_.emplace_back(msc, ust);
    if (samples_.size() > kSamples)
        samples_.pop_front();
    fit();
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

// ---- FramePacer ----

FramePacer::FramePacer(TimerService &timers, std::unique_ptr<RefreshSource> source,
                       Paint paint, std::function<bool()> moving)
    : timers_(timers), source_(std::move(source)), paint_(std::move(paint)),
      moving_(std::move(moving))
{
    source_->setcallback([this](const Refresh &r) { refreshed(r); });
}

FramePacer::~FramePacer() { stop(); }

void FramePacer::want()
{
    if (stopped_)
        return;
    // The source takes many requests before a refresh as one (and sends again one that
    // was lost).
    wanted_ = true;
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

std::int64_t FramePacer::frametime(std::uint64_t msc) const
{
    // Close on the frames before, the line's time is followed by at most kSlew a refresh:
    // frames a period apart show the same number of ticks give or take one, whatever a
    // late report does to the line.
    const std::int64_t line = clock_.at(msc);
    if (lastmsc_ == 0 || msc <= lastmsc_ || msc - lastmsc_ > 4)
        return line;
    const auto n = static_cast<std::int64_t>(msc - lastmsc_);
    const std::int64_t run = lastat_ + std::llround(clock_.period() * static_cast<double>(n));
    return run + std::clamp(line - run, -kSlew * n, kSlew * n);
}

void FramePacer::refreshed(const Refresh &r)
{
    if (stopped_)
        return;
    const bool moving = moving_();
    // A change after this point asks again, and the frame below shows it or the next does.
    const bool wanted = wanted_.exchange(false);
    if (!moving && !wanted)
        return; // nothing to show: the source rests
    if (r.ontime) {
        if (moving)
            source_->request();
        paint_(Frame{r.ust, r.msc, moving});
        return;
    }
    std::lock_guard lock(mutex_);
    clock_.add(r.msc, r.ust);
    // The frame of the next refresh not scheduled yet whose time is still to come: it
    // shows the scroll ticks due by then, however late this report came.
    std::uint64_t m = std::max(r.msc, lastmsc_) + 1;
    const std::int64_t soon = timers_.nowus() + kGuard;
    for (int k = 0; k < 1000 && frametime(m) < soon; ++k)
        ++m;
    const Frame frame{frametime(m), m, moving};
    lastmsc_ = m;
    lastat_ = frame.ust;
    pending_.push_back(timers_.startat(frame.ust, [this, frame] {
        if (!stopped_)
            paint_(frame);
    }));
    // The ids of frames long made are of no use to stop().
    while (pending_.size() > 8)
        pending_.pop_front();
    if (moving)
        source_->request();
}

} // namespace velmora
