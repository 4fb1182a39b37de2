// hammer_test.cpp - commands against the real timer thread: while the paint tick and a fast
// scroll tick run on their own thread, the test thread changes the shared state as fast as
// it can through keys, spin edits, reflows and settings. Built for the thread sanitizer:
// any unguarded access shows up as a report; the checks here catch lost or torn updates.
#include "testenv.h"

#include "spinedit.h"

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

using namespace velmora;
using velmora::test::Viewer;

namespace {

constexpr int kSpace = 32, kEnd = 35, kHome = 36, kPageDown = 34, kUp = 38, kDown = 40;
constexpr int kPlus = 107, kMinus = 109;

/// The real timer service, counting the ticks of the paint timer (resolution 10 ms) and of
/// the scroll timer (resolution 1 ms).
class CountingTimers final : public TimerService
{
public:
    std::uint32_t start(std::uint32_t periodms, std::uint32_t resolutionms, Tick tick) override
    {
        std::atomic<long> *counter = resolutionms >= 10 ? &painted : &scrolled;
        return real_.start(periodms, resolutionms, [counter, tick = std::move(tick)] {
            counter->fetch_add(1, std::memory_order_relaxed);
            tick();
        });
    }
    std::uint32_t startat(std::int64_t atus, Tick tick) override
    {
        return real_.startat(atus, std::move(tick));
    }
    std::int64_t nowus() const override { return real_.nowus(); }
    void kill(std::uint32_t id) override { real_.kill(id); }
    bool running(std::uint32_t id) const override { return real_.running(id); }
    std::uint32_t ticking() const override { return real_.ticking(); }

    std::atomic<long> painted{0};
    std::atomic<long> scrolled{0};

private:
    RealTimerService real_;
};

std::string book(int lines)
{
    std::string text;
    for (int i = 0; i < lines; ++i)
        text += "Line " + std::to_string(i) +
                " of the hammered book, long enough to wrap "
                "once at the default width of sixty characters.\r\n";
    return text;
}

class HammerTest : public ::testing::Test
{
protected:
    // The timers outlive the viewer: its close stops them before they go.
    CountingTimers timers;
    Viewer v;

    TVELMORA1 &startbook(int lines)
    {
        v.usetimers(&timers);
        const QString path = v.writefile(QStringLiteral("book.txt"), book(lines));
        TVELMORA1 &w = v.start({path});
        EXPECT_TRUE(w.started());
        return w;
    }
    void key(int code, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        entry(sink(), [&] { v.window().velmora1Keydown(code, mods); });
    }
    MessageSink sink()
    {
        return [this](const QString &text) { v.messages.push_back(text); };
    }
    SpinEdit *spin(const char *name) { return v.window().findChild<SpinEdit *>(name); }
    std::int32_t locked(const std::function<std::int32_t(ViewerState &)> &read)
    {
        std::lock_guard<std::recursive_mutex> hold(v.window().lock());
        return read(v.state());
    }
    /// Waits (bounded) until the scroll tick has run n more times and the paint tick at
    /// least once more, handling the frames meanwhile.
    bool ticksrun(long n)
    {
        const long scrolled = timers.scrolled.load() + n;
        const long painted = timers.painted.load() + 1;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (timers.scrolled.load() < scrolled || timers.painted.load() < painted) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    /// Scrolling at speed 200 (a tick every 5 ms).
    void scrollfast()
    {
        {
            std::lock_guard<std::recursive_mutex> hold(v.window().lock());
            v.state().settings.speed = 199;
        }
        if (locked([](ViewerState &s) { return s.scrolling; }) == 0)
            key(kSpace);
        key(kPlus);
        ASSERT_EQ(locked([](ViewerState &s) { return s.scrolling; }), 1);
        ASSERT_NE(v.window().scrolltimerid(), 0u);
    }
    /// Pauses, goes to the first line and checks that the window is the text's.
    void expectconsistent()
    {
        if (locked([](ViewerState &s) { return s.scrolling; }) != 0)
            key(kSpace);
        key(kHome);
        std::lock_guard<std::recursive_mutex> hold(v.window().lock());
        const ViewerState &s = v.state();
        const int n = s.settings.numstrings;
        ASSERT_EQ(s.curline, n);
        ASSERT_GT(s.textlist.count(), static_cast<std::size_t>(n));
        for (int k = 0; k <= n; ++k)
            EXPECT_EQ(s.lines[n - k], s.textlist.at(s.curline - k)) << "slot " << n - k;
        EXPECT_EQ(s.settings.scrolly, s.basey);
    }
};

TEST_F(HammerTest, NavigationKeysAgainstTheTicks)
{
    startbook(400);
    ASSERT_NO_FATAL_FAILURE(scrollfast());
    const int keys[] = {kDown, kDown, kPageDown, kUp, kEnd, kHome, kPageDown, kUp, kDown};
    for (int round = 0; round < 150; ++round) {
        for (const int k : keys)
            key(k);
        // End may have let the scroll tick stop at the last line (held): a speed change
        // starts it again.
        key(kMinus);
        key(kPlus);
        if (round % 10 == 0) {
            ASSERT_TRUE(ticksrun(3)) << "the ticks stopped in round " << round;
        }
        QCoreApplication::processEvents();
    }
    EXPECT_GT(timers.painted.load(), 0);
    ASSERT_NO_FATAL_FAILURE(expectconsistent());
    EXPECT_TRUE(v.messages.empty()) << v.messages.front().toStdString();
}

TEST_F(HammerTest, SpeedChangesRestartTheRunningScrollTimer)
{
    startbook(300);
    ASSERT_NO_FATAL_FAILURE(scrollfast());
    for (int round = 0; round < 200; ++round) {
        key(kMinus);
        key(round % 3 ? kPlus : kMinus);
        if (round % 40 == 0) {
            key(kSpace); // pause
            key(kSpace); // resume
        }
        if (round % 20 == 0) {
            ASSERT_TRUE(ticksrun(2)) << "the ticks stopped in round " << round;
        }
    }
    // One scroll timer runs, at the speed the keys left.
    const std::int32_t speed = locked([](ViewerState &s) { return s.settings.speed; });
    EXPECT_GE(speed, 5);
    EXPECT_LE(speed, 200);
    EXPECT_TRUE(timers.running(v.window().scrolltimerid()));
    ASSERT_NO_FATAL_FAILURE(expectconsistent());
    EXPECT_TRUE(v.messages.empty()) << v.messages.front().toStdString();
}

TEST_F(HammerTest, FontPanelAndReflowAgainstTheTicks)
{
    startbook(120);
    ASSERT_NO_FATAL_FAILURE(scrollfast());
    SpinEdit *size = spin("spin1");
    SpinEdit *interval = spin("spin2");
    SpinEdit *count = spin("spin3");
    SpinEdit *width = spin("Spin5");
    ASSERT_TRUE(size && interval && count && width);
    for (int round = 0; round < 60; ++round) {
        key(kHome);
        count->setValue(3 + round % 40);
        size->setValue(10 + round % 30);
        interval->setValue(12 + round % 50);
        width->setValue(20 + round % 100); // a reflow of the whole text
        key(kDown);
        if (round % 5 == 0) {
            ASSERT_TRUE(ticksrun(2)) << "the ticks stopped in round " << round;
        }
        QCoreApplication::processEvents();
    }
    ASSERT_NO_FATAL_FAILURE(expectconsistent());
    EXPECT_TRUE(v.messages.empty()) << v.messages.front().toStdString();
}

TEST_F(HammerTest, SettingsAppliedAgainstTheTicks)
{
    startbook(150);
    for (int round = 0; round < 40; ++round) {
        {
            std::lock_guard<std::recursive_mutex> hold(v.window().lock());
            TSettingsBlock &s = v.state().settings;
            s.fontsize = 10 + round % 20;
            s.interval = 14 + round % 30;
            s.numstrings = 5 + round % 30;
            s.maxsymbols = 30 + round % 60;
            s.bgcolor = round % 2 ? 0xFFFFFF : 0;
        }
        entry(sink(), [&] { v.window().forloadpos(); });
        ASSERT_EQ(locked([](ViewerState &s) { return s.scrolling; }), 0);
        ASSERT_NO_FATAL_FAILURE(scrollfast());
        ASSERT_TRUE(ticksrun(2)) << "the ticks stopped in round " << round;
        key(kPageDown);
    }
    ASSERT_NO_FATAL_FAILURE(expectconsistent());
    EXPECT_TRUE(v.messages.empty()) << v.messages.front().toStdString();
}

TEST(HammerCloseTest, ClosingWhileBothTicksRun)
{
    for (int round = 0; round < 15; ++round) {
        CountingTimers timers;
        Viewer v;
        v.usetimers(&timers);
        const QString path = v.writefile(QStringLiteral("book.txt"), book(50));
        TVELMORA1 &w = v.start({path});
        {
            std::lock_guard<std::recursive_mutex> hold(w.lock());
            v.state().settings.speed = 200;
        }
        entry(v.window().environment().showmessage, [&] { w.velmora1Keydown(kSpace, {}); });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (timers.scrolled.load() < round % 4 + 1 &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_GT(timers.scrolled.load(), 0) << "no scroll tick in round " << round;
        w.close(); // shutdown stops both timers and waits for a running tick
        EXPECT_FALSE(timers.running(w.scrolltimerid()));
        EXPECT_FALSE(timers.running(w.painttimerid()));
        const long painted = timers.painted.load();
        const long scrolled = timers.scrolled.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_EQ(timers.painted.load(), painted) << "a paint tick after the close";
        EXPECT_EQ(timers.scrolled.load(), scrolled) << "a scroll tick after the close";
    }
}

} // namespace
