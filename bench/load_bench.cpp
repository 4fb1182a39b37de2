// load_bench.cpp - a big text's load as the GUI thread sees it: the longest time its event
// loop does not run while the text at VELMORA_LOADBOOK is read and broken (arg 1: on the
// load's thread, as the viewer loads; arg 0: run at once on the GUI thread, for
// comparison), and the time a sparse 4 GB file takes to open (offscreen platform).
#include "benchqt.h"

#include "timerservice.h"
#include "velmora1.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace velmora {
namespace {

using Clock = std::chrono::steady_clock;

/// A folder of the benchmark's own for the window's records, removed afterwards.
struct Folder {
    Folder()
    {
        std::string name =
            (std::filesystem::temp_directory_path() / "velmora-load-XXXXXX").string();
        path = ::mkdtemp(name.data()) ? name + "/" : std::string("/tmp/");
    }
    ~Folder()
    {
        if (path != "/tmp/")
            std::filesystem::remove_all(path);
    }
    std::string path;
};

/// Opens path in w as RECENT does, from inside the running event loop, and runs the loop
/// until the load has ended. Returns the longest gap between the ticks of a 1 ms timer on
/// the GUI thread meanwhile and the time of the whole load, both in ms.
std::pair<double, double> timedload(TVELMORA1 &w, const std::string &path)
{
    QEventLoop loop;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    Clock::time_point last = Clock::now();
    Clock::time_point start;
    double worst = 0;
    bool started = false;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const Clock::time_point now = Clock::now();
        if (started)
            worst = std::max(worst, std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
        if (!started) {
            // The load's own start counts: the next tick measures it too.
            started = true;
            start = Clock::now();
            w.openrecent(path);
        } else if (!w.loadpending()) {
            loop.quit();
        }
    });
    tick.start();
    loop.exec();
    return {worst, std::chrono::duration<double, std::milli>(Clock::now() - start).count()};
}

VelmoraEnv loadenv(TimerService *timers, const Folder &folder, bool threaded)
{
    VelmoraEnv env = bench::fullhdenv(timers);
    env.exepath = folder.path;
    if (!threaded)
        env.runload = [](std::function<void()> work, std::function<void()> done) {
            work();
            done();
        };
    return env;
}

void BM_LoadStall(benchmark::State &state)
{
    const char *book = std::getenv("VELMORA_LOADBOOK");
    if (book == nullptr) {
        state.SkipWithError("VELMORA_LOADBOOK names no text");
        return;
    }
    const bool threaded = state.range(0) != 0;
    RealTimerService timers;
    const Folder folder;
    TVELMORA1 w(loadenv(&timers, folder, threaded));
    w.show();
    QCoreApplication::processEvents();
    double worst = 0;
    double total = 0;
    for (auto _ : state) {
        const auto [stall, whole] = timedload(w, book);
        worst = std::max(worst, stall);
        total += whole;
        state.SetIterationTime(whole / 1000);
    }
    state.counters["longest_stall_ms"] = worst;
    state.counters["load_ms"] = total / static_cast<double>(state.iterations());
    w.FormClose();
}
BENCHMARK(BM_LoadStall)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_OpenSparseGiant(benchmark::State &state)
{
    RealTimerService timers;
    const Folder folder;
    const std::string giant = folder.path + "giant.txt";
    const int fd = ::open(giant.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::ftruncate(fd, off_t{4} << 30) != 0) {
        state.SkipWithError("cannot make a sparse file");
        return;
    }
    ::close(fd);
    TVELMORA1 w(loadenv(&timers, folder, true));
    w.show();
    QCoreApplication::processEvents();
    for (auto _ : state)
        state.SetIterationTime(timedload(w, giant).second / 1000);
    w.FormClose();
}
BENCHMARK(BM_OpenSparseGiant)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace velmora
