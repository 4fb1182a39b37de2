// refreshsource.cpp - the display's clock of a window, and the 20 ms timer that stands in
// for one.
#include "refreshsource.h"

#include "timerservice.h"

namespace velmora {

std::unique_ptr<RefreshSource> makerefreshsource(QWidget *widget)
{
    if (std::unique_ptr<RefreshSource> present = makepresentsource(widget))
        return present;
    // Wayland: a source on the surface's frame callbacks (wl_surface.frame) goes here, its
    // callback's time in ms x 1000 as the UST and a count of the callbacks as the MSC.
    return nullptr;
}

void TimerRefreshSource::request()
{
    std::lock_guard lock(mutex_);
    if (stopped_)
        return;
    requested_ = true;
    if (timer_ == 0)
        timer_ = timers_.start(kPeriodMs, kResolutionMs, [this] { tick(); });
}

void TimerRefreshSource::stop()
{
    std::uint32_t id = 0;
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        requested_ = false;
        id = timer_;
        timer_ = 0;
    }
    // Outside the lock: a tick in progress may be waiting for it.
    timers_.kill(id);
}

std::uint32_t TimerRefreshSource::timerid() const
{
    std::lock_guard lock(mutex_);
    return timer_;
}

void TimerRefreshSource::tick()
{
    Refresh r;
    {
        std::lock_guard lock(mutex_);
        if (stopped_ || !requested_)
            return;
        requested_ = false;
        r = Refresh{timers_.nowus(), ++msc_, true};
    }
    deliver(r);
    // Nothing asked for since: the timer stops now rather than tick once more for nothing.
    // A kill from its own tick does not wait.
    std::lock_guard lock(mutex_);
    if (!requested_ && !stopped_ && timer_ != 0) {
        timers_.kill(timer_);
        timer_ = 0;
    }
}

} // namespace velmora
