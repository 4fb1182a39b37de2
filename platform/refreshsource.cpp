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

// ---- GapPeriod ----

void GapPeriod::add(std::int64_t lastust, std::int64_t ust)
{
    const std::int64_t gap = ust - lastust;
    if (lastust == 0 || gap <= 0 || gap > 1'000'000)
        return;
    gaps_[next_] = gap;
    next_ = (next_ + 1) % kGaps;
    count_ = std::min(count_ + 1, kGaps);
    if (count_ < 5)
        return;
    // Gaps are whole refreshes: the single ones are the shortest that come often. Frames
    // that go out at every refresh and every second one by turns (a pacer on a period
    // gone wrong) give gaps of one and two refreshes half and half.
    std::int64_t sorted[kGaps];
    std::copy(gaps_, gaps_ + count_, sorted);
    std::nth_element(sorted, sorted + count_ / 4, sorted + count_);
    const std::int64_t single = sorted[count_ / 4];
    if (single > kLongest)
        return;
    std::int64_t sum = 0;
    std::size_t n = 0;
    for (std::size_t k = 0; k < count_; ++k)
        if (std::abs(gaps_[k] - single) <= kTolerance) {
            sum += gaps_[k];
            ++n;
        }
    // A few gaps of whole ms say little: as frames grow sparse the period stays.
    if (4 * n >= count_ && (n >= kFewest || n == count_))
        period_ = static_cast<double>(sum) / static_cast<double>(n);
}

// ---- CallbackRefreshSource ----

CallbackRefreshSource::CallbackRefreshSource(TimerService &timers, Post post,
                                             std::function<bool()> ask)
    : timers_(timers), post_(std::move(post)), ask_(std::move(ask)),
      clock_(std::make_unique<DisplayClock>(DisplayClock::kFollowed))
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
    std::unique_lock lock(mutex_);
    if (stopped_)
        return;
    // The compositor's ms is its time rounded down: the middle of it is nearer the truth.
    const std::int64_t ust = ustof(ms, timers_.nowus()) + 500;
    // Once frames are presented, their times and counters are the display's clock; the
    // callback only says that the next frame may go out.
    if (presentedmsc_ != 0) {
        answer(lock, Refresh{presentedust_, presentedmsc_, false, newline_,
                             newline_ ? periodlocked() : 0});
        return;
    }
    Refresh r = count(ust);
    r.newline = newline_;
    r.period = newline_ ? periodlocked() : 0;
    answer(lock, r);
}

void CallbackRefreshSource::answer(std::unique_lock<std::mutex> &lock, const Refresh &r)
{
    if (!requested_ && !anchored_)
        return;
    requested_ = false;
    anchored_ = false;
    newline_ = false;
    lock.unlock();
    deliver(r);
}

Refresh CallbackRefreshSource::presented(std::int64_t ust, std::uint32_t refreshns,
                                         std::uint64_t seq)
{
    std::lock_guard lock(mutex_);
    if (refreshns != 0)
        refresh_ = refreshns / 1000.0;
    if (presentedmsc_ != 0)
        presentgaps_.add(presentedust_, ust);
    seq_ = seq;
    const double period = periodlocked();
    const auto steps = [&](std::int64_t from) {
        return std::llround(static_cast<double>(ust - from) / period);
    };
    std::uint64_t msc = 0;
    if (presentedmsc_ == 0) {
        // The first presentation goes on from the refreshes counted so far.
        const long long n = msc_ == 0 ? 1 : steps(lastust_);
        msc = static_cast<std::uint64_t>(std::max<long long>(1, static_cast<long long>(msc_) + n));
        newline_ = true;
    } else if (ust <= presentedust_) {
        return Refresh{presentedust_, presentedmsc_, false}; // told out of order
    } else if (seq != 0 && lastseq_ != 0 && seq > lastseq_) {
        msc = presentedmsc_ + (seq - lastseq_);
    } else {
        msc = presentedmsc_ +
              static_cast<std::uint64_t>(std::max<long long>(1, steps(presentedust_)));
    }
    presentedmsc_ = msc;
    presentedust_ = ust;
    lastseq_ = seq;
    if (msc > msc_) {
        msc_ = msc;
        lastust_ = ust;
    }
    return Refresh{ust, msc, false};
}

bool CallbackRefreshSource::everyframe() const
{
    std::lock_guard lock(mutex_);
    return presentedmsc_ == 0;
}

double CallbackRefreshSource::period() const
{
    std::lock_guard lock(mutex_);
    return periodlocked();
}

Refresh CallbackRefreshSource::last() const
{
    std::lock_guard lock(mutex_);
    if (presentedmsc_ == 0 && clock_->trusted())
        return Refresh{clock_->at(msc_), msc_, false};
    return Refresh{lastust_, msc_, false};
}

double CallbackRefreshSource::periodlocked() const
{
    // Without a counter of retraces the refresh a compositor gives may be nominal (weston's
    // X11 output shows a frame every 20-25 ms and gives 16.7): its frames' gaps then tell
    // the period, unless they are a whole number of its refreshes (frames that go out at
    // every second or third refresh).
    const double gaps = seq_ == 0 ? presentgaps_.period(0) : 0;
    if (refresh_ > 0) {
        const double k = std::max(1.0, std::round(gaps / refresh_));
        return gaps > 0 && std::abs(gaps - k * refresh_) > 0.1 * refresh_ ? gaps : refresh_;
    }
    return gaps > 0 ? gaps : gaps_.period(clock_->period());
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
    // refreshes the compositor let pass are counted from the period of single gaps.
    gaps_.add(msc_ == 0 ? 0 : lastust_, ust);
    std::uint64_t steps = 1;
    if (msc_ != 0 && ust > lastust_)
        steps = static_cast<std::uint64_t>(std::max<long long>(
            1, std::llround(static_cast<double>(ust - lastust_) / periodlocked())));
    msc_ += steps;
    lastust_ = ust;
    // Across a longer pause the count is the period's guess, and the compositor's timer has
    // drifted meanwhile: the line starts again from this refresh, here and where it is told.
    const bool pause = steps > kPauseRefreshes;
    newline_ = newline_ || pause;
    clock_->add(msc_, ust, pause);
    return Refresh{ust, msc_, false};
}

} // namespace velmora
