// timerservice.cpp - the manual clock and the real timer thread.
#include "timerservice.h"

#include <algorithm>
#include <limits>
#include <sys/prctl.h>

namespace velmora {

// ---- ManualTimerService ----

std::uint32_t ManualTimerService::start(std::uint32_t periodms, std::uint32_t, Tick tick)
{
    if (periodms == 0)
        return 0;
    const std::uint32_t id = nextid_++;
    timers_[id] =
        Timer{periodms, now_ + periodms * 1000ull, std::make_shared<Tick>(std::move(tick))};
    return id;
}

std::uint32_t ManualTimerService::startat(std::int64_t atus, Tick tick)
{
    const std::uint32_t id = nextid_++;
    const std::uint64_t at = atus < 0 ? 0 : static_cast<std::uint64_t>(atus);
    timers_[id] = Timer{0, std::max(at, now_), std::make_shared<Tick>(std::move(tick))};
    return id;
}

void ManualTimerService::kill(std::uint32_t id)
{
    timers_.erase(id);
}

bool ManualTimerService::running(std::uint32_t id) const
{
    return timers_.count(id) != 0;
}

std::int64_t ManualTimerService::nextdue(std::uint32_t id) const
{
    const auto it = timers_.find(id);
    return it == timers_.end() ? 0 : static_cast<std::int64_t>(it->second.next);
}

std::uint32_t ManualTimerService::period(std::uint32_t id) const
{
    const auto it = timers_.find(id);
    return it == timers_.end() ? 0 : it->second.period;
}

void ManualTimerService::advanceus(std::uint64_t us)
{
    const std::uint64_t end = now_ + us;
    for (;;) {
        // The earliest due tick; ties go to the older timer (the map is ordered by id).
        auto due = timers_.end();
        for (auto it = timers_.begin(); it != timers_.end(); ++it)
            if (it->second.next <= end &&
                (due == timers_.end() || it->second.next < due->second.next))
                due = it;
        if (due == timers_.end())
            break;
        now_ = due->second.next;
        // The tick may kill its own timer: keep its function alive while it runs.
        const std::shared_ptr<Tick> tick = due->second.tick;
        const std::uint32_t id = due->first;
        if (due->second.period == 0)
            timers_.erase(due); // one tick only
        else
            due->second.next += due->second.period * 1000ull;
        // A tick that advances the clock itself runs the ticks in it as their own.
        const std::uint32_t outer = ticking_;
        ticking_ = id;
        (*tick)();
        ticking_ = outer;
    }
    now_ = end;
}

// ---- RealTimerService ----

RealTimerService::RealTimerService() : thread_([this] { run(); }) {}

RealTimerService::~RealTimerService()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        timers_.clear();
    }
    wake_.notify_all();
    thread_.join();
}

std::uint32_t RealTimerService::start(std::uint32_t periodms, std::uint32_t, Tick tick)
{
    if (periodms == 0)
        return 0;
    auto timer = std::make_shared<Timer>();
    timer->period = std::chrono::milliseconds(periodms);
    timer->tick = std::move(tick);
    timer->next = Clock::now() + timer->period;
    return add(std::move(timer));
}

std::uint32_t RealTimerService::startat(std::int64_t atus, Tick tick)
{
    auto timer = std::make_shared<Timer>();
    timer->period = Clock::duration::zero();
    timer->tick = std::move(tick);
    timer->next = Clock::time_point(std::chrono::microseconds(atus));
    return add(std::move(timer));
}

std::uint32_t RealTimerService::add(std::shared_ptr<Timer> timer)
{
    std::lock_guard lock(mutex_);
    std::uint32_t id = nextid_++;
    if (id == 0) // after a wrap of the counter: 0 means "refused"
        id = nextid_++;
    // The service thread sleeps until the earliest deadline: it is woken only when the
    // new one comes before all others (a frame a refresh would wake it twice otherwise).
    bool first = true;
    for (const auto &[other, t] : timers_)
        first = first && timer->next < t->next;
    timers_[id] = std::move(timer);
    if (first)
        wake_.notify_all();
    return id;
}

std::int64_t RealTimerService::nowus() const
{
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch())
        .count();
}

void RealTimerService::kill(std::uint32_t id)
{
    if (id == 0)
        return;
    std::unique_lock lock(mutex_);
    timers_.erase(id);
    // Called from a tick: the tick in progress is the caller itself (or another timer's,
    // and then the killed one is not running); waiting would never end.
    if (std::this_thread::get_id() == thread_.get_id())
        return;
    tickended_.wait(lock, [&] { return ticking_ != id; });
}

bool RealTimerService::running(std::uint32_t id) const
{
    std::lock_guard lock(mutex_);
    return timers_.count(id) != 0;
}

std::int64_t RealTimerService::nextdue(std::uint32_t id) const
{
    std::lock_guard lock(mutex_);
    const auto it = timers_.find(id);
    if (it == timers_.end())
        return 0;
    return std::chrono::duration_cast<std::chrono::microseconds>(
               it->second->next.time_since_epoch())
        .count();
}

std::uint32_t RealTimerService::ticking() const
{
    // Only the service thread runs ticks; any other thread is in none.
    if (std::this_thread::get_id() != thread_.get_id())
        return 0;
    std::lock_guard lock(mutex_);
    return ticking_;
}

void RealTimerService::run()
{
    // Wake-ups as close to the deadline as the kernel allows (the slack is in nanoseconds).
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    std::unique_lock lock(mutex_);
    while (!stop_) {
        auto due = timers_.end();
        for (auto it = timers_.begin(); it != timers_.end(); ++it)
            if (due == timers_.end() || it->second->next < due->second->next)
                due = it;
        if (due == timers_.end()) {
            wake_.wait(lock);
            continue;
        }
        const Clock::time_point now = Clock::now();
        if (due->second->next > now) {
            // A copy: a kill during the wait frees the timer.
            const Clock::time_point deadline = due->second->next;
            wake_.wait_until(lock, deadline);
            continue;
        }
        const std::uint32_t id = due->first;
        const std::shared_ptr<Timer> timer = due->second;
        if (timer->period == Clock::duration::zero()) {
            timers_.erase(due); // one tick only
        } else {
            // Absolute deadlines: the next one is a whole number of periods after this
            // one, the first that lies in the future; deadlines missed in a stall are
            // dropped.
            timer->next += timer->period;
            if (timer->next <= now)
                timer->next += ((now - timer->next) / timer->period + 1) * timer->period;
        }
        ticking_ = id;
        lock.unlock();
        try {
            timer->tick();
        } catch (...) {
            // A tick reports nothing; an error must not end the service thread.
        }
        lock.lock();
        ticking_ = 0;
        tickended_.notify_all();
    }
}

} // namespace velmora
