// timerservice.h - periodic timers standing in for the multimedia timer service.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace velmora {

/// A service of periodic timers. All ticks of all timers run on one thread of the
/// service (the real one) or on the caller of advance() (the manual clock).
class TimerService
{
public:
    using Tick = std::function<void()>;
    virtual ~TimerService() = default;

    /// Starts a periodic timer whose first tick falls one period from now; returns its id,
    /// or 0 (nothing started) for a period of 0.
    virtual std::uint32_t start(std::uint32_t periodms, std::uint32_t resolutionms, Tick tick) = 0;
    /// Starts a timer of one tick at the service's time atus (at once when that has
    /// passed), in order of deadlines with the other ticks; its id ends when it has run.
    virtual std::uint32_t startat(std::int64_t atus, Tick tick) = 0;
    /// The service's time in microseconds: the steady clock's (CLOCK_MONOTONIC, the clock
    /// of the display's refresh times) for the real service.
    virtual std::int64_t nowus() const = 0;
    /// Stops timer id: no tick of it begins afterwards, and a tick of it in progress has
    /// ended before kill returns, unless kill is called from that very tick (or from any
    /// tick of the service), which does not wait. Unknown ids and 0 are ignored.
    virtual void kill(std::uint32_t id) = 0;
    /// Whether timer id runs.
    virtual bool running(std::uint32_t id) const = 0;
    /// The id of the timer whose tick runs on the calling thread, 0 outside a tick: a
    /// tick learns which timer it runs on, whatever its starter has stored so far.
    virtual std::uint32_t ticking() const = 0;
    /// The service's time (microseconds) of the next tick of timer id, 0 when it does not
    /// run (or the service does not tell): during a tick of its own it is already the one
    /// after.
    virtual std::int64_t nextdue(std::uint32_t id) const
    {
        (void)id;
        return 0;
    }
};

/// A clock for tests: time moves only through advance(), which runs the due ticks on the
/// caller's thread in order of their deadlines (ties: the older timer first). A tick may
/// start timers and kill any timer, its own included.
class ManualTimerService final : public TimerService
{
public:
    std::uint32_t start(std::uint32_t periodms, std::uint32_t resolutionms, Tick tick) override;
    std::uint32_t startat(std::int64_t atus, Tick tick) override;
    std::int64_t nowus() const override { return static_cast<std::int64_t>(now_); }
    void kill(std::uint32_t id) override;
    bool running(std::uint32_t id) const override;
    std::uint32_t ticking() const override { return ticking_; }
    std::int64_t nextdue(std::uint32_t id) const override;

    /// Moves time on by ms milliseconds, running every tick that falls due.
    void advance(std::uint64_t ms) { advanceus(ms * 1000); }
    /// The same by us microseconds.
    void advanceus(std::uint64_t us);
    /// The time in whole milliseconds.
    std::uint64_t now() const { return now_ / 1000; }
    /// Period of timer id, 0 when it does not run.
    std::uint32_t period(std::uint32_t id) const;
    /// Number of timers that run.
    std::size_t count() const { return timers_.size(); }

private:
    struct Timer {
        std::uint32_t period; // ms; 0 for a timer of one tick
        std::uint64_t next;   // us
        std::shared_ptr<Tick> tick;
    };
    std::map<std::uint32_t, Timer> timers_;
    std::uint64_t now_ = 0; // us
    std::uint32_t nextid_ = 1;
    std::uint32_t ticking_ = 0; // the timer whose tick runs, 0 when none
};

/// The real service: one thread, absolute steady-clock deadlines (next = previous +
/// period; after a stall the missed deadlines are skipped, not made up in a burst), wake-ups
/// with 1 ns timer slack, so the resolution is well under 1 ms.
class RealTimerService final : public TimerService
{
public:
    RealTimerService();
    ~RealTimerService() override;
    RealTimerService(const RealTimerService &) = delete;
    RealTimerService &operator=(const RealTimerService &) = delete;

    std::uint32_t start(std::uint32_t periodms, std::uint32_t resolutionms, Tick tick) override;
    std::uint32_t startat(std::int64_t atus, Tick tick) override;
    std::int64_t nowus() const override;
    void kill(std::uint32_t id) override;
    bool running(std::uint32_t id) const override;
    std::uint32_t ticking() const override;
    std::int64_t nextdue(std::uint32_t id) const override;

private:
    using Clock = std::chrono::steady_clock;
    struct Timer {
        Clock::duration period; // zero for a timer of one tick
        Clock::time_point next;
        Tick tick;
    };
    void run();
    std::uint32_t add(std::shared_ptr<Timer> timer);

    mutable std::mutex mutex_;
    std::condition_variable wake_;      // the service thread: timers or stop changed
    std::condition_variable tickended_; // killers: the tick in progress has ended
    std::map<std::uint32_t, std::shared_ptr<Timer>> timers_;
    std::uint32_t nextid_ = 1;
    std::uint32_t ticking_ = 0; // id of the tick in progress, 0 when none
    bool stop_ = false;
    std::thread thread_;
};

} // namespace velmora
