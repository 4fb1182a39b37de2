// timer_bench.cpp - the real timer service's periods: a 60 ms (scroll at speed 145) and a
// 20 ms (paint) timer running together for a few seconds, bare and with the real paint
// tick at 1920 × 1080 on the 20 ms timer.
#include "benchqt.h"

#include "timerservice.h"
#include "velmora1.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace velmora {
namespace {

using Clock = std::chrono::steady_clock;

struct Ticks {
    std::vector<Clock::time_point> at;
    Ticks() { at.reserve(4096); }
};

/// Mean period error in percent and the 99th percentile of |interval - period| in ms.
void periodfigures(benchmark::State &state, const std::string &name, const Ticks &t,
                   double periodms)
{
    if (t.at.size() < 3)
        return;
    std::vector<double> dev;
    double sum = 0;
    for (std::size_t i = 1; i < t.at.size(); ++i) {
        const double d = std::chrono::duration<double, std::milli>(t.at[i] - t.at[i - 1]).count();
        sum += d;
        dev.push_back(std::abs(d - periodms));
    }
    std::sort(dev.begin(), dev.end());
    const double mean = sum / static_cast<double>(dev.size());
    state.counters[name + "_ticks"] = static_cast<double>(t.at.size());
    state.counters[name + "_mean_err_pct"] = std::abs(mean - periodms) / periodms * 100;
    state.counters[name + "_p99_dev_ms"] = dev[std::min(dev.size() - 1, dev.size() * 99 / 100)];
    state.counters[name + "_max_dev_ms"] = dev.back();
}

/// Runs a 60 ms and a 20 ms timer for seconds; paint, when given, runs in the 20 ms tick.
void measure(benchmark::State &state, std::function<void()> paint)
{
    const auto seconds = std::chrono::seconds(state.range(0));
    for (auto _ : state) {
        Ticks scroll, frames;
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        {
            RealTimerService service;
            const auto end = Clock::now() + seconds;
            auto tick = [&](Ticks &t) {
                const auto now = Clock::now();
                t.at.push_back(now);
                if (now >= end) {
                    std::lock_guard lock(m);
                    done = true;
                    cv.notify_all();
                }
            };
            const std::uint32_t a = service.start(60, 1, [&] { tick(scroll); });
            const std::uint32_t b = service.start(20, 10, [&] {
                tick(frames);
                if (paint)
                    paint();
            });
            std::unique_lock lock(m);
            cv.wait(lock, [&] { return done; });
            lock.unlock();
            service.kill(a);
            service.kill(b);
        }
        periodfigures(state, "t60", scroll, 60);
        periodfigures(state, "t20", frames, 20);
    }
}

void BM_TimerPeriods(benchmark::State &state)
{
    measure(state, nullptr);
}
BENCHMARK(BM_TimerPeriods)->Arg(5)->Iterations(1)->Unit(benchmark::kMillisecond);

/// The same with the paint tick's real work on the 20 ms timer, as in the running viewer.
void BM_TimerPeriodsWithPaint(benchmark::State &state)
{
    ManualTimerService unused;
    VelmoraEnv env = bench::fullhdenv(&unused);
    TVELMORA1 w(env);
    w.createdrawing();
    ViewerState &st = w.state();
    for (int i = 0; i < 200; ++i)
        st.textlist.append(std::string(60, static_cast<char>('a' + i % 26)));
    st.basey = 1080;
    st.settings.numstrings = 45;
    st.settings.interval = 24;
    st.settings.srcright = 1920;
    st.settings.srcbottom = 1080;
    st.curline = 60;
    w.loadstrings();
    measure(state, [&] { w.painttick(); });
}
BENCHMARK(BM_TimerPeriodsWithPaint)->Arg(5)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace velmora
