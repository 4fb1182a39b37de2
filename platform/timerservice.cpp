// timerservice.cpp - the manual clock and the real timer thread.
#include "timerservice.h"

#include <chrono>
#include <limits>
#include <sys/prctl.h>

namespace velmora {

std::uint32_t ManualTimerService::start(std::uint32_t periodms, std::uint32_t, Tick tick)
{
    if (periodms == 0)
        return 0;
    const std::uint32_t id = nextid_++;
    timers_[id] = Timer{periodms, now_ + periodms, std::make_shared<Tick>(std::move(tick))};
    return id;
}

void ManualTimerService::kill(std::uint32_t id) { timers_.erase(id); }

bool ManualTimerService::running(std::uint32_t id) const { return timers_.count(id) != 0; }

std::uint32_t ManualTimerService::period(std::uint32_t id) const
{
    const auto it = timers_.find(id);
    return it == timers_.end() ? 0 : it->second.period;
}

void ManualTimerService::advance(std::uint64_t ms)
{
    const std::uint64_t end = now_ + ms;
    for (;;) {
        // The earliest due tick; ties go to the older timer.
        std::uint32_t due = 0;
        std::uint64_t when = std::numeric_limits<std::uint64_t>::max();
        for (const auto &[id, t] : timers_)
            if (t.next <= end && t.next < when) {
                due = id;
                when = t.next;
            }
        if (due == 0)
            break;
        now_ = when;
        Timer &t = timers_[due];
        t.next += t.period;
        const std::shared_ptr<Tick> tick = t.tick; // the tick may kill its own timer
        (*tick)();
    }
    now_ = end;
}

struct RealTimerService::Timer {
    std::uint32_t period;
    std::chrono::steady_clock::time_point next;
    Tick tick;
};

RealTimerService::RealTimerService() : thread_([this] { run(); }) {}

RealTimerService::~RealTimerService()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

std::uint32_t RealTimerService::start(std::uint32_t periodms, std::uint32_t, Tick tick)
{
    if (periodms == 0)
        return 0;
    std::lock_guard lock(mutex_);
    const std::uint32_t id = nextid_++;
    auto timer = std::make_shared<Timer>();
    timer->period = periodms;
    timer->next = std::chrono::steady_clock::now() + std::chrono::milliseconds(periodms);
    timer->tick = std::move(tick);
    timers_[id] = std::move(timer);
    wake_.notify_all();
    return id;
}

void RealTimerService::kill(std::uint32_t id)
{
    std::unique_lock lock(mutex_);
    timers_.erase(id);
    // A tick that kills its own timer must not wait for itself.
    if (std::this_thread::get_id() == threadid_)
        return;
    tickended_.wait(lock, [&] { return ticking_ != id; });
}

bool RealTimerService::running(std::uint32_t id) const
{
    std::lock_guard lock(mutex_);
    return timers_.count(id) != 0;
}

void RealTimerService::run()
{
    // Wake-ups as close to the deadline as the kernel allows.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
    std::unique_lock lock(mutex_);
    threadid_ = std::this_thread::get_id();
    while (!stop_) {
        auto due = timers_.end();
        for (auto it = timers_.begin(); it != timers_.end(); ++it)
            if (due == timers_.end() || it->second->next < due->second->next)
                due = it;
        if (due == timers_.end()) {
            wake_.wait(lock);
            continue;
        }
        const auto now = std::chrono::steady_clock::now();
        if (due->second->next > now) {
            wake_.wait_until(lock, due->second->next);
            continue;
        }
        const std::uint32_t id = due->first;
        std::shared_ptr<Timer> timer = due->second;
        const auto period = std::chrono::milliseconds(timer->period);
        timer->next += period;
        // After a stall, skip ahead instead of bursting.
        if (timer->next <= now)
            timer->next = now + period;
        ticking_ = id;
        lock.unlock();
        timer->tick();
        lock.lock();
        ticking_ = 0;
        tickended_.notify_all();
    }
}

} // namespace velmora
