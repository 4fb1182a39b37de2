// timerservice_test.cpp - the manual clock and the real timer thread: order of ticks,
// kill semantics (also from a tick and racing a tick), refused periods, no bursts.
#include "timerservice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velmora {
namespace {

using namespace std::chrono_literals;

// ---- The manual clock ----

TEST(ManualClockTest, RunsDueTicksInOrderOfTheirDeadlines)
{
    ManualTimerService clock;
    std::vector<std::string> log;
    auto logger = [&](const char *name) {
        return [&log, &clock, name] { log.push_back(name + std::to_string(clock.now())); };
    };
    const std::uint32_t a = clock.start(30, 1, logger("a"));
    const std::uint32_t b = clock.start(20, 1, logger("b"));
    const std::uint32_t c = clock.start(60, 1, logger("c"));
    EXPECT_NE(a, 0u);
    EXPECT_NE(b, a);
    clock.advance(59);
    EXPECT_EQ(log, (std::vector<std::string>{"b20", "a30", "b40"}));
    clock.advance(1); // a, b and c are all due at 60: the older timer first
    EXPECT_EQ(log, (std::vector<std::string>{"b20", "a30", "b40", "a60", "b60", "c60"}));
    EXPECT_EQ(clock.now(), 60u);
    EXPECT_EQ(clock.period(c), 60u);
    EXPECT_EQ(clock.count(), 3u);
}

TEST(ManualClockTest, ATimerOfOneTickRunsOnceAtItsTimeAmongThePeriodicOnes)
{
    ManualTimerService clock;
    std::vector<std::string> log;
    clock.start(5, 1, [&] { log.push_back("p" + std::to_string(clock.nowus())); });
    const std::uint32_t once = clock.startat(10'000, [&] { log.push_back("o"); });
    clock.startat(12'500, [&] { log.push_back("q" + std::to_string(clock.nowus())); });
    const std::uint32_t killed = clock.startat(13'000, [&] { log.push_back("never"); });
    EXPECT_TRUE(clock.running(once));
    clock.kill(killed);
    clock.advanceus(9'999);
    EXPECT_EQ(log, (std::vector<std::string>{"p5000"}));
    clock.advanceus(10'001); // at 10 ms the periodic timer (the older one) ticks first
    EXPECT_EQ(log,
              (std::vector<std::string>{"p5000", "p10000", "o", "q12500", "p15000", "p20000"}));
    EXPECT_FALSE(clock.running(once));
    EXPECT_EQ(clock.count(), 1u);
    // A time that has passed: at once, on the next advance.
    clock.startat(1, [&] { log.push_back("late" + std::to_string(clock.nowus())); });
    clock.advanceus(0);
    EXPECT_EQ(log.back(), "late20000");
}

TEST(ManualClockTest, ZeroPeriodIsRefused)
{
    ManualTimerService clock;
    int ticks = 0;
    EXPECT_EQ(clock.start(0, 1, [&] { ++ticks; }), 0u);
    EXPECT_EQ(clock.count(), 0u);
    clock.advance(1000);
    EXPECT_EQ(ticks, 0);
    clock.kill(0); // ignored
}

TEST(ManualClockTest, TickKillsItsOwnTimer)
{
    ManualTimerService clock;
    int ticks = 0;
    std::uint32_t id = 0;
    id = clock.start(10, 1, [&] {
        if (++ticks == 3)
            clock.kill(id);
    });
    clock.advance(1000);
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(clock.running(id));
    EXPECT_EQ(clock.count(), 0u);
}

TEST(ManualClockTest, TickKillsAnotherTimerDueAtTheSameTime)
{
    ManualTimerService clock;
    int bticks = 0;
    std::uint32_t b = 0;
    const std::uint32_t a = clock.start(10, 1, [&] { clock.kill(b); });
    b = clock.start(10, 1, [&] { ++bticks; });
    clock.advance(10);
    EXPECT_EQ(bticks, 0) << "killed before its tick began";
    EXPECT_TRUE(clock.running(a));
    EXPECT_FALSE(clock.running(b));
}

TEST(ManualClockTest, TickStartsATimerThatRunsFromThatTickOn)
{
    ManualTimerService clock;
    std::vector<std::uint64_t> when;
    std::uint32_t first = 0;
    first = clock.start(10, 1, [&] {
        clock.kill(first);
        clock.start(25, 1, [&] { when.push_back(clock.now()); });
    });
    clock.advance(100);
    EXPECT_EQ(when, (std::vector<std::uint64_t>{35, 60, 85}));
}

TEST(ManualClockTest, TickReplacesItsOwnTimer)
{
    // What the scroll tick's restart looks like: kill, then start anew from the tick.
    ManualTimerService clock;
    std::vector<std::uint64_t> when;
    std::uint32_t id = 0;
    std::function<void()> tick = [&] {
        when.push_back(clock.now());
        clock.kill(id);
        id = clock.start(7, 1, tick);
    };
    id = clock.start(5, 1, tick);
    clock.advance(20);
    EXPECT_EQ(when, (std::vector<std::uint64_t>{5, 12, 19}));
    EXPECT_EQ(clock.count(), 1u);
}

TEST(ManualClockTest, ATickIsToldWhichTimerItIs)
{
    // Each tick sees its own id, whichever timer started or killed what before it; outside
    // a tick there is none.
    ManualTimerService clock;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> seen; // (timer, ticking())
    std::uint32_t a = 0, b = 0, c = 0;
    a = clock.start(10, 1, [&] {
        seen.emplace_back(a, clock.ticking());
        if (c == 0)
            c = clock.start(5, 1, [&] { seen.emplace_back(c, clock.ticking()); });
        seen.emplace_back(a, clock.ticking());
    });
    b = clock.start(10, 1, [&] { seen.emplace_back(b, clock.ticking()); });
    EXPECT_EQ(clock.ticking(), 0u);
    clock.advance(15);
    EXPECT_EQ(clock.ticking(), 0u);
    ASSERT_EQ(seen.size(), 4u);
    for (const auto &[timer, told] : seen)
        EXPECT_EQ(told, timer);
    EXPECT_EQ(seen.back().first, c);
}

// ---- The real service ----

/// A flag to wait for, with a bound so that a fault shows as a failure, not a hang.
class Latch
{
public:
    void open()
    {
        {
            std::lock_guard lock(m_);
            open_ = true;
        }
        cv_.notify_all();
    }
    bool wait(std::chrono::milliseconds bound = 10s)
    {
        std::unique_lock lock(m_);
        return cv_.wait_for(lock, bound, [&] { return open_; });
    }
    bool isopen()
    {
        std::lock_guard lock(m_);
        return open_;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool open_ = false;
};

/// Counts ticks; wait(n) returns once n ticks have happened.
class Counter
{
public:
    void tick()
    {
        {
            std::lock_guard lock(m_);
            ++n_;
        }
        cv_.notify_all();
    }
    bool wait(int n)
    {
        std::unique_lock lock(m_);
        return cv_.wait_for(lock, 10s, [&] { return n_ >= n; });
    }
    int value()
    {
        std::lock_guard lock(m_);
        return n_;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    int n_ = 0;
};

TEST(RealTimerTest, ZeroPeriodIsRefused)
{
    RealTimerService service;
    EXPECT_EQ(service.start(0, 1, [] {}), 0u);
    EXPECT_FALSE(service.running(0));
    service.kill(0);
    service.kill(12345); // unknown ids are ignored
}

TEST(RealTimerTest, ATickIsToldWhichTimerItIsOtherThreadsNone)
{
    RealTimerService service;
    std::atomic<std::uint32_t> told[2] = {0, 0};
    std::atomic<std::uint32_t> ids[2] = {0, 0};
    Latch first, second, release;
    std::uint32_t a = service.start(2, 1, [&] {
        if (first.isopen())
            return;
        told[0] = service.ticking();
        first.open();
        release.wait(); // while this tick runs, the test's thread is in none
    });
    ids[0] = a;
    ASSERT_TRUE(first.wait());
    EXPECT_EQ(service.ticking(), 0u);
    release.open();
    const std::uint32_t b = service.start(3, 1, [&] {
        if (!second.isopen()) {
            told[1] = service.ticking();
            second.open();
        }
    });
    ids[1] = b;
    ASSERT_TRUE(second.wait());
    service.kill(a);
    service.kill(b);
    EXPECT_EQ(told[0].load(), a);
    EXPECT_EQ(told[1].load(), b);
    EXPECT_EQ(service.ticking(), 0u);
}

TEST(RealTimerTest, ATimerOfOneTickRunsOnceNotBeforeItsTime)
{
    RealTimerService service;
    Latch ran;
    std::atomic<int> ticks{0};
    std::atomic<std::int64_t> at{0};
    const std::int64_t due = service.nowus() + 20'000;
    const std::uint32_t id = service.startat(due, [&] {
        at = service.nowus();
        ++ticks;
        ran.open();
    });
    EXPECT_NE(id, 0u);
    const std::uint32_t killed = service.startat(due, [&] { ticks += 100; });
    service.kill(killed);
    ASSERT_TRUE(ran.wait());
    EXPECT_GE(at.load(), due);
    // One more after them: by its tick the killed one would have run, and the first again.
    Latch later;
    service.startat(due + 10'000, [&] { later.open(); });
    ASSERT_TRUE(later.wait());
    EXPECT_EQ(ticks.load(), 1);
    EXPECT_FALSE(service.running(id));
}

TEST(RealTimerTest, NoTickBeginsAfterKill)
{
    Counter a, clock;
    // Declared after what its ticks use: it ends (and its thread with it) first.
    RealTimerService service;
    const std::uint32_t ida = service.start(1, 1, [&] { a.tick(); });
    const std::uint32_t idclock = service.start(1, 1, [&] { clock.tick(); });
    ASSERT_TRUE(a.wait(3));
    service.kill(ida);
    EXPECT_FALSE(service.running(ida));
    const int atkill = a.value();
    // The other timer goes on ticking on the same thread: twenty of its ticks later the
    // killed one has still not ticked again.
    ASSERT_TRUE(clock.wait(clock.value() + 20));
    EXPECT_EQ(a.value(), atkill);
    EXPECT_TRUE(service.running(idclock));
}

TEST(RealTimerTest, KillWaitsForTheTickInProgress)
{
    Latch entered, killreturned;
    std::atomic<bool> ended{false};
    std::atomic<bool> returnedduringtick{false};
    std::atomic<std::uint32_t> id{0};
    std::atomic<int> ticks{0};
    Latch idknown;
    // Declared after what its ticks use: it ends (and its thread with it) first.
    RealTimerService service;
    id = service.start(1, 1, [&] {
        if (ticks++ > 0)
            return;
        idknown.wait();
        entered.open();
        // Stay in the tick until the kill has begun (the timer is gone from the service)...
        for (int i = 0; i < 1000000 && service.running(id); ++i)
            std::this_thread::yield();
        // ...and give a kill that does not wait every chance to return during the tick.
        if (killreturned.wait(100ms))
            returnedduringtick = true;
        ended = true;
    });
    idknown.open();
    ASSERT_TRUE(entered.wait());
    std::thread killer([&] {
        service.kill(id);
        EXPECT_TRUE(ended.load()) << "kill returned before the tick ended";
        killreturned.open();
    });
    killer.join();
    EXPECT_FALSE(returnedduringtick.load());
    EXPECT_EQ(ticks.load(), 1);
}

TEST(RealTimerTest, TickKillsItsOwnTimerWithoutWaiting)
{
    Counter own, other;
    std::atomic<std::uint32_t> id{0};
    Latch started;
    // Declared after what its ticks use: it ends (and its thread with it) first.
    RealTimerService service;
    id = service.start(1, 1, [&] {
        started.wait();
        own.tick();
        service.kill(id); // would never return if it waited for itself
    });
    started.open();
    service.start(1, 1, [&] { other.tick(); });
    ASSERT_TRUE(own.wait(1));
    ASSERT_TRUE(other.wait(20)) << "the service thread goes on";
    EXPECT_EQ(own.value(), 1);
    EXPECT_FALSE(service.running(id));
}

TEST(RealTimerTest, TickKillsAndStartsOtherTimers)
{
    Counter victim, born;
    std::atomic<std::uint32_t> victimid{0};
    std::atomic<std::uint32_t> bornid{0};
    Latch done;
    std::atomic<std::uint32_t> killerid{0};
    Latch ready;
    // Declared after what its ticks use: it ends (and its thread with it) first.
    RealTimerService service;
    victimid = service.start(1, 1, [&] { victim.tick(); });
    ASSERT_TRUE(victim.wait(2));
    killerid = service.start(1, 1, [&] {
        ready.wait();
        service.kill(killerid);
        service.kill(victimid);
        bornid = service.start(2, 1, [&] { born.tick(); });
        done.open();
    });
    ready.open();
    ASSERT_TRUE(done.wait());
    const int atkill = victim.value();
    ASSERT_TRUE(born.wait(10));
    EXPECT_EQ(victim.value(), atkill);
    EXPECT_FALSE(service.running(victimid));
    EXPECT_TRUE(service.running(bornid));
}

TEST(RealTimerTest, KillRacingTheTicksOfSeveralTimers)
{
    // Start timers and kill them at once, again and again: after each kill has returned
    // no tick of that timer may still run or begin.
    constexpr int kRounds = 200;
    constexpr int kTimers = 4;
    std::atomic<int> violations{0};
    std::atomic<int> ticks{0};
    std::atomic<int> spin{0};
    RealTimerService service;
    for (int round = 0; round < kRounds; ++round) {
        std::atomic<bool> killed[kTimers] = {};
        std::uint32_t ids[kTimers];
        for (int t = 0; t < kTimers; ++t)
            ids[t] = service.start(1, 1, [&, t] {
                if (killed[t].load())
                    ++violations;
                ++ticks;
                // A short tick, so that kills often meet a tick in progress.
                for (int i = 0; i < 2000; ++i)
                    spin.fetch_add(1, std::memory_order_relaxed);
                if (killed[t].load())
                    ++violations;
            });
        if (round % 2 == 1) {
            // Now and then let the timers tick before they are killed.
            Counter c;
            const std::uint32_t probe = service.start(1, 1, [&] { c.tick(); });
            ASSERT_TRUE(c.wait(2));
            service.kill(probe);
        }
        for (int t = kTimers - 1; t >= 0; --t) {
            service.kill(ids[t]);
            killed[t] = true;
        }
    }
    EXPECT_EQ(violations.load(), 0);
    EXPECT_GT(ticks.load(), 0);
}

TEST(RealTimerTest, KillFromSeveralThreadsAtOnce)
{
    Latch entered, release;
    std::atomic<bool> ended{false};
    std::atomic<int> ticks{0};
    // Declared after what its ticks use: it ends (and its thread with it) first.
    RealTimerService service;
    const std::uint32_t id = service.start(1, 1, [&] {
        if (ticks++ > 0)
            return;
        entered.open();
        release.wait();
        ended = true;
    });
    ASSERT_TRUE(entered.wait());
    std::atomic<int> early{0};
    std::vector<std::thread> killers;
    for (int i = 0; i < 3; ++i)
        killers.emplace_back([&] {
            service.kill(id);
            if (!ended.load())
                ++early;
        });
    release.open();
    for (auto &k : killers)
        k.join();
    EXPECT_EQ(early.load(), 0);
    // The killers may come after the first tick ended, so the timer may have ticked again
    // before them; once every kill has returned no tick of it begins: a probe timer's tick
    // shows the service thread has gone round its loop since.
    const int afterkills = ticks.load();
    Counter probe;
    const std::uint32_t probeid = service.start(1, 1, [&] { probe.tick(); });
    ASSERT_TRUE(probe.wait(2));
    service.kill(probeid);
    EXPECT_EQ(ticks.load(), afterkills);
}

TEST(RealTimerTest, AfterAStallMissedTicksAreSkippedNotBurst)
{
    constexpr auto kPeriod = 5ms;
    std::mutex m;
    std::vector<std::chrono::steady_clock::time_point> starts;
    std::chrono::steady_clock::time_point stallend;
    Counter ticks;
    // Declared after what its ticks use: it ends (and its thread with it) first.
    RealTimerService service;
    service.start(5, 1, [&] {
        const auto now = std::chrono::steady_clock::now();
        bool first;
        {
            std::lock_guard lock(m);
            first = starts.empty();
            starts.push_back(now);
        }
        if (first) {
            // A tick that takes ten periods.
            while (std::chrono::steady_clock::now() < now + 10 * kPeriod) {
            }
            std::lock_guard lock(m);
            stallend = std::chrono::steady_clock::now();
        }
        ticks.tick();
    });
    ASSERT_TRUE(ticks.wait(4));
    std::lock_guard lock(m);
    // Ticks never begin before their deadline and the deadlines after the stall lie one
    // period apart, so the third tick after it begins at least a period after its end.
    // Making up the missed ticks would run them back to back.
    EXPECT_GE(starts[3] - stallend, kPeriod);
}

} // namespace
} // namespace velmora
