// framepacer_test.cpp - frames on the display's clock, driven by a refresh source of the
// test's own and the manual timer clock: one frame per refresh while the text moves, each
// showing the scroll ticks due by its refresh; none while nothing changes.
#include "testenv.h"

#include "framepacer.h"
#include "keys.h"
#include "refreshsource.h"

#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstdint>
#include <iterator>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using velmora::DisplayClock;
using velmora::FramePacer;
using velmora::ManualRefreshSource;
using velmora::ManualTimerService;
using velmora::test::Viewer;

/// A deterministic spread of n values over [0, range) (a linear congruential sequence).
struct Spread {
    std::uint64_t state = 12345;
    std::int64_t next(std::int64_t range)
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return range <= 0
                   ? 0
                   : static_cast<std::int64_t>((state >> 33) % static_cast<std::uint64_t>(range));
    }
};

/// The steps of frames (msc -> pixels shown) from refresh first on: a refresh with no
/// frame repeats the last pixels. Counts the steps that are neither lo nor hi.
struct Steps {
    int refreshes = 0;
    int bad = 0;
    int missing = 0;
};
Steps steps(const std::map<std::uint64_t, std::uint64_t> &frames, std::uint64_t first,
            std::uint64_t last, std::int64_t lo, std::int64_t hi)
{
    Steps s;
    // What refresh first shows: the last frame made by then.
    auto it = frames.upper_bound(first);
    if (it == frames.begin())
        return Steps{0, -1, -1};
    std::uint64_t pixels = std::prev(it)->second;
    for (std::uint64_t msc = first + 1; msc <= last; ++msc) {
        const auto f = frames.find(msc);
        std::uint64_t now = pixels;
        if (f != frames.end())
            now = f->second;
        else
            s.missing += lo >= 1;
        const auto step = static_cast<std::int64_t>(now - pixels);
        s.bad += step != lo && step != hi;
        pixels = now;
        ++s.refreshes;
    }
    return s;
}

struct Pacing {
    const char *name;
    std::int64_t refreshus; // R
    std::uint32_t scrollms; // P
};

void PrintTo(const Pacing &p, std::ostream *os)
{
    *os << p.name;
}

class PacingTest : public ::testing::TestWithParam<Pacing>
{
};

TEST_P(PacingTest, EveryRefreshMovesTheTextByTheTicksDueByIt)
{
    // The display refreshes every R us; its reports come 0.2 to 4 ms late with times off by
    // up to 1 ms either way, as a loaded X server's do. A scroll tick every P ms adds a
    // pixel; each frame records the pixels it shows.
    const Pacing c = GetParam();
    ManualTimerService clock;
    auto owned = std::make_unique<ManualRefreshSource>();
    ManualRefreshSource &source = *owned;
    std::uint64_t pixels = 0;
    std::uint32_t scroll = 0;
    std::map<std::uint64_t, std::uint64_t> frames;
    int paused = 0; // frames made while nothing moved or changed
    FramePacer pacer(
        clock, std::move(owned),
        [&](const FramePacer::Frame &f) {
            EXPECT_EQ(clock.nowus(), f.ust) << "made at its refresh's time";
            if (!f.moving)
                ++paused;
            EXPECT_TRUE(frames.emplace(f.msc, pixels).second) << "two frames for " << f.msc;
        },
        [&] { return clock.running(scroll); });

    Spread spread;
    const std::int64_t start = 1'000'000;
    std::uint64_t msc = 1000;
    auto refresh = [&] {
        ++msc;
        const std::int64_t ust = start + static_cast<std::int64_t>(msc - 1000) * c.refreshus;
        const std::int64_t late =
            200 + spread.next(std::min<std::int64_t>(3800, c.refreshus - 1200));
        clock.advanceus(static_cast<std::uint64_t>(ust + late - clock.nowus()));
        source.refresh(ust - 1000 + spread.next(2000), msc);
    };
    clock.advanceus(static_cast<std::uint64_t>(start));

    // Start-up's frame, then a second of a still text: a frame for the change, then none.
    pacer.want();
    for (int i = 0; i < 3; ++i)
        refresh();
    EXPECT_EQ(frames.size(), 1u);
    const std::uint64_t requests = source.requests();
    const std::size_t made = frames.size();
    for (std::int64_t t = 0; t < 1'000'000; t += c.refreshus)
        refresh();
    EXPECT_EQ(frames.size(), made) << "no frame while nothing changes";
    EXPECT_EQ(source.requests(), requests) << "no refresh asked for";
    EXPECT_EQ(clock.count(), 0u) << "no timer runs";

    // A change while paused (a jump): one frame at the next refreshes.
    pacer.want();
    for (int i = 0; i < 5; ++i)
        refresh();
    EXPECT_EQ(frames.size(), made + 1);
    EXPECT_EQ(paused, 2) << "start-up's frame and the jump's";

    // Scrolling for 10 s: the ticks count pixels and ask for frames, as the scroll tick's
    // hold of textlock does.
    scroll = clock.start(c.scrollms, 1, [&] {
        ++pixels;
        pacer.want();
    });
    const std::uint64_t first = msc + 2;
    for (std::int64_t t = 0; t < 10'000'000; t += c.refreshus)
        refresh();
    const std::uint64_t last = msc;
    clock.kill(scroll);
    const double ratio = static_cast<double>(c.refreshus) / (c.scrollms * 1000.0);
    const auto lo = static_cast<std::int64_t>(std::floor(ratio));
    const auto hi = static_cast<std::int64_t>(std::ceil(ratio));
    const Steps s = steps(frames, first, last, lo, hi);
    EXPECT_GT(s.refreshes, 9'000'000 / c.refreshus);
    EXPECT_EQ(s.bad, 0) << "steps of " << lo << " or " << hi << " only";
    EXPECT_EQ(s.missing, 0);
    if (lo >= 1) {
        for (std::uint64_t m = first; m <= last; ++m)
            EXPECT_EQ(frames.count(m), 1u) << "a frame for every refresh: " << m;
    }

    // Paused again: the frames in flight end, then nothing.
    for (int i = 0; i < 5; ++i)
        refresh();
    const std::size_t after = frames.size();
    for (std::int64_t t = 0; t < 1'000'000; t += c.refreshus)
        refresh();
    EXPECT_EQ(frames.size(), after);
    EXPECT_EQ(clock.count(), 0u);
    EXPECT_LE(paused, 3) << "the frame that saw the text stop, no other";
}

INSTANTIATE_TEST_SUITE_P(
    Rates, PacingTest,
    ::testing::Values(Pacing{"Hz60ms5", 16'667, 5}, Pacing{"Hz60ms10", 16'667, 10},
                      Pacing{"Hz60ms16", 16'667, 16}, Pacing{"Hz60ms60", 16'667, 60},
                      Pacing{"Hz144ms5", 6'944, 5}, Pacing{"Hz144ms10", 6'944, 10},
                      Pacing{"Hz144ms16", 6'944, 16}, Pacing{"Hz50ms7", 20'000, 7},
                      Pacing{"Hz75ms3", 13'333, 3}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(DisplayClockTest, LearnsTheLineAndDoubtsOneLateReport)
{
    DisplayClock clock;
    EXPECT_FALSE(clock.known());
    Spread spread;
    for (std::uint64_t msc = 100; msc < 200; ++msc)
        clock.add(msc, static_cast<std::int64_t>(msc) * 6944 - 1000 + spread.next(2000));
    EXPECT_NEAR(clock.period(), 6944, 20);
    EXPECT_NEAR(static_cast<double>(clock.at(210)), 210.0 * 6944, 500);
    // One report 5 ms late (over half a period) moves nothing; a display that starts
    // counting again does.
    const std::int64_t before = clock.at(205);
    clock.add(200, 200 * 6944 + 5000);
    EXPECT_EQ(clock.at(205), before);
    clock.add(5, 123'456);
    EXPECT_EQ(clock.at(5), 123'456);
}

/// The window on a refresh source of the test's: start-up paints once, a paused text asks
/// for no refresh, and while the text moves at speed 200 every refresh of a 60 Hz display
/// gets a frame 3 or 4 pixels on, each written to the frame log as "UST MSC PIXELS".
TEST(WindowPacingTest, FramesFollowTheRefreshesAndTheLogHasEachOne)
{
    QTemporaryDir logdir;
    const std::string logpath = QFile::encodeName(logdir.filePath("frames.log")).toStdString();
    ManualRefreshSource *source = nullptr;
    Viewer v(QSize(320, 240));
    v.setrefreshsource([&](QWidget *) {
        auto s = std::make_unique<ManualRefreshSource>();
        source = s.get();
        return s;
    });
    v.setframelog(logpath);
    const QString text = v.writetext("book.txt", 400);
    auto &w = v.start({text});
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(w.painttimerid(), 0u) << "no 20 ms timer beside the display's clock";

    std::uint64_t msc = 0;
    const std::int64_t period = 16'667;
    auto refresh = [&] {
        ++msc;
        const std::int64_t ust = static_cast<std::int64_t>(msc) * period;
        v.clock.advanceus(static_cast<std::uint64_t>(ust + 500 - v.clock.nowus()));
        Viewer::processevents();
        return source->refresh(ust, msc);
    };
    for (int i = 0; i < 4; ++i)
        refresh();
    ASSERT_GT(w.latestframe().number, 0u) << "the text's first picture";
    int asked = 0;
    for (int i = 0; i < 60; ++i)
        asked += refresh();
    EXPECT_EQ(asked, 0) << "paused: no refresh asked for";
    EXPECT_EQ(v.clock.count(), 0u);

    {
        std::lock_guard lock(w.lock());
        v.state().settings.speed = 200;
    }
    v.key(velmora::vk::Space);
    const std::uint64_t first = msc + 3;
    for (int i = 0; i < 120; ++i)
        refresh();
    const std::uint64_t last = msc;
    v.key(velmora::vk::Space);
    for (int i = 0; i < 30; ++i)
        refresh();
    const std::uint64_t frames = w.latestframe().number;
    asked = 0;
    for (int i = 0; i < 30; ++i)
        asked += refresh();
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(w.latestframe().number, frames);
    w.close(); // the log's thread writes what it holds
    v.closewindow();

    QFile log(QString::fromStdString(logpath));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    std::map<std::uint64_t, std::uint64_t> logged;
    std::istringstream in(log.readAll().toStdString());
    std::int64_t ust = 0;
    std::uint64_t m = 0, pixels = 0;
    while (in >> ust >> m >> pixels) {
        EXPECT_EQ(ust, static_cast<std::int64_t>(m) * period) << "the refresh's own time";
        logged[m] = pixels;
    }
    ASSERT_GE(logged.size(), 100u);
    EXPECT_LE(logged.rbegin()->first, last + 2) << "nothing logged once paused";
    const Steps s = steps(logged, first, last, 3, 4);
    EXPECT_EQ(s.bad, 0);
    EXPECT_EQ(s.missing, 0);
}

} // namespace
