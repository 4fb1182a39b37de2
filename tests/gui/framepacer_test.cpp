// framepacer_test.cpp - frames on the display's clock, driven by a refresh source of the
// test's own and the manual timer clock: one frame per refresh while the text moves, each
// showing the scroll ticks due by its refresh; none while nothing changes.
#include "testenv.h"

#include "framepacer.h"
#include "keys.h"
#include "manualrefreshsource.h"
#include "refreshsource.h"
#include "waylandframes.h"

#include <QFile>
#include <QTemporaryDir>

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using velmora::CallbackRefreshSource;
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

/// A pacer on a 60 Hz display of the test's (reports on time, to the microsecond) that
/// learnt the display's line from a second of scrolling, then rests.
struct RestingPacer {
    static constexpr std::int64_t kPeriod = 16'667;
    ManualTimerService clock;
    ManualRefreshSource *source = nullptr;
    std::uint32_t scroll = 0;
    std::vector<FramePacer::Frame> frames;
    FramePacer pacer{clock, own(), [this](const FramePacer::Frame &f) { frames.push_back(f); },
                     [this] { return clock.running(scroll); }};

    std::unique_ptr<velmora::RefreshSource> own()
    {
        auto s = std::make_unique<ManualRefreshSource>();
        source = s.get();
        return s;
    }
    /// Time moves to the refresh at ust (and its report's way on), which is told.
    void refresh(std::int64_t ust, std::uint64_t msc)
    {
        clock.advanceus(static_cast<std::uint64_t>(ust + 100 - clock.nowus()));
        source->refresh(ust, msc);
    }
    /// Scrolls through the 60 refreshes after (ust, msc), rests through 5 more; returns the
    /// last one's time and counter, the frames forgotten.
    std::pair<std::int64_t, std::uint64_t> learn(std::int64_t ust, std::uint64_t msc)
    {
        clock.advanceus(static_cast<std::uint64_t>(ust - clock.nowus()));
        scroll = clock.start(10, 1, [this] { pacer.want(); });
        pacer.want();
        for (int i = 0; i < 65; ++i) {
            if (i == 60)
                clock.kill(scroll);
            refresh(ust += kPeriod, ++msc);
        }
        frames.clear();
        return {ust, msc};
    }
};

/// A change at rest part of a period after a refresh, that long at rest since the last
/// report: the refresh its frame is made for, counted from the last one before the change.
struct AtRest {
    const char *name;
    double part;
    std::int64_t restus;
    std::uint64_t after;
};

class AtRestTest : public ::testing::TestWithParam<AtRest>
{
};

TEST_P(AtRestTest, AChangeIsMadeForTheNextRefreshWhileTheLineIsFresh)
{
    // While the line is fresh the frame is made for the next refresh at once; once stale
    // the display is asked, and the frame is made for the refresh after the one it reports.
    const AtRest c = GetParam();
    RestingPacer p;
    const std::int64_t period = RestingPacer::kPeriod;
    const std::uint64_t msc = p.learn(500 * period, 500).second;
    const std::uint64_t asked = p.source->requests();
    auto ustof = [&](std::uint64_t m) { return static_cast<std::int64_t>(m) * period; };

    // At rest: refreshes go by untold, then the change.
    const std::uint64_t n = msc + static_cast<std::uint64_t>(c.restus / period);
    p.clock.advanceus(
        static_cast<std::uint64_t>(ustof(n) + std::llround(c.part * period) - p.clock.nowus()));
    p.pacer.want();
    for (std::uint64_t m = n + 1; m <= n + 4; ++m)
        p.refresh(ustof(m), m);
    ASSERT_EQ(p.frames.size(), 1u);
    EXPECT_EQ(p.frames[0].msc, n + c.after);
    EXPECT_EQ(p.frames[0].ust, ustof(n + c.after)) << "made at its refresh's time";
    EXPECT_EQ(p.source->requests(), asked + 1) << "the display asked once, to keep its line";
    EXPECT_EQ(p.clock.count(), 0u) << "then nothing runs";
}

INSTANTIATE_TEST_SUITE_P(
    Keys, AtRestTest,
    ::testing::Values(AtRest{"JustAfterARefresh", 0.02, 200'000, 1},
                      AtRest{"HalfwayAfterASecond", 0.5, 1'000'000, 1},
                      AtRest{"LateInThePeriodAfterNineSeconds", 0.95, 9'000'000, 1},
                      AtRest{"TooLateForTheNextRefresh", 0.99, 1'000'000, 2},
                      AtRest{"StaleLineHalfway", 0.5, FramePacer::kFreshUs + 500'000, 2},
                      AtRest{"StaleLineJustAfterARefresh", 0.02, 60'000'000, 2}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(AtRestTest, AnotherCounterIsFollowed)
{
    // The window on another output: its display counts from elsewhere, back or far ahead,
    // and the frames go on there.
    for (const std::uint64_t other : {std::uint64_t{40}, std::uint64_t{5'000'000}}) {
        SCOPED_TRACE(other);
        RestingPacer p;
        const std::int64_t period = RestingPacer::kPeriod;
        auto [ust, msc] = p.learn(10'000'000, 100'000);
        // Moved: the other output's refreshes lie half a period off this one's.
        msc = other;
        ust += period / 2;
        p.clock.advanceus(1000);
        const std::int64_t changed = p.clock.nowus();
        p.pacer.want();
        for (int i = 0; i < 12; ++i) {
            p.refresh(ust += period, ++msc);
            if (i == 9)
                p.pacer.want();
        }
        // The first change still on the old line, within a period; its report starts the
        // line again on the new counter, and the next change is made on that one for the
        // refresh after the one reported (two more to learn it again), not on the old one.
        ASSERT_EQ(p.frames.size(), 2u);
        EXPECT_GT(p.frames[0].ust, changed);
        EXPECT_LE(p.frames[0].ust, changed + period);
        EXPECT_EQ(p.frames[1].msc, other + 12);
        EXPECT_EQ(p.frames[1].ust, ust);
    }
}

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

/// A compositor for CallbackRefreshSource: its output refreshes every R us (its timer in
/// whole ms, as wlroots' headless one), and at each refresh it calls back once if a frame
/// or an empty commit asked it to since the last one, with its time in ms. What the source
/// posts runs when the test runs the event loop.
struct Compositor {
    explicit Compositor(ManualTimerService &c) : clock(c) {}
    ManualTimerService &clock;
    std::deque<std::function<void()>> posted;
    bool asked = false;
    int asks = 0;        // the source's asks that made a callback of their own
    bool answers = true; // whether a surface is there to ask on
    CallbackRefreshSource *source = nullptr;

    CallbackRefreshSource::Post post()
    {
        return [this](std::function<void()> f) { posted.push_back(std::move(f)); };
    }
    std::function<bool()> ask()
    {
        return [this] {
            asks += answers && !asked;
            asked = asked || answers;
            return answers;
        };
    }
    void events()
    {
        while (!posted.empty()) {
            auto f = std::move(posted.front());
            posted.pop_front();
            f();
        }
    }
    /// Time moves to the refresh at ust (plus its callback's way to us), calling back.
    void refresh(std::int64_t ust)
    {
        clock.advanceus(static_cast<std::uint64_t>(ust + 300 - clock.nowus()));
        events();
        if (asked) {
            asked = false;
            source->called(static_cast<std::uint32_t>(ust / 1000));
        }
        events();
    }
};

TEST(CallbackRefreshSourceTest, CallbackTimesOnTheSteadyClock)
{
    // The compositor's ms are the steady clock's modulo 2^32; another clock's are not used.
    struct Case {
        std::uint32_t ms;
        std::int64_t nowus;
        std::int64_t ust;
    };
    const std::int64_t wrap = std::int64_t{1} << 32;
    for (const Case &c : {Case{5'000, 5'000'400, 5'000'000}, Case{4'990, 5'000'400, 4'990'000},
                          Case{4'294'967'290u, (wrap + 3) * 1000, (wrap - 6) * 1000},
                          Case{2, (wrap - 1) * 1000 + 10, (wrap + 2) * 1000},
                          Case{123, 9'000'000'000, 9'000'000'000}})
        EXPECT_EQ(CallbackRefreshSource::ustof(c.ms, c.nowus), c.ust) << c.ms << " at " << c.nowus;
}

TEST(CallbackRefreshSourceTest, PresentationTimesOfAnyClockOnTheSteadyClock)
{
    // The compositor's clock_id: CLOCK_MONOTONIC's times as they are, another clock's moved
    // by the two clocks' offset (their times now meet within a millisecond).
    EXPECT_EQ(velmora::steadyus(CLOCK_MONOTONIC, 1234, 567'891'000), 1'234'567'891);
    for (const clockid_t other : {CLOCK_REALTIME, CLOCK_BOOTTIME}) {
        timespec now{}, steady{};
        ASSERT_EQ(::clock_gettime(other, &now), 0);
        ASSERT_EQ(::clock_gettime(CLOCK_MONOTONIC, &steady), 0);
        const std::int64_t us = velmora::steadyus(other, static_cast<std::uint64_t>(now.tv_sec),
                                                  static_cast<std::uint32_t>(now.tv_nsec));
        const std::int64_t steadynow =
            steady.tv_sec * std::int64_t{1'000'000} + steady.tv_nsec / 1000;
        EXPECT_NEAR(static_cast<double>(us), static_cast<double>(steadynow), 1000) << other;
    }
}

TEST(CallbackRefreshSourceTest, OneAskPerRequestTheRefreshesCountedAndTheTimerWhereNoSurface)
{
    ManualTimerService clock;
    Compositor wl(clock);
    CallbackRefreshSource source(clock, wl.post(), wl.ask());
    wl.source = &source;
    std::vector<velmora::Refresh> told;
    source.setcallback([&](const velmora::Refresh &r) { told.push_back(r); });
    const std::int64_t period = 16'667;
    std::int64_t ust = 1'000'000'000;
    clock.advanceus(static_cast<std::uint64_t>(ust));

    // Nothing asked for: no ask, no timer, and a callback (of a frame) is counted only.
    for (int i = 0; i < 3; ++i)
        wl.refresh(ust += period);
    EXPECT_EQ(wl.asks, 0);
    EXPECT_TRUE(told.empty());
    wl.asked = true; // a frame went out
    wl.refresh(ust += period);
    EXPECT_TRUE(told.empty());

    // Requests before the next refresh are one, told with the callback's time and count.
    source.request();
    source.request();
    wl.refresh(ust += period);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(wl.asks, 1);
    EXPECT_EQ(told[0].ust, ust / 1000 * 1000 + 500) << "the middle of the callback's ms";
    EXPECT_EQ(told[0].msc, 2u);
    EXPECT_FALSE(told[0].ontime);

    // A callback at every refresh for a while, then one after 10 s of none: the refreshes
    // between are counted.
    for (int i = 0; i < 30; ++i) {
        source.request();
        wl.refresh(ust += period);
    }
    ASSERT_EQ(told.size(), 31u);
    EXPECT_EQ(told.back().msc, 32u);
    ust += 600 * period;
    clock.advanceus(static_cast<std::uint64_t>(ust - period - clock.nowus()));
    source.request();
    wl.refresh(ust += period);
    ASSERT_EQ(told.size(), 32u);
    EXPECT_EQ(told.back().msc, 32u + 601u);
    EXPECT_EQ(clock.count(), 0u);

    // A callback that never comes (the surface gone): a later request asks again.
    source.request();
    wl.events();
    wl.asked = false;
    clock.advanceus(100'000);
    source.request();
    EXPECT_TRUE(wl.posted.empty()) << "asked already";
    clock.advanceus(CallbackRefreshSource::kAskAgainUs);
    const int asks = wl.asks;
    source.request();
    wl.events();
    EXPECT_EQ(wl.asks, asks + 1);
    ust = clock.nowus() - 300;
    wl.refresh(ust += period);
    ASSERT_EQ(told.size(), 33u);

    // No surface to ask on: the refresh comes 20 ms on from the timer, then the timer ends.
    wl.answers = false;
    source.request();
    wl.events();
    clock.advance(19);
    EXPECT_EQ(told.size(), 33u);
    clock.advance(1);
    ASSERT_EQ(told.size(), 34u);
    EXPECT_EQ(told.back().ust, clock.nowus());
    EXPECT_GT(told.back().msc, told[32].msc);
    EXPECT_EQ(clock.count(), 0u);

    // Stopped: no request is honoured, no callback told.
    wl.answers = true;
    source.request();
    source.stop();
    wl.refresh(ust = clock.nowus() + period);
    source.request();
    wl.refresh(ust += period);
    EXPECT_EQ(told.size(), 34u);
    EXPECT_EQ(clock.count(), 0u);
}

TEST(CallbackRefreshSourceTest, FramesOnTheCompositorsCallbacks)
{
    // The pacer on the callbacks of a 61.5 Hz compositor (a 16 ms timer and its delay), each
    // frame asking for a callback as a frame that goes out does: every refresh moves the
    // text by the ticks due by it, 3 or 4 at 5 ms a pixel; paused, nothing runs.
    ManualTimerService clock;
    Compositor wl(clock);
    auto owned = std::make_unique<CallbackRefreshSource>(clock, wl.post(), wl.ask());
    wl.source = owned.get();
    std::uint64_t pixels = 0;
    std::uint32_t scroll = 0;
    std::vector<std::pair<std::int64_t, std::uint64_t>> shown; // refresh's time, pixels
    std::uint64_t lastpixels = 0;
    bool fresh = false;
    FramePacer pacer(
        clock, std::move(owned),
        [&](const FramePacer::Frame &) {
            lastpixels = pixels;
            fresh = true;
            wl.asked = true; // the frame goes out, asking for a callback
        },
        [&] { return clock.running(scroll); });
    const std::int64_t period = 16'270;
    std::int64_t ust = 2'000'000;
    clock.advanceus(static_cast<std::uint64_t>(ust));
    auto refresh = [&] {
        ust += period;
        // A frame made before this refresh is shown by it.
        clock.advanceus(static_cast<std::uint64_t>(ust - 1 - clock.nowus()));
        wl.events();
        if (fresh) {
            fresh = false;
            shown.emplace_back(ust, lastpixels);
        }
        wl.refresh(ust);
    };

    pacer.want();
    for (int i = 0; i < 60; ++i)
        refresh();
    EXPECT_EQ(shown.size(), 1u) << "the first picture, then nothing";
    const int asks = wl.asks;
    EXPECT_EQ(clock.count(), 0u);

    scroll = clock.start(5, 1, [&] {
        ++pixels;
        pacer.want();
    });
    for (int i = 0; i < 3; ++i)
        refresh();
    const std::size_t first = shown.size();
    for (int i = 0; i < 600; ++i)
        refresh();
    const std::size_t last = shown.size();
    clock.kill(scroll);
    EXPECT_GE(last - first, 599u) << "a frame at every refresh";
    int bad = 0;
    for (std::size_t k = first + 1; k < last; ++k) {
        const auto step = shown[k].second - shown[k - 1].second;
        bad += (step != 3 && step != 4) || shown[k].first - shown[k - 1].first != period;
    }
    EXPECT_EQ(bad, 0);
    EXPECT_LT(wl.asks - asks, 10) << "the frames' own callbacks serve";

    for (int i = 0; i < 5; ++i)
        refresh();
    const std::size_t after = shown.size();
    const int stillasks = wl.asks;
    for (int i = 0; i < 120; ++i)
        refresh();
    EXPECT_EQ(shown.size(), after);
    EXPECT_EQ(wl.asks, stillasks);
    EXPECT_EQ(clock.count(), 0u);
}

TEST(CallbackRefreshSourceTest, AnchorsWaitForTheCallbacksOfTheFramesThatGoOut)
{
    // At 60 ms a pixel a frame goes out at about every fourth refresh, and only then is a
    // callback asked for: the pacer's anchors wait for those instead of asking on their
    // own, and every pixel still shows at the first refresh after its tick. At 400 ms a
    // pixel the callbacks come too seldom, and the anchors ask.
    for (const std::uint32_t ms : {60u, 400u}) {
        ManualTimerService clock;
        Compositor wl(clock);
        auto owned = std::make_unique<CallbackRefreshSource>(clock, wl.post(), wl.ask());
        wl.source = owned.get();
        std::uint64_t pixels = 0;
        std::uint64_t drawn = 0;
        std::uint32_t scroll = 0;
        int late = 0;
        std::int64_t tickat = 0;
        FramePacer pacer(
            clock, std::move(owned),
            [&](const FramePacer::Frame &f) {
                if (pixels == drawn)
                    return; // nothing new: no frame goes out
                late += f.ust - tickat > 16'270;
                drawn = pixels;
                wl.asked = true;
            },
            [&] { return clock.running(scroll); });
        const std::int64_t period = 16'270;
        std::int64_t ust = 2'000'000;
        clock.advanceus(static_cast<std::uint64_t>(ust));
        pacer.want();
        scroll = clock.start(ms, 1, [&] {
            ++pixels;
            tickat = clock.nowus();
            pacer.want();
        });
        for (int i = 0; i < 5; ++i)
            wl.refresh(ust += period);
        const int asks = wl.asks;
        for (int i = 0; i < 1200; ++i)
            wl.refresh(ust += period);
        clock.kill(scroll);
        EXPECT_EQ(late, 0) << ms << " ms a pixel";
        EXPECT_GT(drawn, 1200u * 16 / ms - 2) << ms << " ms a pixel";
        if (ms == 60)
            EXPECT_EQ(wl.asks, asks) << "the frames' own callbacks anchor the clock";
        else
            EXPECT_GT(wl.asks, asks) << "too seldom: the anchors ask";
    }
}

TEST(CallbackRefreshSourceTest, ThePeriodFromSingleGapsNotFromWhatItCounted)
{
    // At start-up the compositor calls back every 8 ms for a while (callbacks off its
    // refreshes), then at its 62 Hz refreshes. The callbacks' count goes one a refresh once
    // the single gaps are known, whatever the count said before; then callbacks three
    // refreshes apart (frames that go out seldom) count three, and leave the period as it is.
    ManualTimerService clock;
    Compositor wl(clock);
    CallbackRefreshSource source(clock, wl.post(), wl.ask());
    std::vector<velmora::Refresh> told;
    source.setcallback([&](const velmora::Refresh &r) { told.push_back(r); });
    std::int64_t ust = 3'000'000'000;
    clock.advanceus(static_cast<std::uint64_t>(ust));
    auto callback = [&](std::int64_t gap) {
        ust += gap;
        clock.advanceus(static_cast<std::uint64_t>(ust + 300 - clock.nowus()));
        source.request();
        wl.events();
        source.called(static_cast<std::uint32_t>(ust / 1000));
    };
    for (int i = 0; i < 40; ++i)
        callback(8'000);
    const std::int64_t period = 16'130;
    for (int i = 0; i < 40; ++i)
        callback(period);
    EXPECT_NEAR(source.period(), period, 100);
    const std::size_t from = told.size();
    for (int i = 0; i < 60; ++i)
        callback(period);
    for (std::size_t k = from + 1; k < told.size(); ++k)
        ASSERT_EQ(told[k].msc - told[k - 1].msc, 1u) << "one refresh a callback at " << k;
    const std::uint64_t msc = told.back().msc;
    for (int i = 0; i < 40; ++i)
        callback(3 * period);
    EXPECT_NEAR(source.period(), period, 100);
    EXPECT_EQ(told.back().msc, msc + 3 * 40);
}

TEST(CallbackRefreshSourceTest, GapPeriodIsTheMeanOfTheSingleRefreshGaps)
{
    // Each case: the gaps between reports in turn, and the period found (0: the fallback).
    struct Case {
        const char *name;
        std::vector<std::pair<int, std::int64_t>> runs; // (how many, gap)
        double period;
    };
    std::vector<std::pair<int, std::int64_t>> turns;
    for (int i = 0; i < 14; ++i)
        turns.insert(turns.end(), {{1, 16'000}, {1, 32'000}});
    turns.insert(turns.end(), {{1, 17'000}, {1, 33'000}});
    const std::vector<Case> cases = {
        {"every refresh", {{31, 16'130}}, 16'130},
        {"whole ms of a 62 Hz display", {{15, 16'000}, {1, 17'000}, {15, 16'000}}, 16'032.258},
        {"one and two refreshes by turns", turns, 16'066.667},
        {"a burst off the refreshes gone by", {{40, 8'000}, {31, 16'130}}, 16'130},
        {"every third refresh: nothing said", {{31, 50'000}}, 0},
        {"too few", {{4, 16'000}}, 0},
    };
    for (const Case &c : cases) {
        velmora::GapPeriod gaps;
        std::int64_t ust = 1'000'000;
        gaps.add(0, ust);
        for (const auto &[times, gap] : c.runs)
            for (int i = 0; i < times; ++i, ust += gap)
                gaps.add(ust, ust + gap);
        EXPECT_NEAR(gaps.period(0), c.period, 1) << c.name;
    }
}

TEST(CallbackRefreshSourceTest, PresentationsCountedOnTheCompositorsSequenceOrPeriod)
{
    // Each case: presentations (time, the compositor's period, its sequence) and the
    // refreshes they count as, from a count of 10 callbacks, the last at 1'000'000.
    struct Step {
        std::int64_t ust;
        std::uint32_t refreshns;
        std::uint64_t seq;
        std::uint64_t msc;
    };
    struct Case {
        const char *name;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases = {
        {"the sequence, whatever the times",
         {{1'016'000, 20'000'000, 500, 11},
          {1'036'000, 20'000'000, 501, 12},
          {1'120'000, 20'000'000, 506, 17},
          {1'121'000, 20'000'000, 507, 18}}},
        {"no sequence: the compositor's period",
         {{1'020'000, 20'000'000, 0, 11},
          {1'040'500, 20'000'000, 0, 12},
          {1'100'000, 20'000'000, 0, 15},
          {1'100'000, 20'000'000, 0, 15},
          {1'090'000, 20'000'000, 0, 15},
          {1'105'000, 20'000'000, 0, 16}}},
        {"neither: the callbacks' period",
         {{1'016'700, 0, 0, 11}, {1'050'000, 0, 0, 13}, {1'250'000, 0, 0, 25}}},
        {"no sequence, frames 25.5 ms apart on a nominal 60 Hz: their gaps once known",
         {{1'016'000, 16'666'667, 0, 11},
          {1'041'500, 16'666'667, 0, 13},
          {1'067'000, 16'666'667, 0, 15},
          {1'092'500, 16'666'667, 0, 17},
          {1'118'000, 16'666'667, 0, 19},
          {1'143'500, 16'666'667, 0, 20},
          {1'169'000, 16'666'667, 0, 21},
          {1'194'500, 16'666'667, 0, 22}}},
        {"no sequence, frames at every second refresh: the compositor's period",
         {{1'016'000, 16'666'667, 0, 11},
          {1'049'333, 16'666'667, 0, 13},
          {1'082'667, 16'666'667, 0, 15},
          {1'116'000, 16'666'667, 0, 17},
          {1'149'333, 16'666'667, 0, 19},
          {1'182'667, 16'666'667, 0, 21},
          {1'216'000, 16'666'667, 0, 23}}},
    };
    for (const Case &c : cases) {
        ManualTimerService clock;
        Compositor wl(clock);
        CallbackRefreshSource source(clock, wl.post(), wl.ask());
        source.setcallback([](const velmora::Refresh &) {});
        clock.advanceus(1'000'000);
        for (int i = 9; i >= 0; --i)
            source.called(static_cast<std::uint32_t>((1'000'000 - i * 16'667) / 1000));
        for (const Step &s : c.steps) {
            const velmora::Refresh r = source.presented(s.ust, s.refreshns, s.seq);
            EXPECT_EQ(r.msc, s.msc) << c.name << " at " << s.ust;
        }
    }
}

/// A compositor like headless sway: its output's timer is set again 16 ms after each
/// refresh and fires 40 to 130 us late, so the refreshes drift (gaps of 16 and 17 whole ms,
/// about 62 Hz); at each refresh it shows the last frame committed and calls back, with its
/// time in whole ms rounded down, 0.3 to 1.2 ms later, when a frame or an empty commit
/// asked it to. A frame goes out only once the callback of the one before has come, 0.5 to
/// 1.5 ms after it is made; the callback of the refresh that shows it reports it shown.
struct DriftingCompositor {
    explicit DriftingCompositor(ManualTimerService &c) : clock(c) {}
    ManualTimerService &clock;
    CallbackRefreshSource *source = nullptr;
    Spread spread;
    std::multimap<std::int64_t, std::function<void()>> events;
    std::deque<std::function<void()>> posted;
    std::int64_t nextrefresh = 0;
    std::uint64_t k = 0; // the refreshes so far
    bool busy = false;   // a callback is awaited
    bool asked = false;  // the next refresh calls back
    struct Made {
        FramePacer::Frame frame;
        double rise = 0; // pixels, with the part of the scroll period passed at its time
    };
    std::optional<Made> owed;    // made, waiting for the callback
    std::optional<Made> latched; // committed, for the next refresh
    struct Shown {
        Made made;
        std::int64_t refresh = 0; // the true time of the refresh that showed it
        std::uint64_t k = 0;
        velmora::Refresh logged; // what the source tells of that refresh, at its callback
    };
    std::vector<Shown> shown;
    std::map<std::uint64_t, std::int64_t> refreshes; // k -> its true time

    void commit(const Made &m)
    {
        latched = m;
        busy = true;
    }
    void frame(const Made &m)
    {
        if (busy) {
            owed = m;
            return;
        }
        events.emplace(clock.nowus() + 500 + spread.next(1000), [this, m] {
            if (busy)
                owed = m;
            else
                commit(m);
        });
    }
    void refresh()
    {
        const std::int64_t t = nextrefresh;
        refreshes[++k] = t;
        nextrefresh = t + 16'000 + 40 + spread.next(90);
        std::optional<Made> showing = latched;
        latched.reset();
        if (!busy && !asked)
            return;
        asked = false;
        const std::uint64_t at = k;
        events.emplace(t + 300 + spread.next(900), [this, t, at, showing] {
            busy = false;
            source->called(static_cast<std::uint32_t>(t / 1000));
            if (showing)
                shown.push_back({*showing, t, at, source->last()});
            if (owed) {
                commit(*owed);
                owed.reset();
            }
        });
    }
    void run(std::int64_t until)
    {
        for (;;) {
            while (!posted.empty()) {
                auto f = std::move(posted.front());
                posted.pop_front();
                f();
            }
            const std::int64_t now = clock.nowus();
            const std::int64_t next = std::max(
                now, events.empty() ? nextrefresh : std::min(nextrefresh, events.begin()->first));
            if (next > until)
                break;
            // In small steps: a frame made on the way goes out at its own time.
            if (next > now) {
                clock.advanceus(static_cast<std::uint64_t>(std::min<std::int64_t>(next - now, 50)));
                continue;
            }
            if (!events.empty() && events.begin()->first <= next) {
                auto f = std::move(events.begin()->second);
                events.erase(events.begin());
                f();
            } else {
                refresh();
            }
        }
        clock.advanceus(static_cast<std::uint64_t>(until - clock.nowus()));
    }
};

TEST(CallbackRefreshSourceTest, FramesKeepToTheRefreshesOfACompositorThatDrifts)
{
    // After a second at rest, the text scrolls at 5 and at 60 ms a pixel. The frames are
    // made on the callbacks' line a fixed time after the refresh they are made for, within
    // half a millisecond of the true refresh, and each is shown at the refresh after it:
    // the text each shows (its pixels and the part of the period passed at its time) lies
    // on one line of the refreshes' true times, well within 1/8 px. The log's time of each
    // refresh shown is its true time within half a millisecond.
    for (const std::uint32_t ms : {5u, 60u}) {
        SCOPED_TRACE(ms);
        ManualTimerService clock;
        DriftingCompositor wl(clock);
        auto owned = std::make_unique<CallbackRefreshSource>(
            clock, [&](std::function<void()> f) { wl.posted.push_back(std::move(f)); },
            [&] {
                wl.asked = wl.asked || !wl.busy;
                return true;
            });
        wl.source = owned.get();
        std::uint64_t pixels = 0;
        std::uint32_t scroll = 0;
        FramePacer pacer(
            clock, std::move(owned),
            [&](const FramePacer::Frame &f) {
                double rise = static_cast<double>(pixels);
                if (clock.running(scroll)) {
                    // As the window's frame does: the part of the period passed at its time.
                    const std::int64_t elapsed = ms * 1000 - (clock.nextdue(scroll) - f.ust);
                    EXPECT_GE(elapsed, 0);
                    EXPECT_LT(elapsed, ms * 1000);
                    rise += static_cast<double>(elapsed) / (ms * 1000.0);
                }
                wl.frame({f, rise});
            },
            [&] { return clock.running(scroll); });
        const std::int64_t start = 7'000'000'123;
        clock.advanceus(static_cast<std::uint64_t>(start));
        wl.nextrefresh = start + 4'321;
        pacer.want();
        wl.run(start + 1'000'000);
        ASSERT_EQ(wl.shown.size(), 1u) << "the first picture, then nothing";
        scroll = clock.start(ms, 1, [&] {
            ++pixels;
            pacer.want();
        });
        wl.run(start + 11'000'000);
        clock.kill(scroll);
        // From the second frame of the scrolling text on.
        const std::vector<DriftingCompositor::Shown> frames(wl.shown.begin() + 2, wl.shown.end());
        ASSERT_GT(frames.size(), 600u);
        // Each frame's time against the refresh before the one that shows it, 1.5 ms on, and
        // the log's time of that refresh against its true time, at worst: over all, and once
        // the line rests on a few callbacks (the first frames have a callback or two of whole
        // ms to go by).
        struct Worst {
            std::int64_t made = 0;
            std::int64_t logged = 0;
            double rise = 0;
        } all, settled;
        double sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const auto &f = frames[i];
            if (i > 0) {
                EXPECT_EQ(f.k, frames[i - 1].k + 1) << "a frame at every refresh";
            }
            EXPECT_EQ(f.made.frame.msc - f.k, frames[0].made.frame.msc - frames[0].k)
                << "made for the refresh before the one that shows it";
            const std::int64_t made = std::abs(f.made.frame.ust - wl.refreshes[f.k - 1] - 1'500);
            const std::int64_t logged = std::abs(f.logged.ust - f.refresh);
            for (Worst *w : {&all, i >= 8 ? &settled : &all}) {
                w->made = std::max(w->made, made);
                w->logged = std::max(w->logged, logged);
            }
            const double x = static_cast<double>(f.refresh - frames[0].refresh);
            sx += x;
            sy += f.made.rise;
            sxx += x * x;
            sxy += x * f.made.rise;
        }
        const double n = static_cast<double>(frames.size());
        const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
        const double base = (sy - slope * sx) / n;
        EXPECT_NEAR(slope * ms * 1000, 1.0, 1e-3) << "a pixel a period";
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const auto &f = frames[i];
            const double off = std::abs(f.made.rise - base -
                                        slope * static_cast<double>(f.refresh - frames[0].refresh));
            for (Worst *w : {&all, i >= 8 ? &settled : &all})
                w->rise = std::max(w->rise, off);
        }
        EXPECT_LT(all.made, 1'500);
        EXPECT_LT(settled.made, 450) << "made on the refreshes' true line";
        EXPECT_LT(all.logged, 500);
        EXPECT_LT(settled.logged, 400) << "the log's time of a refresh";
        EXPECT_LT(all.rise, 1.0 / 8) << "off the line of the refreshes' true times";
        // A frame made 0.45 ms off is that part of a period off the line.
        EXPECT_LT(settled.rise, 0.45 / ms + 1.0 / 64);
    }
}

/// A compositor that reports presentations: its output refreshes every period us on a grid
/// of its own; a frame committed at least a millisecond before a refresh is shown by it,
/// one committed before it in the same refresh is discarded. Its frame callbacks come at the
/// refresh (throttled) or a millisecond after the commit (following the client, as mutter's
/// did); its presentations at the refresh, with or without its sequence and period.
struct Presenter {
    Presenter(ManualTimerService &c, std::int64_t r, bool f, bool s, bool g)
        : clock(c), period(r), follows(f), sequence(s), giveperiod(g)
    {
    }
    ManualTimerService &clock;
    CallbackRefreshSource *source = nullptr;
    std::int64_t period;
    bool follows;
    bool sequence;
    bool giveperiod;
    std::multimap<std::int64_t, std::function<void()>> events;
    std::deque<std::function<void()>> posted;
    std::int64_t nextrefresh = 0; // a millisecond before the next refresh
    std::uint64_t seq = 7000;
    bool busy = false;                    // a frame's callback is awaited
    bool owed = false;                    // a frame waits for it
    std::uint64_t drawn = 0;              // the pixels of the frame that waits or went out last
    std::int64_t askedus = 0;             // when the last commit or ask went out
    std::optional<std::uint64_t> latched; // the frame the next refresh shows
    std::map<std::uint64_t, std::uint64_t> shown; // seq -> pixels
    int discarded = 0;

    void commit()
    {
        busy = true;
        owed = false;
        askedus = clock.nowus();
        if (latched)
            ++discarded;
        latched = drawn;
        if (follows)
            events.emplace(askedus + 1000, [this] { callback(); });
    }
    void callback()
    {
        if (!busy)
            return;
        busy = false;
        source->called(static_cast<std::uint32_t>(clock.nowus() / 1000));
        if (owed)
            commit(); // the frame that waited goes out (WaylandFrames' ready)
    }
    /// A frame of the pacer with the pixels it shows.
    void frame(std::uint64_t pixels)
    {
        if (pixels == drawn && !owed)
            return;
        drawn = pixels;
        owed = true;
        if (!busy)
            commit();
    }
    /// The refresh a millisecond from now takes the last frame committed.
    void refresh()
    {
        const std::int64_t t = nextrefresh + 1000;
        nextrefresh += period;
        ++seq;
        if (latched) {
            const std::uint64_t pixels = *latched;
            latched.reset();
            shown[seq] = pixels;
            const std::uint64_t s = seq;
            events.emplace(t + 300, [this, t, s] {
                source->presented(t, giveperiod ? static_cast<std::uint32_t>(period * 1000) : 0,
                                  sequence ? s : 0);
            });
            if (!follows)
                events.emplace(t + 300, [this] { callback(); });
        }
    }
    void run(std::int64_t until)
    {
        for (;;) {
            const std::int64_t next =
                events.empty() ? nextrefresh : std::min(nextrefresh, events.begin()->first);
            if (next > until)
                break;
            clock.advanceus(static_cast<std::uint64_t>(next - clock.nowus()));
            events.emplace(next, [] {}); // keep the order: posts first, then this time's
            while (!posted.empty()) {
                auto f = std::move(posted.front());
                posted.pop_front();
                f();
            }
            if (next == nextrefresh && (events.empty() || events.begin()->first >= next))
                refresh();
            while (!events.empty() && events.begin()->first <= next) {
                auto f = std::move(events.begin()->second);
                events.erase(events.begin());
                f();
            }
        }
        clock.advanceus(static_cast<std::uint64_t>(until - clock.nowus()));
    }
};

struct Presenting {
    const char *name;
    std::int64_t period;
    bool follows;
    bool sequence;
    bool giveperiod;
};

void PrintTo(const Presenting &p, std::ostream *os)
{
    *os << p.name;
}

class PresentationPacingTest : public ::testing::TestWithParam<Presenting>
{
};

TEST_P(PresentationPacingTest, EveryRefreshShowsTheTicksDueByIt)
{
    // At 5 ms a pixel, every refresh of the compositor shows a frame, R/5 pixels on (floor
    // or ceil), none discarded, whether its callbacks follow the client or its refreshes
    // and whatever it reports of its sequence and period; paused, nothing runs.
    const Presenting c = GetParam();
    ManualTimerService clock;
    Presenter wl(clock, c.period, c.follows, c.sequence, c.giveperiod);
    auto owned = std::make_unique<CallbackRefreshSource>(
        clock, [&](std::function<void()> f) { wl.posted.push_back(std::move(f)); },
        [&] {
            // An empty commit asks for a callback; it shows nothing new.
            if (!wl.busy) {
                wl.busy = true;
                wl.askedus = clock.nowus();
                if (wl.follows)
                    wl.events.emplace(wl.askedus + 1000, [&] { wl.callback(); });
                else
                    wl.events.emplace(wl.nextrefresh + 1300, [&] { wl.callback(); });
            }
            return true;
        });
    wl.source = owned.get();
    std::uint64_t pixels = 0;
    std::uint32_t scroll = 0;
    FramePacer pacer(
        clock, std::move(owned), [&](const FramePacer::Frame &) { wl.frame(pixels); },
        [&] { return clock.running(scroll); });
    const std::int64_t start = 5'000'000;
    clock.advanceus(static_cast<std::uint64_t>(start));
    wl.nextrefresh = start + 3'333;
    pacer.want();
    wl.run(start + 1'000'000);
    EXPECT_EQ(clock.count(), 0u) << "paused: no timer runs";
    scroll = clock.start(5, 1, [&] {
        ++pixels;
        pacer.want();
    });
    wl.run(start + 2'000'000);
    const std::uint64_t first = wl.seq;
    const int discarded = wl.discarded;
    wl.run(start + 12'000'000);
    const std::uint64_t last = wl.seq;
    clock.kill(scroll);
    const double ratio = static_cast<double>(c.period) / 5000.0;
    const Steps s = steps(wl.shown, first, last, static_cast<std::int64_t>(std::floor(ratio)),
                          static_cast<std::int64_t>(std::ceil(ratio)));
    EXPECT_GT(s.refreshes, 9'000'000 / c.period);
    EXPECT_EQ(s.bad, 0);
    EXPECT_EQ(s.missing, 0);
    EXPECT_EQ(wl.discarded, discarded) << "no frame discarded";
    wl.run(start + 14'000'000);
    EXPECT_EQ(clock.count(), 0u) << "paused again: no timer runs";
}

INSTANTIATE_TEST_SUITE_P(
    Compositors, PresentationPacingTest,
    ::testing::Values(Presenting{"Follows50Hz", 19'950, true, true, true},
                      Presenting{"Follows60HzNoPeriod", 16'667, true, true, false},
                      Presenting{"Throttled50HzNoSequence", 20'040, false, false, true},
                      Presenting{"Throttled60Hz", 16'667, false, true, true},
                      Presenting{"Follows144HzNoSequence", 6'944, true, false, true}),
    [](const auto &info) { return std::string(info.param.name); });

/// Has the viewer's window take its refreshes from a source of the test's, kept in source.
void userefreshes(Viewer &v, ManualRefreshSource *&source)
{
    v.setrefreshsource([&source](QWidget *) {
        auto s = std::make_unique<ManualRefreshSource>();
        source = s.get();
        return s;
    });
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
    userefreshes(v, source);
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
    const std::int64_t started = v.clock.nowus(); // the scroll timer's start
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
    std::uint64_t m = 0, pixels = 0, shown = 0;
    int parts = 0;
    while (in >> ust >> m >> pixels >> shown) {
        EXPECT_EQ(ust, static_cast<std::int64_t>(m) * period) << "the refresh's own time";
        logged[m] = pixels;
        // The rise the frame shows, in 1/256 of a pixel: the scroll ticks of 5 ms due by
        // the refresh and the part of the next period passed, in sixteenths of a pixel.
        const auto sixteenths = static_cast<std::uint64_t>((ust - started) * 16 / 5000);
        EXPECT_EQ(shown, 16 * sixteenths) << "refresh " << m;
        EXPECT_EQ(shown / 256, pixels) << "refresh " << m;
        parts += shown % 256 != 0;
    }
    EXPECT_GT(parts, 60) << "most frames show a part of a pixel";
    ASSERT_GE(logged.size(), 100u);
    EXPECT_LE(logged.rbegin()->first, last + 2) << "nothing logged once paused";
    const Steps s = steps(logged, first, last, 3, 4);
    EXPECT_EQ(s.bad, 0);
    EXPECT_EQ(s.missing, 0);
}

/// The window at rest on a 60 Hz display it learnt while the text moved: Page Down halfway
/// between two refreshes is in the frame of the next one, made at its time with no report
/// of the display waited for.
TEST(WindowPacingTest, AKeyAtRestIsInTheFrameOfTheNextRefresh)
{
    ManualRefreshSource *source = nullptr;
    Viewer v(QSize(320, 240));
    userefreshes(v, source);
    auto &w = v.start({v.writetext("book.txt", 400)});
    ASSERT_NE(source, nullptr);
    std::uint64_t msc = 0;
    const std::int64_t period = 16'667;
    auto ustof = [&](std::uint64_t m) { return static_cast<std::int64_t>(m) * period; };
    auto refresh = [&] {
        ++msc;
        v.clock.advanceus(static_cast<std::uint64_t>(ustof(msc) + 500 - v.clock.nowus()));
        Viewer::processevents();
        source->refresh(ustof(msc), msc);
    };
    v.key(velmora::vk::Space);
    for (int i = 0; i < 90; ++i)
        refresh();
    v.key(velmora::vk::Space);
    for (int i = 0; i < 30; ++i)
        refresh();
    const std::uint64_t still = w.latestframe().number;

    // Halfway to refresh msc + 1: the key; just before that refresh no frame, at it one.
    v.clock.advanceus(static_cast<std::uint64_t>(ustof(msc) + period / 2 - v.clock.nowus()));
    v.key(velmora::vk::Next);
    v.clock.advanceus(static_cast<std::uint64_t>(ustof(msc + 1) - 1 - v.clock.nowus()));
    Viewer::processevents();
    EXPECT_EQ(w.latestframe().number, still);
    v.clock.advanceus(1);
    Viewer::processevents();
    EXPECT_EQ(w.latestframe().number, still + 1) << "the key's frame at the next refresh";
}

} // namespace
