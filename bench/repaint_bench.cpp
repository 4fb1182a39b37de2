// repaint_bench.cpp - one frame of the scrolling viewer at 1920 × 1080 from end to end: the
// scroll tick, the paint tick (snapshot, line pixels, the picture) and the GUI thread's
// repaint of what changed into the window's backing store (offscreen platform).
#include "benchqt.h"

#include "timerservice.h"
#include "velmora1.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace velmora {
namespace {

void BM_PaintTickRepaint(benchmark::State &state)
{
    ManualTimerService clock;
    VelmoraEnv env = bench::fullhdenv(&clock);
    TVELMORA1 w(env);
    // Shown, the window runs its start-up; the text is set up after it.
    w.show();
    QCoreApplication::processEvents();
    {
        std::lock_guard lock(w.lock());
        ViewerState &st = w.state();
        const char *words[] = {"the", "reader", "follows",   "a",       "long",      "line",
                               "of",  "text,",  "scrolling", "upwards", "smoothly;", "pixel."};
        st.textlist.clear();
        for (int i = 0; i < 5000; ++i) {
            std::string line;
            for (int k = i; line.size() < 60; k = k * 7 + 3)
                line += std::string(words[static_cast<unsigned>(k) % 12]) + " ";
            line.resize(60);
            st.textlist.append(line);
        }
        st.textlist.appendempty(46);
        st.settings.numstrings = 45;
        st.settings.interval = 24;
        st.curline = 100;
        w.loadstrings();
    }
    std::vector<double> ms;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        w.scrolltick();
        w.painttick();
        QCoreApplication::processEvents();
        const std::chrono::duration<double> d = std::chrono::steady_clock::now() - t0;
        state.SetIterationTime(d.count());
        ms.push_back(d.count() * 1000);
    }
    std::sort(ms.begin(), ms.end());
    if (ms.empty())
        return;
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
}
BENCHMARK(BM_PaintTickRepaint)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3);

} // namespace
} // namespace velmora
