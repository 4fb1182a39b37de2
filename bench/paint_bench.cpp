// paint_bench.cpp - the paint tick at 1920 × 1080 with 45 + 1 lines of 60 characters:
// snapshot under textlock, composition of the back buffer, frame hand-off.
#include "benchqt.h"

#include "timerservice.h"
#include "velmora1.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace velmora {
namespace {

/// A window as start-up leaves it on a 1920 × 1080 monitor, with a text of 60-character
/// lines in the window.
struct PaintRig {
    ManualTimerService clock;
    std::unique_ptr<TVELMORA1> w;

    PaintRig()
    {
        VelmoraEnv env = bench::fullhdenv(&clock);
        w = std::make_unique<TVELMORA1>(env);
        w->createdrawing();
        ViewerState &st = w->state();
        std::mt19937 rng(7);
        const char *words[] = {"the", "reader", "follows",   "a",       "long",      "line",
                               "of",  "text,",  "scrolling", "upwards", "smoothly;", "pixel."};
        for (int i = 0; i < 5000; ++i) {
            std::string line;
            while (line.size() < 60)
                line += std::string(words[rng() % 12]) + " ";
            line.resize(60);
            st.textlist.append(line);
        }
        st.textlist.appendempty(46);
        st.basey = 1080;
        st.settings.numstrings = 45;
        st.settings.interval = 24;
        st.settings.srcright = 1920;
        st.settings.srcbottom = 1080;
        st.settings.speed = 145;
        st.percentcolor = 0x1F1F1F;
        st.curline = 100;
        w->loadstrings();
    }
};

/// Times one paint tick per iteration, after before() has set up the frame, and reports
/// the median and p99 in milliseconds.
template <class Before> void timeframes(benchmark::State &state, PaintRig &rig, Before before)
{
    std::vector<double> ms;
    for (auto _ : state) {
        before();
        const auto t0 = std::chrono::steady_clock::now();
        rig.w->painttick();
        const std::chrono::duration<double> d = std::chrono::steady_clock::now() - t0;
        state.SetIterationTime(d.count());
        ms.push_back(d.count() * 1000);
        QCoreApplication::processEvents();
    }
    std::sort(ms.begin(), ms.end());
    if (ms.empty())
        return;
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
}

/// Frames while the text scrolls: one scroll tick per frame (three times the real rate of
/// speed 145), so a new line comes in every 24 frames.
void BM_PaintTickScrolling(benchmark::State &state)
{
    PaintRig rig;
    timeframes(state, rig, [&] {
        // Back near the start before the end of the text stops the scrolling.
        if (rig.w->state().curline > 4900) {
            std::lock_guard lock(rig.w->lock());
            rig.w->state().curline = 100;
            rig.w->loadstrings();
        }
        rig.w->scrolltick();
    });
}
BENCHMARK(BM_PaintTickScrolling)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3);

/// Frames after a jump every time: every line is laid out anew (the worst case).
void BM_PaintTickAfterJump(benchmark::State &state)
{
    PaintRig rig;
    std::int32_t line = 100;
    timeframes(state, rig, [&] {
        std::lock_guard lock(rig.w->lock());
        line = 100 + (line + 997) % 4000;
        rig.w->state().curline = line;
        rig.w->loadstrings();
    });
}
BENCHMARK(BM_PaintTickAfterJump)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace
} // namespace velmora
