// refreshsource.cpp - the display's clock of a window, and the 20 ms timer that stands in
// for one.
#include "refreshsource.h"

#include "framepacer.h"
#include "timerservice.h"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

/// A source's stop: no request honoured afterwards, and its timer ended outside the lock
/// (a tick in progress may be waiting for it).
void stopsource(TimerService &timers, std::mutex &mutex, bool &stopped, bool &requested,
                std::uint32_t &timer)
{
    std::uint32_t id = 0;
    {
        std::lock_guard lock(mutex);
        stopped = true;
        requested = false;
        id = timer;
        timer = 0;
    }
    timers.kill(id);
}

} // namespace

std::unique_ptr<RefreshSource> makerefreshsource(QWidget *widget)
{
    if (std::unique_ptr<RefreshSource> present = makepresentsource(widget))
        return present;
    // Wayland's frame callbacks come through the window's own frames: the window makes
    // their source (CallbackRefreshSource).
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
    stopsource(timers_, mutex_, stopped_, requested_, timer_);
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

// ---- CallbackRefreshSource ----

CallbackRefreshSource::CallbackRefreshSource(TimerService &timers, Post post,
                                             std::function<bool()> ask)
    : timers_(timers), post_(std::move(post)), ask_(std::move(ask)),
      clock_(std::make_unique<DisplayClock>())
{
}

CallbackRefreshSource::~CallbackRefreshSource()
{
    stop();
}

void CallbackRefreshSource::request()
{
    {
        std::lock_guard lock(mutex_);
        const std::int64_t now = timers_.nowus();
        if (stopped_ || (requested_ && now - askedat_ < kAskAgainUs))
            return;
        requested_ = true;
        askedat_ = now;
    }
    post_([this] { arm(); });
}

void CallbackRefreshSource::anchor()
{
    {
        // While callbacks come (the frames that go out ask for them) the next one serves;
        // only after a while without one is one asked for.
        std::lock_guard lock(mutex_);
        if (stopped_)
            return;
        if (msc_ != 0 && timers_.nowus() - lastust_ < kAnchorWaitUs) {
            anchored_ = true;
            return;
        }
    }
    request();
}

void CallbackRefreshSource::arm()
{
    {
        std::lock_guard lock(mutex_);
        if (stopped_ || !requested_)
            return;
    }
    if (ask_())
        return;
    std::lock_guard lock(mutex_);
    if (!stopped_ && fallback_ == 0)
        fallback_ = timers_.startat(timers_.nowus() + TimerRefreshSource::kPeriodMs * 1000,
                                    [this] { fallback(); });
}

void CallbackRefreshSource::fallback()
{
    Refresh r;
    {
        std::lock_guard lock(mutex_);
        fallback_ = 0;
        if (stopped_ || !requested_)
            return;
        requested_ = false;
        r = count(timers_.nowus());
    }
    deliver(r);
}

void CallbackRefreshSource::called(std::uint32_t ms)
{
    Refresh r;
    {
        std::lock_guard lock(mutex_);
        if (stopped_)
            return;
        r = count(ustof(ms, timers_.nowus()));
        if (!requested_ && !anchored_)
            return;
        requested_ = false;
        anchored_ = false;
    }
    deliver(r);
}

void CallbackRefreshSource::stop()
{
    stopsource(timers_, mutex_, stopped_, requested_, fallback_);
}

std::int64_t CallbackRefreshSource::ustof(std::uint32_t ms, std::int64_t nowus)
{
    const std::int64_t nowms = nowus / 1000;
    const auto off = static_cast<std::int32_t>(ms - static_cast<std::uint32_t>(nowms));
    if (off < -1000 || off > 1000)
        return nowus;
    return (nowms + off) * 1000;
}

Refresh CallbackRefreshSource::count(std::int64_t ust)
{
    // A callback comes at every refresh only while frames go out; across a pause the
    // refreshes the compositor let pass are counted from the period.
    std::uint64_t steps = 1;
    if (msc_ != 0 && ust > lastust_)
        steps = static_cast<std::uint64_t>(std::max<long long>(
            1, std::llround(static_cast<double>(ust - lastust_) / clock_->period())));
    msc_ += steps;
    lastust_ = ust;
    clock_->add(msc_, ust);
    return Refresh{ust, msc_, false};
}

} // namespace velmora
