// ticks_test.cpp - the scroll tick, restorescroll and the paint tick, driven by the manual
// clock; the composed frames checked pixel by pixel; ticks on the real timer thread
// against commands under textlock.
#include "testenv.h"

#include "keys.h"

#include "colors.h"
#include "keys.h"
#include "linewindow.h"
#include "paintcache.h"
#include "readingview.h"
#include "manualrefreshsource.h"
#include "refreshsource.h"
#include "ringsim.h"

#include <QPaintEvent>
#include <QPainter>
#include <QBackingStore>
#include <QScreen>
#include <qpa/qplatformbackingstore.h>
#include <QTest>
#include <QGuiApplication>
#include <QPalette>

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <ostream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>

namespace velmora {

/// Reaches the window's drawing objects, which start-up and the font panel set up.
struct TicksProbe {
    static void setcolors(TVELMORA1 &w, std::int32_t text, std::int32_t brush, std::int32_t bg)
    {
        std::lock_guard lock(w.textlock);
        w.textfont.color = text;
        w.backfont = w.textfont;
        w.backbrush = brush;
        w.st.settings.bgcolor = bg;
        w.fillbgbitmap(bg);
    }
    static void setfont(TVELMORA1 &w, const TextFont &f)
    {
        std::lock_guard lock(w.textlock);
        w.textfont = f;
        w.backfont = f;
    }
    static QImage &bgbitmap(TVELMORA1 &w) { return w.bgbitmap; }
    static void setsmooth(TVELMORA1 &w, bool on) { w.smoothmotion = on; }
    /// Device pixels a pixel of the window, as its frames are made.
    static double scale(TVELMORA1 &w) { return w.devicescale(); }
    static void setframescale(TVELMORA1 &w, double d) { w.framescale = d; }
    /// The pixels the text has risen since start-up.
    static std::int64_t risen(TVELMORA1 &w)
    {
        std::lock_guard lock(w.textlock);
        return static_cast<std::int64_t>(w.risen);
    }
    /// The paint tick of a frame made for the refresh at ust while the text moves.
    static void paintat(TVELMORA1 &w, std::int64_t ust)
    {
        w.painting = FramePacer::Frame{ust, 1, true};
        w.painttick();
        w.painting = FramePacer::Frame();
    }
    /// The picture of the paint tick's last snapshot at the given phase, composed from
    /// nothing.
    static QImage composition(TVELMORA1 &w, int phase)
    {
        PaintCache fresh;
        fresh.snap = w.paintcache->snap;
        fresh.snap.phase = phase;
        std::lock_guard lock(w.textlock);
        fresh.snap.bgbitmap = w.bgbitmap;
        QRegion changed;
        PaintCache::Move move;
        const auto picture = fresh.compose(changed, move);
        return picture ? picture->image() : QImage();
    }
    static void setwindowcolor(TVELMORA1 &w, std::int32_t c) { w.windowcolor = c; }
    /// The picture of the latest frame.
    static std::shared_ptr<const Picture> latestpicture(TVELMORA1 &w)
    {
        std::lock_guard guard(w.framelock);
        return w.frame.picture;
    }
    static std::size_t layouts(TVELMORA1 &w) { return w.paintcache->layouts(); }
    /// The paint tick's last snapshot with the bitmap it was drawn from.
    static PaintSnapshot snapshot(TVELMORA1 &w)
    {
        PaintSnapshot s = w.paintcache->snap;
        std::lock_guard lock(w.textlock);
        s.bgbitmap = w.bgbitmap;
        return s;
    }
    /// The picture of the paint tick's last snapshot composed from nothing, by a cache
    /// that has drawn no frame before.
    static QImage fullcomposition(TVELMORA1 &w)
    {
        PaintCache fresh;
        fresh.snap = w.paintcache->snap;
        std::lock_guard lock(w.textlock);
        fresh.snap.bgbitmap = w.bgbitmap;
        QRegion changed;
        PaintCache::Move move;
        const auto picture = fresh.compose(changed, move);
        return picture ? picture->image() : QImage();
    }
};

namespace {

using velmora::test::Viewer;

constexpr int kW = 400;
constexpr int kH = 300;
constexpr std::int32_t kBlue = 0xFF0000; // 0x00BBGGRR
constexpr std::int32_t kWhite = 0xFFFFFF;
constexpr std::int32_t kGreen = 0x00FF00;
constexpr std::int32_t kBlack = 0x000000;

/// A window built without start-up, with the state the ticks use set by hand: screen and
/// monitor 400 × 300, basey 300, numstrings 3, interval 24, speed 145.
class TicksTest : public ::testing::Test
{
protected:
    TicksTest() : v(QSize(kW, kH))
    {
        w = &v.create();
        w->createdrawing();
        ViewerState &st = v.state();
        st.basey = kH;
        st.settings.numstrings = 3;
        st.settings.interval = 24;
        st.settings.scrolly = kH;
        st.settings.speed = 145;
        st.settings.srcright = kW;
        st.settings.srcbottom = kH;
    }
    ViewerState &st() { return v.state(); }
    /// textlist L0..L(n-1).
    void text(int n)
    {
        for (int i = 0; i < n; ++i)
            st().textlist.append("L" + std::to_string(i));
    }
    /// Sets curline and refills the window, as a jump does.
    void jump(std::int32_t line)
    {
        std::lock_guard lock(w->lock());
        st().curline = line;
        w->loadstrings();
    }
    void scroll()
    {
        st().scrolling = 1;
        w->restorescroll();
    }
    std::int32_t reset() { return kH - v.state().settings.interval + 1; }
    bool scrollrunning() { return v.clock.running(w->scrolltimerid()); }

    Viewer v;
    TVELMORA1 *w = nullptr;
};

// ---- The scroll tick and restorescroll ----

TEST_F(TicksTest, ALineTakesIntervalTicksOfTheSpeedsPeriod)
{
    text(50);
    jump(10);
    scroll();
    ASSERT_NE(w->scrolltimerid(), 0u);
    EXPECT_EQ(v.clock.period(w->scrolltimerid()), 60u) << "205 - 145";

    v.clock.advance(60 * 23 + 59);
    EXPECT_EQ(st().settings.scrolly, reset()) << "23 pixels up, one pixel per tick";
    EXPECT_EQ(st().curline, 10);
    v.clock.advance(1); // the 24th tick, 1.44 s after the start
    EXPECT_EQ(st().settings.scrolly, kH);
    EXPECT_EQ(st().curline, 11);
    EXPECT_EQ(st().lines[3], "L11");
    EXPECT_EQ(st().lines[0], "L8");
    EXPECT_EQ(st().percenttext, "22%");

    v.clock.advance(60 * 24 * 5);
    EXPECT_EQ(st().curline, 16);
    EXPECT_EQ(st().settings.scrolly, kH);
    EXPECT_TRUE(scrollrunning());
}

TEST_F(TicksTest, PeriodFollowsTheSpeed)
{
    text(50);
    jump(10);
    for (auto [speed, period] : {std::pair{200, 5u}, {5, 200u}, {145, 60u}, {204, 1u}}) {
        st().settings.speed = speed;
        scroll();
        EXPECT_EQ(v.clock.period(w->scrolltimerid()), period) << speed;
        EXPECT_EQ(v.clock.count(), 1u) << "the old timer was replaced";
    }
}

TEST_F(TicksTest, StopsByItselfAtTheLastLine)
{
    text(10);
    jump(7);
    scroll();
    v.clock.advance(60 * 24);
    EXPECT_EQ(st().curline, 8);
    EXPECT_EQ(st().percenttext, "80%");
    EXPECT_TRUE(scrollrunning());

    v.clock.advance(60 * 24);
    EXPECT_EQ(st().curline, 9);
    EXPECT_EQ((std::vector<std::string>(st().lines.begin(), st().lines.begin() + 4)),
              (std::vector<std::string>{"L6", "L7", "L8", "L9"}));
    EXPECT_EQ(st().percenttext, "100");
    EXPECT_FALSE(scrollrunning());
    EXPECT_EQ(v.clock.count(), 0u);
    EXPECT_EQ(st().scrolling, 1) << "held, not paused";
    EXPECT_EQ(st().settings.scrolly, kH);

    v.clock.advance(60 * 100);
    EXPECT_EQ(st().curline, 9);
    EXPECT_EQ(st().settings.scrolly, kH);
}

TEST_F(TicksTest, TwoRestorescrollsInARowStillMoveOnePixelPerPeriod)
{
    text(50);
    jump(10);
    scroll();
    v.clock.advance(30);
    scroll();
    EXPECT_EQ(v.clock.count(), 1u);
    v.clock.advance(60);
    EXPECT_EQ(st().settings.scrolly, kH - 1);
    v.clock.advance(600);
    EXPECT_EQ(st().settings.scrolly, kH - 11);
}

TEST_F(TicksTest, JumpToTheEndWhileRunningLiftsIntervalMinusOneAndStops)
{
    text(10);
    jump(4);
    scroll();
    v.clock.advance(60 * 30); // one line and six pixels on
    ASSERT_EQ(st().curline, 5);
    jump(9); // the End key
    const auto window = st().lines;
    EXPECT_EQ(st().percenttext, "100%");

    v.clock.advance(60 * 23);
    EXPECT_EQ(st().settings.scrolly, reset()) << "risen interval - 1 pixels";
    EXPECT_TRUE(scrollrunning());
    v.clock.advance(60);
    EXPECT_FALSE(scrollrunning()) << "the tick at the reset point found no next line";
    EXPECT_EQ(st().settings.scrolly, reset());
    EXPECT_EQ(st().curline, 9);
    EXPECT_EQ(st().lines, window);
    EXPECT_EQ(st().percenttext, "100%");
    EXPECT_EQ(st().scrolling, 1);

    // Started again at the end: the picture is at the reset point, the first tick stops.
    scroll();
    v.clock.advance(60);
    EXPECT_FALSE(scrollrunning());
    EXPECT_EQ(st().settings.scrolly, reset());
    EXPECT_EQ(st().curline, 9);
}

/// The manual clock; while eager, start() runs the new timer's first tick before it
/// returns, as the real thread does when the period ends before the starter stores the id.
class EagerTimers final : public TimerService
{
public:
    std::uint32_t start(std::uint32_t periodms, std::uint32_t resolutionms, Tick tick) override
    {
        const std::uint32_t id = clock.start(periodms, resolutionms, std::move(tick));
        if (eager && id != 0)
            clock.advance(periodms);
        return id;
    }
    std::uint32_t startat(std::int64_t atus, Tick tick) override
    {
        return clock.startat(atus, std::move(tick));
    }
    std::int64_t nowus() const override { return clock.nowus(); }
    void kill(std::uint32_t id) override { clock.kill(id); }
    bool running(std::uint32_t id) const override { return clock.running(id); }
    std::uint32_t ticking() const override { return clock.ticking(); }

    ManualTimerService clock;
    bool eager = false;
};

TEST(TicksEndStopTest, ATickInTheStartersGapStopsItsOwnTimer)
{
    // Both end stops, each reached by the first tick of a new scroll timer before
    // restorescroll has stored its id: the tick stops the timer it runs on, not the old one.
    struct Case {
        const char *name;
        std::int32_t curline; // of 10 lines; the window at the reset point
        std::int32_t scrolly; // afterwards
    };
    const Case cases[] = {{"LastLineEnters", 8, kH}, {"NoNextLine", 9, kH - 23}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EagerTimers timers;
        Viewer v(QSize(kW, kH));
        v.usetimers(&timers);
        TVELMORA1 &w = v.create();
        ViewerState &st = v.state();
        {
            std::lock_guard lock(w.lock());
            st.basey = kH;
            st.settings.numstrings = 3;
            st.settings.interval = 24;
            st.settings.speed = 145;
            for (int i = 0; i < 10; ++i)
                st.textlist.append("L" + std::to_string(i));
            st.curline = c.curline;
            velmora::loadstrings(st);
            st.settings.scrolly = kH - 23; // the reset point
            st.scrolling = 1;
        }
        w.restorescroll(); // the old timer
        ASSERT_EQ(timers.clock.count(), 1u);
        timers.eager = true;
        w.restorescroll(); // the old one stopped, the new one ticks at once
        EXPECT_EQ(st.curline, 9);
        EXPECT_EQ(timers.clock.count(), 0u) << "the new timer stopped itself";
        EXPECT_FALSE(timers.running(w.scrolltimerid()));
        timers.clock.advance(60 * 100);
        EXPECT_EQ(st.settings.scrolly, c.scrolly) << "the text rises no further";
        EXPECT_EQ(st.curline, 9);
        EXPECT_EQ(st.scrolling, 1);
    }
}

TEST_F(TicksTest, CurlineBeyondTheListNeverMovesTheWindow)
{
    text(10);
    jump(5);
    {
        std::lock_guard lock(w->lock());
        st().curline = 40; // a bookmark of a longer text
        w->loadstrings();
    }
    scroll();
    v.clock.advance(60 * 200);
    EXPECT_FALSE(scrollrunning());
    EXPECT_EQ(st().curline, 40);
    EXPECT_EQ(st().settings.scrolly, reset());
}

struct ResetCase {
    const char *name;
    std::int32_t above; // scrolly - reset point
    int movesbefore;    // ticks that only lift the picture
};

void PrintTo(const ResetCase &c, std::ostream *os)
{
    *os << c.name;
}

class ResetPointTest : public TicksTest, public ::testing::WithParamInterface<ResetCase>
{
};

TEST_P(ResetPointTest, AdvancesOnTheTickAtTheResetPoint)
{
    const ResetCase &c = GetParam();
    text(50);
    jump(10);
    st().settings.scrolly = reset() + c.above;
    scroll();
    for (int i = 0; i < c.movesbefore; ++i) {
        v.clock.advance(60);
        EXPECT_EQ(st().curline, 10) << "tick " << i;
        EXPECT_EQ(st().settings.scrolly, reset() + c.above - i - 1);
    }
    v.clock.advance(60);
    EXPECT_EQ(st().curline, 11);
    EXPECT_EQ(st().settings.scrolly, kH);
}

const ResetCase kResetCases[] = {
    {"TwoAbove", 2, 2}, {"OneAbove", 1, 1}, {"AtIt", 0, 0}, {"FiveBelow", -5, 0}};

INSTANTIATE_TEST_SUITE_P(Positions, ResetPointTest, ::testing::ValuesIn(kResetCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(TicksTest, IntervalLoweredWhileALineIsPartWayUp)
{
    text(50);
    st().settings.interval = 40;
    jump(10);
    st().settings.scrolly = kH - 35;
    scroll();
    st().settings.interval = 30; // the reset point is now kH - 29, above scrolly
    v.clock.advance(60);
    EXPECT_EQ(st().curline, 11);
    EXPECT_EQ(st().settings.scrolly, kH);
}

TEST_F(TicksTest, IntervalOneAdvancesEveryTick)
{
    text(50);
    st().settings.interval = 1;
    jump(10);
    scroll();
    v.clock.advance(60 * 5);
    EXPECT_EQ(st().curline, 15);
    EXPECT_EQ(st().settings.scrolly, kH);
}

TEST_F(TicksTest, RestorescrollClearsTheSearchHitOnlyWhenItStarts)
{
    text(50);
    jump(10);
    st().foundflag = 1;
    st().scrolling = 0;
    w->restorescroll();
    EXPECT_EQ(st().foundflag, 1);
    EXPECT_EQ(v.clock.count(), 0u);
    scroll();
    EXPECT_EQ(st().foundflag, 0);
}

TEST_F(TicksTest, PausingStopsTheTimer)
{
    text(50);
    jump(10);
    scroll();
    v.clock.advance(120);
    st().scrolling = 0;
    w->restorescroll();
    EXPECT_EQ(v.clock.count(), 0u);
    v.clock.advance(6000);
    EXPECT_EQ(st().settings.scrolly, kH - 2);
    w->restorescroll(); // stopping a stopped timer changes nothing
    EXPECT_EQ(v.clock.count(), 0u);
}

TEST_F(TicksTest, Speed205StartsNoTimerAndStillClearsTheHit)
{
    text(50);
    jump(10);
    scroll();
    st().foundflag = 1;
    st().settings.speed = 205;
    scroll();
    EXPECT_EQ(w->scrolltimerid(), 0u);
    EXPECT_EQ(v.clock.count(), 0u) << "the old timer was stopped, the new one refused";
    EXPECT_EQ(st().foundflag, 0);
    v.clock.advance(6000);
    EXPECT_EQ(st().settings.scrolly, kH);
}

TEST_F(TicksTest, SpeedAbove205RaisesTheRangeErrorAndChangesNothing)
{
    text(50);
    jump(10);
    scroll();
    const std::uint32_t running = w->scrolltimerid();
    st().foundflag = 1;
    for (std::int32_t speed : {206, 1000, std::numeric_limits<std::int32_t>::max()}) {
        st().settings.speed = speed;
        try {
            w->restorescroll();
            ADD_FAILURE() << "no error at speed " << speed;
        } catch (const std::exception &e) {
            EXPECT_STREQ(e.what(), "Range check error");
        }
        EXPECT_EQ(w->scrolltimerid(), running);
        EXPECT_TRUE(v.clock.running(running));
        EXPECT_EQ(v.clock.count(), 1u);
        EXPECT_EQ(st().foundflag, 1);
    }
}

// ---- The paint tick: composed frames ----

bool isred(QRgb p)
{
    return qRed(p) > 150 && qGreen(p) < 90 && qBlue(p) < 90;
}
bool iswhiteish(QRgb p)
{
    return qRed(p) > 150 && qGreen(p) > 150 && qBlue(p) > 150;
}
bool isgreenish(QRgb p)
{
    return qGreen(p) > 120 && qRed(p) < 90 && qBlue(p) < 90;
}

/// Text white on black cells, background blue, indicator green.
class PaintTest : public TicksTest
{
protected:
    PaintTest()
    {
        TicksProbe::setcolors(*w, kWhite, kBlack, kBlue);
        st().percentcolor = kGreen;
        for (auto &slot : st().lines)
            slot.clear();
    }
    QImage paint()
    {
        w->painttick();
        return w->latestframe().image;
    }
    static QRgb blue() { return colorfromvalue(kBlue).rgb(); }
    /// Rows where column x is not background: the cells' extents.
    static std::vector<std::pair<int, int>> bands(const QImage &img, int x)
    {
        std::vector<std::pair<int, int>> out;
        int from = -1;
        for (int y = 0; y <= img.height(); ++y) {
            const bool on = y < img.height() && img.pixel(x, y) != blue();
            if (on && from < 0)
                from = y;
            if (!on && from >= 0) {
                out.emplace_back(from, y);
                from = -1;
            }
        }
        return out;
    }
    int cellheight() const { return QFontMetrics(w->font().qfont(), &probe).height(); }

    QImage probe{1, 1, QImage::Format_RGB32};
};

TEST_F(PaintTest, FrameIsTheMonitorsSizeInRgb32)
{
    const QImage img = paint();
    EXPECT_EQ(img.size(), QSize(kW, kH));
    EXPECT_EQ(img.format(), QImage::Format_RGB32);
}

TEST_F(PaintTest, LinesFromTheBottomSlotUpWithTheirTopsAtScrolly)
{
    st().settings.numstrings = 3;
    st().settings.interval = 50;
    st().settings.scrolly = 220;
    st().lines = {};
    for (int k = 0; k <= 3; ++k)
        st().lines[static_cast<std::size_t>(k)] = "HHH";
    st().lines[4] = "above the window: never drawn";
    const QImage img = paint();
    const int h = cellheight();
    // Column 0 lies in every cell: the cells' tops are at scrolly, scrolly - interval, ...
    const auto got = bands(img, 0);
    const std::vector<std::pair<int, int>> want = {
        {70, 70 + h}, {120, 120 + h}, {170, 170 + h}, {220, 220 + h}};
    EXPECT_EQ(got, want);
    // The glyphs lie inside their cells (y is the top of the line, not its baseline).
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (iswhiteish(img.pixel(x, y))) {
                const auto inside = [&](auto b) { return y >= b.first && y < b.second; };
                const bool incell = std::any_of(want.begin(), want.end(), inside);
                ASSERT_TRUE(incell) << x << "," << y;
            }
}

TEST_F(PaintTest, BottomLineFollowsScrollyAndTextleft)
{
    st().settings.numstrings = 0;
    st().lines[0] = "HHH";
    st().lines[1] = "slot 1 is not drawn with numstrings 0";
    const int h = cellheight();
    // A textleft below 0 (from a settings file) draws the line clipped at the left edge.
    for (auto [scrolly, textleft] :
         {std::pair{200, 0}, {37, 15}, {kH - 3, 2}, {-5, 0}, {150, -8}, {60, -30}}) {
        st().settings.scrolly = scrolly;
        st().settings.textleft = textleft;
        const QImage img = paint();
        const auto got = bands(img, std::max(textleft, 0));
        ASSERT_EQ(got.size(), 1u) << scrolly;
        EXPECT_EQ(got[0].first, std::max(scrolly, 0)) << scrolly;
        EXPECT_EQ(got[0].second, std::min(scrolly + h, kH)) << scrolly;
        if (textleft > 0) {
            EXPECT_TRUE(bands(img, textleft - 1).empty()) << "nothing left of textleft";
        }
    }
}

TEST_F(PaintTest, TheLineAboveCoversTheLowerOneWhereTheyOverlap)
{
    const int h = cellheight();
    st().settings.numstrings = 1;
    st().settings.interval = h / 2;
    st().settings.scrolly = 100;
    st().lines[1] = "HHHHHHHHHH"; // bottom line
    st().lines[0] = "          "; // blanks: cells only
    const QImage img = paint();
    const int blanks = QFontMetrics(w->font().qfont(), &probe).horizontalAdvance("          ");
    int whiteunder = 0, whitebeside = 0;
    for (int y = 100; y < 100 - h / 2 + h; ++y)
        for (int x = 0; x < kW; ++x)
            if (iswhiteish(img.pixel(x, y)))
                ++(x < blanks ? whiteunder : whitebeside);
    EXPECT_EQ(whiteunder, 0) << "the upper line's cells cover the lower line";
    EXPECT_GT(whitebeside, 0);
}

TEST_F(PaintTest, SearchHitSlotIsRedWhileFoundflagIsOne)
{
    st().settings.numstrings = 3;
    st().settings.interval = 50;
    st().settings.scrolly = 220;
    for (int k = 0; k <= 3; ++k)
        st().lines[static_cast<std::size_t>(k)] = "HHH";
    const int h = cellheight();
    auto count = [&](const QImage &img, int top, bool (*pred)(QRgb)) {
        int n = 0;
        for (int y = top; y < top + h; ++y)
            for (int x = 0; x < kW; ++x)
                n += pred(img.pixel(x, y));
        return n;
    };
    st().foundflag = 1;
    QImage img = paint();
    for (int k = 0; k <= 3; ++k) {
        const int top = 220 - (3 - k) * 50;
        if (k == 2) {
            EXPECT_GT(count(img, top, isred), 0);
            EXPECT_EQ(count(img, top, iswhiteish), 0);
        } else {
            EXPECT_EQ(count(img, top, isred), 0) << "slot " << k;
            EXPECT_GT(count(img, top, iswhiteish), 0) << "slot " << k;
        }
    }
    st().foundflag = 0;
    img = paint();
    EXPECT_EQ(count(img, 120, isred), 0);
    EXPECT_GT(count(img, 120, iswhiteish), 0);

    // With a single-line window no slot is ever red.
    st().foundflag = 1;
    st().settings.numstrings = 0;
    st().lines[0] = "HHH";
    img = paint();
    EXPECT_EQ(count(img, 220, isred), 0);
    EXPECT_GT(count(img, 220, iswhiteish), 0);
}

TEST_F(PaintTest, IndicatorsRightEdgeIsAtTheWindowsRightEdgeForAnyShift)
{
    st().percenttext = "50%";
    const int h = cellheight();
    // Shifts larger than the window width minus the indicator's width leave only the
    // indicator's right-hand part inside the buffer: that part is drawn, clipped.
    for (int hshift : {0, 1, 37, 250, kW - 12, kW - 1}) {
        st().settings.hshift = hshift;
        const QImage img = paint();
        // Its cells, in the brush colour, end exactly hshift pixels left of the right edge.
        int right = -1, greens = 0, greenright = -1;
        for (int x = 0; x < kW; ++x) {
            if (img.pixel(x, 1) != blue())
                right = x;
            for (int y = 1; y < 1 + h; ++y)
                if (isgreenish(img.pixel(x, y))) {
                    ++greens;
                    greenright = std::max(greenright, x);
                }
        }
        EXPECT_EQ(right, kW - hshift - 1) << hshift;
        if (hshift < kW - 10) { // ten columns hold some of the last character's ink
            EXPECT_GT(greens, 0) << hshift;
        }
        EXPECT_LE(greenright, kW - hshift - 1) << hshift;
        EXPECT_GE(greenright, kW - hshift - 6) << hshift;
        for (int x = 0; x < kW; ++x)
            ASSERT_EQ(img.pixel(x, 0), blue()) << "its top is at 1";
        const Frame f = w->latestframe();
        EXPECT_EQ(f.hshift, hshift);
        // On the window the frame stands hshift further right: the edges meet.
        EXPECT_EQ(f.hshift + right, kW - 1);
    }

    // On the window: the right-hand digits at the right edge under a shift of kW - 12.
    st().settings.hshift = kW - 12;
    w->painttick();
    Viewer::processevents();
    const QImage shot = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int greens = 0;
    for (int y = 1; y < 1 + h; ++y)
        for (int x = kW - 12; x < kW; ++x)
            greens += isgreenish(shot.pixel(x, y));
    EXPECT_GT(greens, 0);
}

TEST_F(PaintTest, EndOfTextShowsOnlyTheIndicator)
{
    // At the end of scrolling the window holds the empty tail of the text.
    st().settings.scrolly = 200;
    st().percenttext = "100";
    const QImage img = paint();
    for (int y = 30; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            ASSERT_EQ(img.pixel(x, y), blue());
    int greens = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < kW; ++x)
            greens += isgreenish(img.pixel(x, y));
    EXPECT_GT(greens, 0);
}

struct ClearCase {
    const char *name;
    std::int32_t left, top, right, bottom;
};

void PrintTo(const ClearCase &c, std::ostream *os)
{
    *os << "(" << c.left << ", " << c.top << ")-(" << c.right << ", " << c.bottom << ")";
}

class ClearingTest : public PaintTest, public ::testing::WithParamInterface<ClearCase>
{
};

TEST_P(ClearingTest, RectangleOutsideTheBitmapGivesTheBackgroundColour)
{
    const ClearCase &c = GetParam();
    TicksProbe::setcolors(*w, kWhite, kBlue, kBlue);
    st().settings.srcleft = c.left;
    st().settings.srctop = c.top;
    st().settings.srcright = c.right;
    st().settings.srcbottom = c.bottom;
    const QImage img = paint();
    ASSERT_EQ(img.size(), QSize(kW, kH));
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            ASSERT_EQ(img.pixel(x, y), blue()) << x << "," << y;
}

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

INSTANTIATE_TEST_SUITE_P(Rectangles, ClearingTest,
                         ::testing::Values(ClearCase{"Whole", 0, 0, kW, kH},
                                           ClearCase{"LargerMonitor", 0, 0, 1920, 1080},
                                           ClearCase{"WiderOnly", 0, 0, kW + 1, kH},
                                           ClearCase{"Shifted", 100, 100, kW + 100, kH + 100},
                                           ClearCase{"NegativeCorner", -10, -10, kW, kH},
                                           ClearCase{"Empty", 0, 0, 0, 0},
                                           ClearCase{"Inverted", kW, kH, 0, 0},
                                           ClearCase{"Extremes", kMin, kMin, kMax, kMax},
                                           ClearCase{"ExtremesInverted", kMax, kMax, kMin, kMin}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(PaintTest, WithoutABitmapTheBufferIsTheBackgroundColour)
{
    // As after shutdown has freed the bitmap, should a last tick still come.
    TicksProbe::setcolors(*w, kWhite, kBlue, kBlue);
    TicksProbe::bgbitmap(*w) = QImage();
    const QImage img = paint();
    ASSERT_EQ(img.size(), QSize(kW, kH));
    EXPECT_EQ(img.pixel(0, 0), blue());
    EXPECT_EQ(img.pixel(kW - 1, kH - 1), blue());
}

TEST_F(PaintTest, ClearingStretchesTheRectangleOverTheWholeBuffer)
{
    QImage &bg = TicksProbe::bgbitmap(*w);
    {
        std::lock_guard lock(w->lock());
        QPainter p(&bg);
        p.fillRect(0, 0, kW / 2, kH, Qt::red);
        p.fillRect(kW / 2, 0, kW - kW / 2, kH, Qt::green);
    }
    QImage img = paint();
    EXPECT_EQ(img.pixel(kW / 2 - 1, 5), QColor(Qt::red).rgb()) << "a plain copy first";
    EXPECT_EQ(img.pixel(kW / 2, 5), QColor(Qt::green).rgb());

    st().settings.srcright = kW / 2; // the left half only
    img = paint();
    for (int y = 0; y < kH; y += 7)
        for (int x = 0; x < kW; x += 3)
            ASSERT_EQ(img.pixel(x, y), QColor(Qt::red).rgb()) << x << "," << y;

    // A change of the bitmap shows in the next frame.
    {
        std::lock_guard lock(w->lock());
        bg.fill(Qt::yellow);
    }
    img = paint();
    EXPECT_EQ(img.pixel(kW - 1, kH - 1), QColor(Qt::yellow).rgb());
}

TEST_F(PaintTest, BytesAreDrawnThroughTheCodePageOfTheCharset)
{
    PaintCache cache;
    TextFont f;
    for (auto [charset, ch] : {std::pair{0, 0x00C0}, {204, 0x0410}, {255, 0x2514}}) {
        f.charset = charset;
        cache.setfont(f);
        EXPECT_EQ(cache.layout("\xC0").text.text(), QString(QChar(ch))) << charset;
    }
    // The same bytes in the same font are laid out once and kept while frames use them.
    const PaintCache::Layout *first = &cache.layout("line one");
    cache.layout("line two");
    cache.endframe();
    EXPECT_EQ(&cache.layout("line one"), first);
    cache.endframe();
    EXPECT_EQ(cache.layouts(), 1u) << "line two was not used by the last frame";
    f.size = 20;
    cache.setfont(f);
    EXPECT_EQ(cache.layouts(), 0u) << "a new size lays everything out anew";
}

TEST_F(PaintTest, LayoutsFollowTheLinesAsTheyScroll)
{
    text(200);
    st().settings.numstrings = 10;
    st().settings.interval = 20;
    jump(50);
    scroll();
    for (int i = 0; i < 30; ++i) {
        v.clock.advance(60 * 10);
        w->painttick();
        EXPECT_LE(TicksProbe::layouts(*w), 13u) << "the window's lines and the indicator";
    }
}

TEST_F(PaintTest, HugeFontSizeNeitherHangsNorCrashes)
{
    TextFont f = w->font();
    f.size = std::numeric_limits<int>::max();
    TicksProbe::setfont(*w, f);
    st().lines[3] = "HHH";
    st().percenttext = "50%";
    st().settings.scrolly = 100;
    const QImage img = paint();
    EXPECT_EQ(img.size(), QSize(kW, kH));
    EXPECT_EQ(w->font().size, std::numeric_limits<int>::max()) << "the stored size stays";
}

TEST_F(PaintTest, WindowShowsTheFrameAtItsShiftsAndItsColourAround)
{
    TicksProbe::setwindowcolor(*w, kGreen);
    st().settings.hshift = 30;
    st().settings.vshift = 20;
    st().settings.scrolly = 100;
    st().lines[3] = "HHH";
    w->painttick();
    Viewer::processevents();
    const QImage shot = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shot.size(), QSize(kW, kH));
    const QRgb green = colorfromvalue(kGreen).rgb();
    EXPECT_EQ(shot.pixel(29, 50), green);
    EXPECT_EQ(shot.pixel(30, 19), green);
    EXPECT_EQ(shot.pixel(30, 20), blue());
    EXPECT_EQ(shot.pixel(kW - 1, kH - 1), blue());
    // The bottom line's cell: frame y 100 is window y 120.
    EXPECT_EQ(shot.pixel(30, 119), blue());
    EXPECT_NE(shot.pixel(30, 120), blue());
}

// ---- The paint tick: only a changed picture is drawn, and only what changed is sent ----

/// A steady picture: four lines, one with bytes above 0x7F, and the indicator.
class ChangeTest : public PaintTest
{
protected:
    ChangeTest() { setpicture(); }
    void setpicture()
    {
        std::lock_guard lock(w->lock());
        TicksProbe::setcolors(*w, kWhite, kBlack, kBlue);
        st().percentcolor = kGreen;
        for (auto &slot : st().lines)
            slot.clear();
        st().settings.numstrings = 3;
        st().settings.interval = 40;
        st().settings.scrolly = 200;
        st().lines[0] = "HHH top";
        st().lines[1] = "HHH second";
        st().lines[2] = "HHH third";
        st().lines[3] = "\xC0\xC1 HHH bottom";
        st().percenttext = "50%";
    }
    /// Whether the paint tick's next run hands a new frame over (a new picture or the same
    /// one at new shifts).
    bool ticknewframe()
    {
        const std::uint64_t before = w->latestframe().number;
        w->painttick();
        return w->latestframe().number != before;
    }
    /// What the screen has of the window: its backing store offscreen, the server's pixels
    /// on X11.
    QImage windowshows()
    {
        // At a scale offscreen, the backing store's own device pixels (the offscreen
        // screen grabs only the window's size of them).
        if (TicksProbe::scale(*w) > 1 && w->backingStore() &&
            QGuiApplication::platformName() == QLatin1String("offscreen"))
            return w->backingStore()->handle()->toImage().convertToFormat(QImage::Format_RGB32);
        QImage image =
            w->screen()->grabWindow(w->winId()).toImage().convertToFormat(QImage::Format_RGB32);
        image.setDevicePixelRatio(1); // looked at in its device pixels
        return image;
    }
    /// The device pixels Qt paints r of the window in (each edge rounded).
    QRect devicerect(const QRect &r)
    {
        const double d = TicksProbe::scale(*w);
        const auto px = [d](int v) { return static_cast<int>(devicepx(v, d)); };
        return QRect(QPoint(px(r.left()), px(r.top())),
                     QPoint(px(r.left() + r.width()) - 1, px(r.top() + r.height()) - 1));
    }
    /// What it must show: the whole picture at its shifts, the window's colour (green)
    /// around.
    QImage windowmustshow()
    {
        // In the frames' device pixels: the window's size at its scale.
        QImage out(devicerect(w->rect()).size(), QImage::Format_RGB32);
        out.fill(colorfromvalue(kGreen));
        QPainter p(&out);
        const Frame f = w->latestframe();
        p.drawImage(QPoint(f.hshift, f.vshift), TicksProbe::fullcomposition(*w));
        return out;
    }
    /// Shows the window on the X server and sets the picture up again after the start-up
    /// that showing runs, with the window's colour green around it.
    void showonx11()
    {
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        Viewer::processevents();
        setpicture();
        TicksProbe::setwindowcolor(*w, kGreen);
    }
    /// Paints until the picture stands.
    void steady()
    {
        w->painttick();
        w->painttick();
        ASSERT_FALSE(ticknewframe());
    }
};

struct ChangeCase {
    const char *name;
    std::function<void(TVELMORA1 &, ViewerState &)> change;
};

void PrintTo(const ChangeCase &c, std::ostream *os)
{
    *os << c.name;
}

class DrawnChangeTest : public ChangeTest, public ::testing::WithParamInterface<ChangeCase>
{
};

TEST_P(DrawnChangeTest, NextTickDrawsItAndTheFrameIsTheWholeComposition)
{
    steady();
    {
        std::lock_guard lock(w->lock());
        GetParam().change(*w, st());
    }
    EXPECT_TRUE(ticknewframe());
    EXPECT_EQ(w->latestframe().image, TicksProbe::fullcomposition(*w));
    EXPECT_FALSE(ticknewframe()) << "drawn once; then the picture stands again";
}

void facechange(TVELMORA1 &w, const char *face)
{
    TextFont f = w.font();
    f.face = QString::fromLatin1(face);
    TicksProbe::setfont(w, f);
}

const ChangeCase kDrawnChanges[] = {
    {"Scrolly", [](TVELMORA1 &, ViewerState &s) { --s.settings.scrolly; }},
    {"ALine", [](TVELMORA1 &, ViewerState &s) { s.lines[1] = "HHH another"; }},
    {"Interval", [](TVELMORA1 &, ViewerState &s) { s.settings.interval = 30; }},
    {"FewerLines", [](TVELMORA1 &, ViewerState &s) { s.settings.numstrings = 2; }},
    {"MoreLines",
     [](TVELMORA1 &, ViewerState &s) {
         s.lines[4] = "HHH fifth";
         s.settings.numstrings = 4;
     }},
    {"Foundflag", [](TVELMORA1 &, ViewerState &s) { s.foundflag = 1; }},
    {"Indicator", [](TVELMORA1 &, ViewerState &s) { s.percenttext = "51%"; }},
    {"IndicatorColour", [](TVELMORA1 &, ViewerState &s) { s.percentcolor = kWhite; }},
    {"Face", [](TVELMORA1 &w, ViewerState &) { facechange(w, "DejaVu Serif"); }},
    {"Size",
     [](TVELMORA1 &w, ViewerState &) {
         TextFont f = w.font();
         f.size = 20;
         TicksProbe::setfont(w, f);
     }},
    {"Charset",
     [](TVELMORA1 &w, ViewerState &) {
         TextFont f = w.font();
         f.charset = 204;
         TicksProbe::setfont(w, f);
     }},
    {"TextColour",
     [](TVELMORA1 &w, ViewerState &) { TicksProbe::setcolors(w, kGreen, kBlack, kBlue); }},
    {"Brush", [](TVELMORA1 &w, ViewerState &) { TicksProbe::setcolors(w, kWhite, kGreen, kBlue); }},
    {"Bgbitmap", [](TVELMORA1 &w, ViewerState &) { TicksProbe::bgbitmap(w).fill(Qt::yellow); }},
    {"ClearingRectangle", [](TVELMORA1 &, ViewerState &s) { s.settings.srcleft = -1; }},
    {"Textleft", [](TVELMORA1 &, ViewerState &s) { s.settings.textleft = 7; }},
    {"Hshift", [](TVELMORA1 &, ViewerState &s) { s.settings.hshift = 9; }},
    {"Vshift", [](TVELMORA1 &, ViewerState &s) { s.settings.vshift = 9; }},
};

INSTANTIATE_TEST_SUITE_P(Changes, DrawnChangeTest, ::testing::ValuesIn(kDrawnChanges),
                         [](const auto &info) { return std::string(info.param.name); });

class UnseenChangeTest : public ChangeTest, public ::testing::WithParamInterface<ChangeCase>
{
};

TEST_P(UnseenChangeTest, NextTickHandsNothingOver)
{
    steady();
    const QImage before = w->latestframe().image;
    {
        std::lock_guard lock(w->lock());
        GetParam().change(*w, st());
    }
    EXPECT_FALSE(ticknewframe());
    EXPECT_EQ(w->latestframe().image, before);
}

const ChangeCase kUnseenChanges[] = {
    {"Nothing", [](TVELMORA1 &, ViewerState &) {}},
    {"SlotAboveTheWindow", [](TVELMORA1 &, ViewerState &s) { s.lines[4] = "not drawn"; }},
    {"Curline", [](TVELMORA1 &, ViewerState &s) { s.curline = 77; }},
    {"Speed", [](TVELMORA1 &, ViewerState &s) { s.settings.speed = 200; }},
    {"Scrolling", [](TVELMORA1 &, ViewerState &s) { s.scrolling = 1; }},
    {"SameValueAgain", [](TVELMORA1 &, ViewerState &s) { s.percenttext = "50%"; }},
    {"BgcolorField", [](TVELMORA1 &, ViewerState &s) { s.settings.bgcolor = kGreen; }},
    {"LineBelowTheBuffer",
     [](TVELMORA1 &, ViewerState &s) {
         // scrolly far below: the bottom slot is not in the picture whatever it holds
         s.settings.scrolly = 200;
         s.lines[3] = "\xC0\xC1 HHH bottom";
     }},
};

INSTANTIATE_TEST_SUITE_P(Changes, UnseenChangeTest, ::testing::ValuesIn(kUnseenChanges),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ChangeTest, ScrollingFramesEqualWholeCompositions)
{
    // The scroll tick, a new line every interval pixels, a hit, a jump: every frame handed
    // over is the one a composition from nothing gives, though only its changes are drawn.
    text(200);
    st().settings.numstrings = 10;
    st().settings.interval = 12; // lines overlap: the one above covers the one below
    jump(50);
    scroll();
    for (int i = 0; i < 60; ++i) {
        v.clock.advance(60);
        if (i == 20) {
            std::lock_guard lock(w->lock());
            st().foundflag = 1;
        }
        if (i == 40)
            jump(120);
        w->painttick();
        ASSERT_EQ(w->latestframe().image, TicksProbe::fullcomposition(*w)) << "frame " << i;
    }
}

/// A run of frames whose moves are carried out on an image as the window does them.
class MoveTest;

struct MoveCase {
    const char *name;
    /// Sets the text and the state up; the run then scrolls.
    std::function<void(MoveTest &)> setup;
    /// Milliseconds of the clock between two frames.
    int step;
    /// Called before frame i is drawn (a search hit, a jump).
    std::function<void(MoveTest &, int)> during;
};

void PrintTo(const MoveCase &c, std::ostream *os)
{
    *os << c.name;
}

class MoveTest : public ChangeTest, public ::testing::WithParamInterface<MoveCase>
{
public:
    using TicksTest::jump;
    using TicksTest::st;
    using TicksTest::text;
    using TicksTest::w;

protected:
    /// Frames of the run shown from rings (see its definition).
    void ringrun(bool risen);
};

TEST_P(MoveTest, MovedRowsWithWhatIsPaintedAfterThemAreTheWholePicture)
{
    const MoveCase &c = GetParam();
    c.setup(*this);
    scroll();
    // A cache of its own composes each snapshot of the paint tick; the window's pixels are
    // an image that each frame's plan is carried out on.
    PaintCache cache;
    QImage window;
    int moves = 0;
    for (int i = 0; i < 80; ++i) {
        if (c.during)
            c.during(*this, i);
        w->painttick();
        cache.snap = TicksProbe::snapshot(*w);
        QRegion changed;
        PaintCache::Move move;
        const auto picture = cache.compose(changed, move);
        v.clock.advance(static_cast<std::uint64_t>(c.step));
        if (!picture)
            continue;
        const QImage next = picture->image();
        if (window.isNull()) {
            window = next;
            continue;
        }
        const QImage before = window.copy();
        QPainter p(&window);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        if (move.dy != 0) {
            ++moves;
            const RowMovePlan plan =
                planmove(QRegion(move.column), move.dy, changed, move.changed, move.reach);
            for (const QRect &r : plan.copied)
                p.drawImage(r.topLeft(), before, r.translated(0, -move.dy));
            for (const QRect &r : plan.paint)
                p.drawImage(r.topLeft(), next, r);
        } else {
            for (const QRect &r : changed)
                p.drawImage(r.topLeft(), next, r);
        }
        p.end();
        ASSERT_EQ(window, next) << "frame " << i << ", move " << move.dy;
    }
    EXPECT_GT(moves, 20) << "most frames move the rows";
}

/// The window's pixels: picture at at over the window's colour.
QImage windowof(const Picture &picture, QSize size, QPoint at)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(qRgb(1, 2, 3));
    QPainter p(&image);
    picture.draw(p, QRegion(QRect(QPoint(0, 0), picture.size)), at);
    return image;
}

/// As frames go out on Wayland: each is a band of a ring, further along where the rows
/// moved, and only the move's change is drawn into it (with the rest of what the ring owes
/// copied from the band on screen); a window as large as the picture, one with its colour
/// around the picture and one that cuts it; a compositor that holds frames each of its
/// ways. With risen set the lines of every frame rise by a part of a pixel, a new one each
/// frame: every ink row changes, and a ring draws no more than the frame's damage.
void MoveTest::ringrun(bool risen)
{
    const MoveCase &c = GetParam();
    c.setup(*this);
    scroll();
    scroll();
    struct Frame {
        std::shared_ptr<const Picture> picture;
        QRegion changed;
        PaintCache::Move move;
    };
    std::vector<Frame> run;
    PaintCache cache;
    for (int i = 0; i < 80; ++i) {
        if (c.during)
            c.during(*this, i);
        w->painttick();
        cache.snap = TicksProbe::snapshot(*w);
        if (risen)
            cache.snap.phase = (i * 5 + 3) % kPhaseSteps;
        Frame f;
        f.picture = cache.compose(f.changed, f.move);
        v.clock.advance(static_cast<std::uint64_t>(c.step));
        if (f.picture)
            run.push_back(std::move(f));
    }
    ASSERT_GT(run.size(), 20U);
    struct Geometry {
        QSize grow;
        QPoint at;
    };
    const Geometry geometries[] = {{{0, 0}, {0, 0}}, {{12, 10}, {6, 5}}, {{-10, -14}, {-4, -6}}};
    using ringsim::Holding;
    for (const Geometry &g : geometries)
        for (const Holding holding :
             {Holding::UntilTheNext, Holding::TwoFrames, Holding::AnyOrder}) {
            const QSize size = run.front().picture->size + g.grow;
            const QRect window(QPoint(0, 0), size);
            FrameRing frames(size, size.height() / 2);
            ringsim::Rings rings(frames);
            ringsim::Compositor compositor(holding, 3);
            long long drawn = 0, copied = 0, damaged = 0;
            int moves = 0;
            frames.change(window);
            for (std::size_t k = 0; k < run.size(); ++k) {
                if (k > 0) {
                    const QRegion changed = run[k].changed.translated(g.at) & window;
                    damaged += ringsim::areaof(changed);
                    const PaintCache::Move &move = run[k].move;
                    if (move.dy != 0) {
                        ++moves;
                        frames.move(
                            move.dy,
                            wholemovechange(*run[k - 1].picture, g.at, window, move, changed),
                            changed);
                    } else {
                        frames.change(changed);
                    }
                }
                ASSERT_TRUE(ringsim::show(frames, rings, compositor,
                                          windowof(*run[k].picture, size, g.at), drawn, copied))
                    << "frame " << k << ", window " << size.width() << "x" << size.height()
                    << " at " << g.at.x() << "," << g.at.y() << ", holding "
                    << static_cast<int>(holding);
            }
            if (risen) {
                // The first frame draws the whole window; then only each frame's change.
                EXPECT_LE(drawn, static_cast<long long>(size.width()) * size.height() + damaged);
                EXPECT_GT(copied, 0) << "the rings owe more than the frames change";
                continue;
            }
            EXPECT_GT(moves, 20) << "most frames move the rows";
            EXPECT_LT(drawn, static_cast<long long>(run.size()) * size.width() * size.height() / 2)
                << "most frames draw only a part of the window";
        }
}

TEST_P(MoveTest, TheWholeWindowMovedInRingsWithWhatIsDrawnAfterIsTheWholePicture)
{
    ringrun(false);
}

TEST_P(MoveTest, RisenFramesInRingsAreTheWholePictureAndDrawOnlyTheirChange)
{
    ringrun(true);
}

/// textlist of n lines of chars letters each.
void longtext(MoveTest &t, int n, int chars)
{
    for (int i = 0; i < n; ++i)
        t.st().textlist.append(std::string(static_cast<std::size_t>(chars), 'W') +
                               std::to_string(i));
}

/// n lines of chars letters (short ones for 0), numstrings slots interval pixels apart at
/// speed, the window filled from curline.
void setupmove(MoveTest &t, int n, int chars, int numstrings, int interval, int speed, int curline)
{
    if (chars == 0)
        t.text(n);
    else
        longtext(t, n, chars);
    std::lock_guard lock(t.w->lock());
    t.st().settings.numstrings = numstrings;
    t.st().settings.interval = interval;
    t.st().settings.speed = speed;
    t.st().curline = curline;
    t.w->loadstrings();
}

/// Now and then a new indicator, standing in between while the lines move under it.
void newindicator(MoveTest &t, int i)
{
    std::lock_guard lock(t.w->lock());
    t.st().percenttext = std::to_string(i / 10) + "%";
}

/// Cells of the background's colour, lines with descenders and slants in face at size
/// points (bold, else italic), at speed.
void cellsinface(MoveTest &t, const char *face, int size, bool bold, int speed)
{
    TicksProbe::setcolors(*t.w, kWhite, kBlue, kBlue);
    TextFont f = t.w->font();
    f.face = QLatin1String(face);
    f.size = size;
    f.bold = bold;
    TicksProbe::setfont(*t.w, f);
    for (int i = 0; i < 100; ++i)
        t.st().textlist.append("Wgjpqy fff " + std::to_string(i) + " " +
                               std::string(static_cast<std::size_t>(i % 9), 'g'));
    std::lock_guard lock(t.w->lock());
    t.st().settings.numstrings = 6;
    t.st().settings.interval = 2 * size;
    t.st().settings.speed = speed;
    t.st().curline = 10;
    t.w->loadstrings();
}

const MoveCase kMoveCases[] = {
    {"OnePixelAFrameAcrossTurnsOfTheLineWindow",
     [](MoveTest &t) { setupmove(t, 100, 0, 3, 24, 145, 10); }, 60, nullptr},
    {"FourPixelsAFrameWithOverlappingLines",
     [](MoveTest &t) { setupmove(t, 200, 0, 12, 9, 200, 20); }, 20, nullptr},
    {"ASearchHitAndAJumpOnTheWay", [](MoveTest &t) { setupmove(t, 100, 0, 3, 24, 145, 10); }, 60,
     [](MoveTest &t, int i) {
         std::lock_guard lock(t.w->lock());
         if (i == 15)
             t.st().foundflag = 1;
         if (i == 40) {
             t.st().curline = 70;
             t.w->loadstrings();
         }
     }},
    // Short lines: the indicator stands beside them, outside their column.
    {"TheIndicatorBesideTheLines", [](MoveTest &t) { setupmove(t, 100, 0, 3, 24, 200, 10); }, 20,
     newindicator},
    // Lines from the top to the bottom, as wide as the picture.
    {"TheIndicatorInsideTheLinesColumns", [](MoveTest &t) { setupmove(t, 60, 60, 14, 24, 200, 5); },
     20, newindicator},
    // As the viewer draws: the cells take the background's colour, so only the glyphs
    // differ from it, and a line above still hides the glyphs of the one below.
    {"CellsOfTheBackgroundsColourWithOverlappingLines",
     [](MoveTest &t) {
         TicksProbe::setcolors(*t.w, kWhite, kBlue, kBlue);
         setupmove(t, 200, 60, 30, 11, 200, 20);
     },
     20, newindicator},
    {"CellsOfTheBackgroundsColourOnePixelAFrame",
     [](MoveTest &t) {
         TicksProbe::setcolors(*t.w, kWhite, kBlue, kBlue);
         setupmove(t, 100, 20, 3, 24, 145, 10);
     },
     60, nullptr},
    // Cells of the background's colour in other faces, sizes and slants: other glyph edges.
    {"CellsOfTheBackgroundsColourInDejaVuSerifItalic",
     [](MoveTest &t) { cellsinface(t, "DejaVu Serif", 20, false, 145); }, 60, nullptr},
    {"CellsOfTheBackgroundsColourInLiberationSerifItalic",
     [](MoveTest &t) { cellsinface(t, "Liberation Serif", 26, false, 200); }, 20, newindicator},
    {"CellsOfTheBackgroundsColourInFreeSerifItalic",
     [](MoveTest &t) { cellsinface(t, "FreeSerif", 22, false, 145); }, 60, nullptr},
    {"CellsOfTheBackgroundsColourInDejaVuSansBold",
     [](MoveTest &t) { cellsinface(t, "DejaVu Sans", 18, true, 200); }, 20, nullptr},
    // Up and Down by a line on the way: a new line comes in where lines of other lengths
    // were, its glyphs where the last picture had only the background.
    {"CellsOfTheBackgroundsColourUpAndDownByALine",
     [](MoveTest &t) { cellsinface(t, "Liberation Sans", 16, true, 145); }, 60,
     [](MoveTest &t, int i) {
         if (i % 10 != 5)
             return;
         std::lock_guard lock(t.w->lock());
         t.st().curline += i % 20 == 5 ? -1 : 2;
         t.w->loadstrings();
     }},
    {"LinesThatStartLeftOfThePicture",
     [](MoveTest &t) {
         {
             std::lock_guard lock(t.w->lock());
             t.st().settings.textleft = -40;
         }
         setupmove(t, 60, 30, 3, 24, 190, 5);
     },
     20, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Runs, MoveTest, ::testing::ValuesIn(kMoveCases),
                         [](const auto &info) { return std::string(info.param.name); });

/// Counts the window's paint events and unites their regions.
struct PaintCounter : QObject {
    int events = 0;
    QRegion region;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint) {
            ++events;
            region += static_cast<QPaintEvent *>(e)->region();
        }
        return false;
    }
};

TEST_F(ChangeTest, TheWindowRepaintsOnlyWhatChangedAndShowsTheWholePicture)
{
    // Shown, the window runs its start-up: the picture is set up again after it.
    w->show();
    Viewer::processevents();
    setpicture();
    TicksProbe::setwindowcolor(*w, kGreen);
    {
        std::lock_guard lock(w->lock());
        st().settings.hshift = 20;
        st().settings.vshift = 10;
        st().settings.srcright = kW;
        st().settings.srcbottom = kH;
        st().scrolling = 0;
    }
    w->restorescroll();
    PaintCounter counter;
    w->installEventFilter(&counter);
    auto tick = [&] {
        w->painttick();
        Viewer::processevents();
        Viewer::processevents();
    };
    auto shown = [&] { return windowshows(); };
    auto expected = [&] { return windowmustshow(); };
    tick();
    tick();
    ASSERT_EQ(shown(), expected());

    counter.events = 0;
    tick();
    EXPECT_EQ(counter.events, 0) << "an unchanged picture is not painted";

    // One pixel up: only the lines' rows are painted, not the indicator's box.
    counter.region = QRegion();
    {
        std::lock_guard lock(w->lock());
        --st().settings.scrolly;
    }
    tick();
    EXPECT_GT(counter.events, 0);
    const QRect lines = counter.region.boundingRect();
    EXPECT_GE(lines.top(), 10 + 200 - 3 * 40 - 1 - 20);
    EXPECT_LE(lines.right(), kW / 2) << "the text's columns only";
    EXPECT_EQ(shown(), expected());

    // The indicator alone: only its box at the top right.
    counter.region = QRegion();
    {
        std::lock_guard lock(w->lock());
        st().percenttext = "100%";
    }
    tick();
    const QRect indicator = counter.region.boundingRect();
    EXPECT_GT(indicator.left(), kW / 2);
    EXPECT_LT(indicator.bottom(), 10 + 40);
    EXPECT_EQ(shown(), expected());

    // A run of scrolling with lines that overlap, a search hit and a jump: the window keeps
    // showing the whole picture, though only the changes are painted.
    text(100);
    {
        std::lock_guard lock(w->lock());
        st().settings.numstrings = 10;
        st().settings.interval = 12;
    }
    jump(60);
    scroll();
    for (int i = 0; i < 40; ++i) {
        v.clock.advance(60);
        if (i == 10) {
            std::lock_guard lock(w->lock());
            st().foundflag = 1;
        }
        if (i == 25)
            jump(80);
        tick();
        if (i % 5 == 4) {
            ASSERT_EQ(shown(), expected()) << "tick " << i;
        }
    }

    // A move of the picture repaints the whole window.
    counter.region = QRegion();
    {
        std::lock_guard lock(w->lock());
        st().settings.vshift = 0;
    }
    tick();
    EXPECT_EQ(counter.region.boundingRect(), w->rect());
    EXPECT_EQ(shown(), expected());
    w->removeEventFilter(&counter);
}

/// The window on an X server (tests/gui/run_x11.sh): the rows it already shows are moved
/// in the server, and what the server shows is the whole picture after every kind of
/// frame, under a panel, and after another window covered it.
/// The frames on X11 in whole pixels (rows moved in the server) and with smooth motion
/// (the lines' rows drawn again at each part of a pixel).
class X11FramesTest : public ChangeTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(X11FramesTest, OnX11TheServerShowsTheWholePictureWhileRowsMove)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the X11 platform (run by gui.x11)";
    ASSERT_NO_FATAL_FAILURE(showonx11());
    const bool smooth = GetParam();
    TicksProbe::setsmooth(*w, smooth);
    for (int i = 0; i < 200; ++i)
        st().textlist.append("HHH " + std::string(static_cast<std::size_t>(i % 23), 'W') +
                             " line " + std::to_string(i));
    {
        std::lock_guard lock(w->lock());
        st().settings.srcright = kW;
        st().settings.srcbottom = kH;
        st().settings.numstrings = 12;
        st().settings.interval = 22;
        st().settings.hshift = 6;
        st().settings.vshift = 4;
    }
    jump(20);
    scroll();
    PaintCounter counter;
    w->installEventFilter(&counter);
    auto shown = [&] { return windowshows(); };
    auto expected = [&] { return windowmustshow(); };
    // The copies and the events they cause reach the server and come back through the
    // event loop: the test waits for the picture, never for a time.
    auto settles = [&] { return QTest::qWaitFor([&] { return shown() == expected(); }, 5000); };
    // The paint timer runs on the clock since start-up; the GUI thread takes each of its
    // frames before the next, as it does while it is idle.
    std::set<int> phases;
    auto frames = [&](int n, int step) {
        for (int i = 0; i < n * step / 20; ++i) {
            v.clock.advance(20);
            Viewer::processevents();
            phases.insert(w->latestframe().phase);
        }
    };
    frames(2, 60);
    ASSERT_TRUE(settles());

    // One pixel a frame: each frame paints far less than the lines' boxes, and the
    // server shows every frame whole.
    counter.region = QRegion();
    long long painted = 0;
    phases.clear();
    for (int i = 0; i < 50; ++i) {
        counter.region = QRegion();
        frames(1, 60);
        for (const QRect &r : counter.region)
            painted += static_cast<long long>(r.width()) * r.height();
        ASSERT_TRUE(settles()) << "frame " << i;
    }
    // Frames 20 ms apart, a pixel every 60 ms: a third and two thirds of a pixel between
    // (at a fractional scale as the device's sixteenths of a row show them).
    const double d = TicksProbe::scale(*w);
    if (d == std::floor(d) || !smooth)
        EXPECT_EQ(phases, (smooth ? std::set<int>{0, 5, 10} : std::set<int>{0}));
    else
        EXPECT_TRUE(phases.size() >= 3 && phases.count(0) == 1 && *phases.rbegin() <= 10);
    if (!smooth) {
        EXPECT_LT(painted, 50LL * kW * kH / 20) << "the rows are moved, not painted";
    } else {
        // Each frame's images are free again by the next: the server took the last ones.
        EXPECT_EQ(painted, 0) << "risen rows go out from shared memory, not through Qt";
    }

    // Four pixels a frame with a search hit and a jump on the way.
    {
        std::lock_guard lock(w->lock());
        st().settings.speed = 200;
    }
    w->restorescroll();
    for (int i = 0; i < 30; ++i) {
        if (i == 8) {
            std::lock_guard lock(w->lock());
            st().foundflag = 1;
        }
        if (i == 20)
            jump(120);
        frames(1, 20);
        ASSERT_TRUE(settles()) << "frame " << i;
    }

    // A panel over the lines keeps its pixels while the rows move beside it, and the rows
    // under it are right once it is gone.
    QWidget panel(w);
    panel.setGeometry(40, 80, 120, 90);
    panel.setAutoFillBackground(true);
    QPalette red;
    red.setColor(QPalette::Window, Qt::red);
    panel.setPalette(red);
    panel.show();
    Viewer::processevents();
    frames(20, 20);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QImage now = shown();
            QImage want = expected();
            QPainter(&want).fillRect(devicerect(panel.geometry()), Qt::red);
            return now == want;
        },
        5000))
        << "the panel and the lines beside it";
    // Hidden while a frame that moves the rows waits: what was under the panel is painted
    // before the rows move, or its pixels would be carried beside it.
    panel.hide();
    v.clock.advance(20);
    Viewer::processevents();
    ASSERT_TRUE(settles()) << "the lines under the panel";

    // Another program's window over the lines while they move: the rows moved from under
    // it are drawn again (the server shows the window's pixels everywhere else).
    QWidget cover;
    cover.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    const QRect covered(20, 120, 200, 60);
    cover.setGeometry(QRect(w->mapToGlobal(covered.topLeft()), covered.size()));
    cover.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&cover));
    frames(20, 20);
    auto outsidecover = [&](QImage image) {
        // A window of its own: placed as Qt places one (its corner and size rounded).
        const double d = TicksProbe::scale(*w);
        QPainter(&image).fillRect(QRect(covered.topLeft() * d, covered.size() * d), Qt::black);
        return image;
    };
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return outsidecover(shown()) == outsidecover(expected()); }, 5000))
        << "the rows that came from under the other window";
    cover.hide();
    ASSERT_TRUE(settles()) << "what the other window covered";

    // Covered while the lines stand, then uncovered: the server shows the backing store
    // there, whose rows the moves had left behind.
    frames(10, 20);
    ASSERT_TRUE(settles());
    {
        std::lock_guard lock(w->lock());
        st().scrolling = 0;
    }
    w->restorescroll();
    cover.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&cover));
    cover.hide();
    ASSERT_TRUE(settles()) << "after an expose";
    w->removeEventFilter(&counter);
}

INSTANTIATE_TEST_SUITE_P(Motion, X11FramesTest, ::testing::Bool(),
                         [](const auto &info) { return info.param ? "smooth" : "whole"; });

/// At font sizes whose lines are too large to keep (60 points in a 400 x 300 picture) the
/// lines and the indicator are drawn each time: what a run of frames sends to the server,
/// moved rows and painted pieces, is still the whole picture, pixel for pixel the window's
/// own repaint.
TEST_F(ChangeTest, OnX11AtSixtyPointsTheServerShowsTheWindowsOwnRepaint)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the X11 platform (run by gui.x11)";
    ASSERT_NO_FATAL_FAILURE(showonx11());
    TextFont big = w->font();
    big.size = 60;
    TicksProbe::setfont(*w, big);
    st().textlist.clear(); // start-up's empty lines
    for (int i = 0; i < 100; ++i)
        st().textlist.append("Wg " + std::to_string(i) + " " +
                             std::string(static_cast<std::size_t>(i % 7), 'O'));
    {
        std::lock_guard lock(w->lock());
        st().settings.srcright = kW;
        st().settings.srcbottom = kH;
        st().settings.numstrings = 4;
        st().settings.interval = 70;
        st().settings.speed = 200;
    }
    jump(10);
    scroll();
    auto shown = [&] { return windowshows(); };
    auto frame = [&] {
        v.clock.advance(20);
        Viewer::processevents();
    };
    // What the server shows once the window has nothing more to send.
    auto settled = [&] {
        QImage last = shown();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                Viewer::processevents();
                const QImage now = shown();
                const bool same = now == last;
                last = now;
                return same;
            },
            5000));
        return last;
    };
    for (int run = 0; run < 3; ++run) {
        for (int i = 0; i < 25; ++i) {
            if (i == 12) {
                std::lock_guard lock(w->lock());
                st().percenttext = std::to_string(10 * run + i) + "%";
            }
            frame();
        }
        const QImage sent = settled();
        w->repaint();
        Viewer::processevents();
        const QImage repainted = settled();
        ASSERT_EQ(sent.size(), repainted.size());
        int differ = 0;
        for (int y = 0; y < sent.height(); ++y)
            for (int x = 0; x < sent.width(); ++x)
                differ += sent.pixel(x, y) != repainted.pixel(x, y);
        EXPECT_EQ(differ, 0) << "pixels the run sent unlike the repaint, run " << run;
        EXPECT_EQ(repainted, windowmustshow()) << "run " << run;
    }
}

/// At rest, as the viewer draws (cells of the background's colour), jumps by a page and
/// back by a line move the rows in the server: after each run of keys what the server
/// shows is pixel for pixel the window's own repaint, in faces whose glyphs reach out of
/// their cells in their own ways (descenders, slants, large sizes).
TEST_F(ChangeTest, OnX11PageDownThenUpAtRestLeaveTheWindowsOwnRepaint)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the X11 platform (run by gui.x11)";
    ASSERT_NO_FATAL_FAILURE(showonx11());
    struct Case {
        const char *face;
        int size;
        bool bold;
        int interval;
    };
    const Case cases[] = {{"Liberation Sans", 14, true, 22},
                          {"DejaVu Serif", 20, false, 26},
                          {"FreeSerif", 28, false, 30},
                          {"Liberation Serif", 60, false, 70}};
    auto shown = [&] { return windowshows(); };
    // What the server shows once the window has nothing more to send.
    auto settled = [&] {
        QImage last = shown();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                Viewer::processevents();
                const QImage now = shown();
                const bool same = now == last;
                last = now;
                return same;
            },
            5000));
        return last;
    };
    auto frames = [&] {
        for (int i = 0; i < 5; ++i) {
            v.clock.advance(20);
            Viewer::processevents();
        }
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.face) + " " + std::to_string(c.size));
        TicksProbe::setcolors(*w, kWhite, kBlue, kBlue);
        TextFont f = w->font();
        f.face = QLatin1String(c.face);
        f.size = c.size;
        f.bold = c.bold;
        TicksProbe::setfont(*w, f);
        {
            std::lock_guard lock(w->lock());
            st().textlist.clear();
            for (int i = 0; i < 120; ++i)
                st().textlist.append("Wgjpqy fff " + std::to_string(i) + " " +
                                     std::string(static_cast<std::size_t>(i % 7), 'g'));
            st().textlist.appendempty(20);
            st().settings.srcright = kW;
            st().settings.srcbottom = kH;
            st().settings.numstrings = 300 / c.interval;
            st().settings.interval = c.interval;
            st().scrolling = 0;
        }
        w->restorescroll();
        jump(20);
        frames();
        settled();
        const std::vector<std::vector<int>> runs = {
            {vk::Next, vk::Up},
            {vk::Next, vk::Next, vk::Next, vk::Next, vk::Next, vk::Up, vk::Up, vk::Up, vk::Up}};
        for (std::size_t r = 0; r < runs.size(); ++r) {
            for (const int key : runs[r]) {
                v.key(key);
                frames();
            }
            const QImage sent = settled();
            w->repaint();
            Viewer::processevents();
            const QImage repainted = settled();
            ASSERT_EQ(sent.size(), repainted.size());
            int differ = 0;
            for (int y = 0; y < sent.height(); ++y)
                for (int x = 0; x < sent.width(); ++x)
                    differ += sent.pixel(x, y) != repainted.pixel(x, y);
            EXPECT_EQ(differ, 0) << "pixels the keys sent unlike the repaint, run " << r;
            EXPECT_EQ(repainted, windowmustshow()) << "run " << r;
        }
    }
}

// ---- Ticks on the real timer thread ----

TEST(TicksThreadTest, TicksAndCommandsNeverInterleave)
{
    // The scroll tick every 5 ms advancing a line each time, the paint tick every 2 ms,
    // while the GUI thread jumps about: every jump holds textlock from its change of
    // curline to the refilled window, so neither side ever sees a half update.
    RealTimerService service;
    QTemporaryDir dir;
    VelmoraEnv env;
    env.screen = env.monitor = QSize(320, 240);
    env.exepath = QFile::encodeName(dir.path()).toStdString() + '/';
    env.timers = &service;
    env.raisepriority = false;
    TVELMORA1 w(env);
    w.createdrawing();
    ViewerState &st = w.state();
    {
        std::lock_guard lock(w.lock());
        for (int i = 0; i < 3000; ++i)
            st.textlist.append("line " + std::to_string(i));
        st.basey = 240;
        st.settings.numstrings = 10;
        st.settings.interval = 1;
        st.settings.speed = 200;
        st.settings.srcright = 320;
        st.settings.srcbottom = 240;
        st.curline = 100;
        w.loadstrings();
        st.scrolling = 1;
    }
    w.restorescroll();
    const std::uint32_t paint = service.start(2, 10, [&] { w.painttick(); });
    // Stopped before the window goes, also when an assertion ends the test early.
    struct Stop {
        TimerService &service;
        std::uint32_t id;
        ~Stop() { service.kill(id); }
    } stoppaint{service, paint};

    auto windowconsistent = [&] {
        for (int k = 0; k <= 10; ++k)
            if (st.lines[static_cast<std::size_t>(k)] !=
                "line " + std::to_string(st.curline - 10 + k))
                return false;
        return true;
    };
    int moved = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int round = 0; round < 300 && std::chrono::steady_clock::now() < deadline; ++round) {
        std::int32_t set;
        {
            std::lock_guard lock(w.lock());
            ASSERT_TRUE(windowconsistent()) << "round " << round;
            set = 100 + (round * 37) % 2000;
            st.curline = set;
            w.loadstrings();
        }
        if (round % 10 == 0)
            w.restorescroll(); // outside textlock
        // Wait (boundedly) for the scroll tick to move the window on.
        for (int i = 0; i < 1000000 && std::chrono::steady_clock::now() < deadline; ++i) {
            std::lock_guard lock(w.lock());
            if (st.curline != set) {
                ++moved;
                break;
            }
        }
        QCoreApplication::processEvents();
    }
    service.kill(paint);
    st.scrolling = 0;
    w.restorescroll();
    EXPECT_GT(moved, 0);
    std::lock_guard lock(w.lock());
    EXPECT_TRUE(windowconsistent());
    EXPECT_FALSE(w.latestframe().image.isNull());
}

// ---- Smooth motion: frames between two scroll ticks ----

/// The reference of a frame risen by phase/16 of a pixel: the whole-pixel picture whole,
/// without the indicator (in indicator, the background there), each row mixed with the one
/// below (the background below the last) channel by channel, rounded; then the indicator
/// as the whole-pixel picture has it.
QImage risenreference(const QImage &whole, int phase, const QRect &indicator, QRgb background)
{
    QImage lines = whole.copy();
    {
        QPainter p(&lines);
        p.fillRect(indicator, QColor::fromRgb(background));
    }
    QImage out = lines.copy();
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) {
            const QRgb a = lines.pixel(x, y);
            const QRgb b = y + 1 < out.height() ? lines.pixel(x, y + 1) : background;
            auto mix = [&](int ca, int cb) { return (ca * (16 - phase) + cb * phase + 8) / 16; };
            out.setPixel(
                x, y,
                qRgb(mix(qRed(a), qRed(b)), mix(qGreen(a), qGreen(b)), mix(qBlue(a), qBlue(b))));
        }
    QPainter p(&out);
    p.drawImage(indicator.topLeft(), whole, indicator);
    return out;
}

struct RisenCase {
    const char *name;
    std::int32_t interval;
    std::int32_t brush; // the cells' colour (the background is blue)
    bool hit;
};

void PrintTo(const RisenCase &c, std::ostream *os)
{
    *os << c.name;
}

class RisenFrameTest : public PaintTest, public ::testing::WithParamInterface<RisenCase>
{
};

TEST_P(RisenFrameTest, AFrameBetweenTwoTicksIsTheWholePictureRisenByThePartOfThePeriod)
{
    const RisenCase &c = GetParam();
    TicksProbe::setcolors(*w, kWhite, c.brush, kBlue);
    text(200);
    st().settings.numstrings = 12;
    st().settings.interval = c.interval;
    jump(50);
    const std::int64_t started = v.clock.nowus();
    scroll();
    if (c.hit) {
        std::lock_guard lock(w->lock());
        st().foundflag = 1;
    }
    const std::int64_t period = 60'000; // speed 145
    // The indicator stands at the top right, away from the short lines at the left.
    TicksProbe::paintat(*w, started + 1);
    const QImage whole = TicksProbe::composition(*w, 0);
    QRect indicator;
    for (int y = 0; y < 40; ++y)
        for (int x = kW / 2; x < kW; ++x)
            if (whole.pixel(x, y) != blue())
                indicator |= QRect(x, y, 1, 1);
    ASSERT_FALSE(indicator.isEmpty());
    std::set<QRgb> shades;
    for (int k = 0; k < kPhaseSteps; ++k) {
        TicksProbe::paintat(*w, started + k * period / kPhaseSteps + 1);
        const Frame f = w->latestframe();
        EXPECT_EQ(f.phase, k);
        const QImage want = k == 0 ? whole : risenreference(whole, k, indicator, blue());
        ASSERT_EQ(f.image, want) << "phase " << k << "/16";
        // Drawn through a clipped painter (rows made apart and drawn), and in two pieces at
        // an offset straight into a premultiplied image, it is the same picture.
        const auto picture = TicksProbe::latestpicture(*w);
        ASSERT_TRUE(picture);
        QImage clipped(picture->size, QImage::Format_RGB32);
        QImage pieces(picture->size + QSize(10, 5), QImage::Format_ARGB32_Premultiplied);
        {
            QPainter p(&clipped);
            p.setClipRect(clipped.rect());
            picture->draw(p, QRegion(clipped.rect()), QPoint(0, 0));
            QPainter q(&pieces);
            const int split = kH / 2 + 3;
            picture->draw(q, QRegion(0, 0, kW, split), QPoint(10, 5));
            picture->draw(q, QRegion(0, split, kW, kH - split), QPoint(10, 5));
        }
        ASSERT_EQ(clipped, want) << "phase " << k << "/16, clipped";
        ASSERT_EQ(
            pieces.copy(QRect(QPoint(10, 5), picture->size)).convertToFormat(QImage::Format_RGB32),
            want)
            << "phase " << k << "/16, in pieces";
        for (int y = 0; y < kH; ++y)
            shades.insert(f.image.pixel(5, y));
    }
    EXPECT_GT(shades.size(), 8u) << "the rows take the shades between";
}

const RisenCase kRisenCases[] = {
    {"Apart", 24, kBlack, false},
    {"Overlapping", 9, kBlack, false},
    {"CellsOfTheirOwnColour", 24, kGreen, false},
    {"SearchHit", 24, kBlack, true},
};

INSTANTIATE_TEST_SUITE_P(Lines, RisenFrameTest, ::testing::ValuesIn(kRisenCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(BlendRowTest, EveryChannelIsTheRoundedMixAtAnyLengthAndPlace)
{
    // Rows of every length up to a few vector widths, at every alignment of the three
    // rows, with runs where they agree (taken as they are) and where they differ.
    std::mt19937 rng(5);
    std::vector<uchar> row(200), below(200), out(200);
    for (int run = 0; run < 200; ++run) {
        for (std::size_t k = 0; k < row.size(); ++k) {
            row[k] = static_cast<uchar>(rng());
            below[k] = (k / 40) % 2 == 0 ? row[k] : static_cast<uchar>(rng());
        }
        const std::size_t bytes = static_cast<std::size_t>(run % 130);
        const std::size_t at = static_cast<std::size_t>(run % 7);
        const int phase = 1 + run % (kPhaseSteps - 1);
        std::fill(out.begin(), out.end(), uchar{7});
        blendrow(out.data() + at, row.data() + (at + run) % 5, below.data() + (at + 2 * run) % 3,
                 bytes, phase);
        for (std::size_t k = 0; k < out.size(); ++k) {
            int want = 7;
            if (k >= at && k < at + bytes) {
                const int a = row[(at + run) % 5 + k - at];
                const int b = below[(at + 2 * run) % 3 + k - at];
                want = (a * (kPhaseSteps - phase) + b * phase + kPhaseSteps / 2) / kPhaseSteps;
            }
            ASSERT_EQ(out[k], want) << "channel " << k << " of " << bytes << ", phase " << phase;
        }
    }
}

TEST(BlendRowTest, AWindowRowIsTheMixFlippedAndDimmedAtAnyLengthAndPlace)
{
    // Rows of every whole number of pixels up to a few vector widths, written at every
    // pixel's alignment to a vector, plain and in reverse, dimmed and not; nothing beyond
    // the row is touched.
    std::mt19937 rng(11);
    const QRgb background = qRgb(20, 40, 60);
    const Dimmer dimmer(background, 35);
    std::vector<uchar> row(260), below(260), out(320);
    for (int run = 0; run < 600; ++run) {
        for (std::size_t k = 0; k < row.size(); ++k) {
            row[k] = static_cast<uchar>(rng());
            below[k] = (k / 48) % 2 == 0 ? row[k] : static_cast<uchar>(rng());
        }
        const std::size_t bytes = 4 * static_cast<std::size_t>(run % 61);
        const std::size_t at = 4 * static_cast<std::size_t>(run % 8);
        const bool reversed = run % 3 == 1;
        const bool dimmed = run % 4 >= 2;
        const int phase = 1 + run % (kPhaseSteps - 1);
        // The out buffer's own alignment decides where the streamed stores start.
        auto *base = reinterpret_cast<uchar *>((reinterpret_cast<std::uintptr_t>(out.data()) + 31) &
                                               ~std::uintptr_t{31});
        std::fill(out.begin(), out.end(), uchar{7});
        blendwindowrow(base + at, row.data() + run % 5, below.data() + run % 3, bytes, phase,
                       reversed, dimmed ? &dimmer : nullptr);
        const std::size_t room = out.size() - static_cast<std::size_t>(base - out.data());
        for (std::size_t k = 0; k < room; ++k) {
            int want = 7;
            if (k >= at && k < at + bytes) {
                const std::size_t shown = k - at;
                // The channel of the blend that lands here.
                const std::size_t c =
                    reversed ? bytes - 4 - (shown & ~std::size_t{3}) + (shown & 3) : shown;
                const int a = row[run % 5 + c];
                const int b = below[run % 3 + c];
                want = (a * (kPhaseSteps - phase) + b * phase + kPhaseSteps / 2) / kPhaseSteps;
                if (dimmed) {
                    const auto *bg = reinterpret_cast<const uchar *>(&background);
                    want = dimchannel(static_cast<unsigned>(want), bg[c & 3], 35);
                }
            }
            ASSERT_EQ(base[k], want)
                << "byte " << k << " of " << bytes << " at " << at << (reversed ? ", reversed" : "")
                << (dimmed ? ", dimmed" : "") << ", phase " << phase;
        }
    }
}

TEST_F(PaintTest, WithSmoothMotionOffOrPausedTheFramesAreWholePixels)
{
    text(200);
    jump(50);
    const std::int64_t started = v.clock.nowus();
    for (const bool smooth : {false, true}) {
        TicksProbe::setsmooth(*w, smooth);
        scroll();
        TicksProbe::paintat(*w, started + 30'000);
        EXPECT_EQ(w->latestframe().phase, smooth ? 8 : 0);
        st().scrolling = 0;
        w->restorescroll();
        TicksProbe::paintat(*w, started + 30'000);
        EXPECT_EQ(w->latestframe().phase, 0) << "paused";
        EXPECT_EQ(w->latestframe().image, TicksProbe::composition(*w, 0));
    }
}

/// The picture of s composed from nothing, by a cache that has drawn no frame before.
QImage composed(const PaintSnapshot &s)
{
    PaintCache fresh;
    fresh.snap = s;
    QRegion changed;
    PaintCache::Move move;
    const auto picture = fresh.compose(changed, move);
    return picture ? picture->image() : QImage();
}

/// The picture of a snapshot made in pixels, as it must be at d device pixels a pixel risen
/// by rise sixteenths of a pixel: every place and the monitor d times larger, the font at d
/// times its size, the rise whole device rows and a blend for the rest, composed from
/// nothing.
QImage deviceimage(PaintSnapshot s, int d, int rise)
{
    const int devicerise = rise * d;
    s.scrolly = s.scrolly * d - devicerise / kPhaseSteps;
    s.phase = devicerise % kPhaseSteps;
    s.interval *= d;
    s.textleft *= d;
    s.hshift *= d;
    s.vshift *= d;
    s.size *= d;
    s.font.size *= d;
    s.scale = 1;
    return composed(s);
}

TEST_F(PaintTest, AtScaleTwoAFrameIsInDevicePixelsAndRisesByEighthsOfOne)
{
    TicksProbe::setcolors(*w, kWhite, kBlack, kBlue);
    text(200);
    st().settings.numstrings = 12;
    jump(50);
    const std::int64_t started = v.clock.nowus();
    scroll();
    const std::int64_t period = 60'000; // speed 145
    TicksProbe::paintat(*w, started + 1);
    const PaintSnapshot pixels = TicksProbe::snapshot(*w);
    const QImage whole = w->latestframe().image;

    TicksProbe::setframescale(*w, 2);
    TicksProbe::paintat(*w, started + 1);
    const Frame standing = w->latestframe();
    ASSERT_EQ(standing.image.size(), QSize(2 * kW, 2 * kH));
    EXPECT_EQ(standing.image, deviceimage(pixels, 2, 0));
    // Crisp: glyphs drawn at the device's resolution, not pixels doubled (which would make
    // every even row the same as the odd row below it).
    const QImage doubled =
        whole.scaled(2 * kW, 2 * kH, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    EXPECT_NE(standing.image, doubled);
    int rowsapart = 0;
    for (int y = 0; y < kH; ++y)
        rowsapart += std::memcmp(standing.image.constScanLine(2 * y),
                                 standing.image.constScanLine(2 * y + 1),
                                 static_cast<std::size_t>(standing.image.bytesPerLine())) != 0;
    EXPECT_GT(rowsapart, 20);

    for (int k = 0; k < kPhaseSteps; ++k) {
        TicksProbe::paintat(*w, started + k * period / kPhaseSteps + 1);
        const Frame f = w->latestframe();
        EXPECT_EQ(f.phase, k) << "the frame log's rise stays in sixteenths of a pixel";
        ASSERT_EQ(f.image, deviceimage(pixels, 2, k)) << "phase " << k << "/16";
    }
    // Standing again: today's picture at the device's resolution.
    st().scrolling = 0;
    w->restorescroll();
    TicksProbe::paintat(*w, started + period / 2);
    EXPECT_EQ(w->latestframe().phase, 0);
    EXPECT_EQ(w->latestframe().image, deviceimage(pixels, 2, 0));
}

/// The picture of s composed from nothing with line j (from the bottom slot up) at the
/// device row tops[j], risen by phase sixteenths of a device row.
QImage placedimage(PaintSnapshot s, const std::vector<long long> &tops, int phase)
{
    s.scrolly = static_cast<std::int32_t>(tops[0]);
    for (std::size_t j = 0; j < tops.size(); ++j)
        s.nudge[j] =
            static_cast<std::int32_t>(tops[j] - (tops[0] - static_cast<long long>(j) * s.interval));
    s.phase = phase;
    s.lift = 0;
    return composed(s);
}

struct FractionCase {
    const char *name;
    double d;
    std::int32_t interval;
};

void PrintTo(const FractionCase &c, std::ostream *os)
{
    *os << c.name;
}

class FractionalScaleTest : public PaintTest, public ::testing::WithParamInterface<FractionCase>
{
};

/// At a fractional device pixel ratio: standing, every line at its place rounded to device
/// rows (the window's whole repaint at that ratio), the glyphs at the device's resolution;
/// moving, each line at its own rounded place less the text's rise, which is the part of
/// the period passed in sixteenths of a device row, so that every line moves alike and
/// steadily across line turns, by d times a pixel each tick.
TEST_P(FractionalScaleTest, EachLineAtItsRoundedPlaceAndAllRiseAlikeBySixteenthsOfARow)
{
    const FractionCase c = GetParam();
    const double d = c.d;
    text(200);
    st().settings.numstrings = 12;
    st().settings.interval = c.interval;
    jump(50);
    TicksProbe::paintat(*w, v.clock.nowus());
    const QImage logical = w->latestframe().image;
    TicksProbe::setframescale(*w, d);
    const int n = st().settings.numstrings;
    // The device rows of the lines' tops: standing (rise -1) each place rounded; risen by
    // rise sixteenths of a device row, each place lifted pixels lower rounded, less the rise.
    auto placesof = [&](long long rise, long long lifted) {
        std::vector<long long> tops;
        for (int j = 0; j <= n; ++j) {
            const long long y = st().settings.scrolly - static_cast<long long>(j) * c.interval;
            tops.push_back(rise < 0 ? devicepx(y, d) : devicepx(y + lifted, d) - rise / 16);
        }
        return tops;
    };

    // Standing.
    TicksProbe::paintat(*w, v.clock.nowus());
    const QImage standing = w->latestframe().image;
    const QSize device(static_cast<int>(devicepx(kW, d)), static_cast<int>(devicepx(kH, d)));
    ASSERT_EQ(standing.size(), device);
    EXPECT_EQ(standing, placedimage(TicksProbe::snapshot(*w), placesof(-1, 0), 0));
    EXPECT_EQ(standing, TicksProbe::fullcomposition(*w)) << "the whole repaint";
    EXPECT_NE(standing, logical.scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    EXPECT_EQ(w->latestframe().phase, 0);

    // Moving at speed 145, frames 13 ms apart over two line turns and more; the places
    // counted from where it began to move, so that it begins where it stood.
    const std::int64_t started = v.clock.nowus();
    const std::int64_t from = TicksProbe::risen(*w);
    scroll();
    const std::int64_t period = 60'000;
    std::map<qint64, double> last; // a line's pixels: its place in device rows
    double lastrise = 0;
    std::set<int> phases;
    for (int i = 0; i * 13'000 < (2 * c.interval + 5) * period; ++i) {
        if (i > 0)
            v.clock.advance(13);
        const std::int64_t ust = v.clock.nowus() + 1;
        TicksProbe::paintat(*w, ust);
        const std::int64_t lifted = TicksProbe::risen(*w) - from;
        const long long part = (ust - started) % period * kPhaseSteps / period;
        const auto rise =
            static_cast<long long>(std::floor(static_cast<double>(lifted * 16 + part) * d));
        const Frame f = w->latestframe();
        phases.insert(f.phase);
        if (i == 0) {
            EXPECT_EQ(f.image, standing) << "no jump as it begins to move";
        }
        ASSERT_EQ(f.image, placedimage(TicksProbe::snapshot(*w), placesof(rise, lifted),
                                       static_cast<int>(rise % 16)))
            << "frame " << i;
        // Where each line's pixels are, from the picture's own parts.
        const auto picture = TicksProbe::latestpicture(*w);
        std::map<qint64, double> now;
        for (std::size_t k = 0; k < picture->lines; ++k)
            now[picture->parts[k].image.cacheKey()] =
                picture->parts[k].origin.y() - picture->phase / 16.0;
        const double moved = static_cast<double>(rise) / 16 - lastrise;
        int seen = 0;
        for (const auto &[key, y] : now)
            if (const auto it = last.find(key); it != last.end()) {
                ++seen;
                ASSERT_NEAR(it->second - y, moved, 1e-9) << "frame " << i << ": lines alike";
            }
        if (i > 0) {
            EXPECT_GT(seen, n / 2) << "frame " << i;
            // d device rows a pixel, to a sixteenth of a row.
            const double pixels = (static_cast<double>(lifted) + part / 16.0) * d;
            EXPECT_NEAR(static_cast<double>(rise) / 16, pixels, 1.0 / 16 + 1e-9);
        }
        last = std::move(now);
        lastrise = static_cast<double>(rise) / 16;
    }
    EXPECT_GE(phases.size(), 8u);

    // Standing again: every line at its place rounded.
    st().scrolling = 0;
    w->restorescroll();
    TicksProbe::paintat(*w, v.clock.nowus());
    EXPECT_EQ(w->latestframe().phase, 0);
    EXPECT_EQ(w->latestframe().image, placedimage(TicksProbe::snapshot(*w), placesof(-1, 0), 0));
    EXPECT_EQ(w->latestframe().image, TicksProbe::fullcomposition(*w));
}

INSTANTIATE_TEST_SUITE_P(Ratios, FractionalScaleTest,
                         ::testing::Values(FractionCase{"d1_5_interval24", 1.5, 24},
                                           FractionCase{"d1_5_interval25", 1.5, 25},
                                           FractionCase{"d1_25_interval24", 1.25, 24},
                                           FractionCase{"d1_25_interval22", 1.25, 22}),
                         [](const auto &info) { return std::string(info.param.name); });

/// The window started on a 320 x 240 screen with a display of its own, a refresh every
/// 16.667 ms, whose frames are looked at as each refresh comes.
class SmoothPacingTest : public ::testing::Test
{
protected:
    static constexpr std::int64_t kRefresh = 16'667;

    SmoothPacingTest() : v(QSize(320, 240))
    {
        v.setrefreshsource([this](QWidget *) {
            auto s = std::make_unique<ManualRefreshSource>();
            source = s.get();
            return s;
        });
    }
    void start(int lines, const std::string &ini = {})
    {
        if (!ini.empty())
            v.writefile(QStringLiteral("velmora.ini"), ini);
        w = &v.start({v.writetext(QStringLiteral("book.txt"), lines)});
        ASSERT_NE(source, nullptr);
        for (int i = 0; i < 4; ++i)
            refresh();
    }
    /// The display refreshes: the clock at its time (the frame made for it has run), then
    /// its report.
    void refresh()
    {
        ++msc;
        v.clock.advanceus(static_cast<std::uint64_t>(ust() - v.clock.nowus()));
        Viewer::processevents();
        source->refresh(ust(), msc);
    }
    std::int64_t ust() const { return static_cast<std::int64_t>(msc) * kRefresh; }
    /// What the frame of this refresh shows beyond whole pixels while the scroll timer of
    /// period started at started runs and its next tick lifts the text.
    int wantphase(std::int64_t started, std::int64_t period)
    {
        std::lock_guard lock(w->lock());
        const ViewerState &s = v.state();
        const bool rises = s.settings.scrolly > s.basey - s.settings.interval + 1 ||
                           s.curline < static_cast<std::int32_t>(s.textlist.count()) - 1;
        if (!v.clock.running(w->scrolltimerid()) || !rises)
            return 0;
        return static_cast<int>((ust() - started) % period * kPhaseSteps / period);
    }

    Viewer v;
    ManualRefreshSource *source = nullptr;
    TVELMORA1 *w = nullptr;
    std::uint64_t msc = 0;
};

struct PacedCase {
    const char *name;
    int lines;
    std::int32_t speed;
    std::int32_t interval; // 0: as start-up sets it
    int refreshes;
    /// Called before refresh i (a jump, a pause).
    std::function<void(SmoothPacingTest &, Viewer &, int)> during;
};

void PrintTo(const PacedCase &c, std::ostream *os)
{
    *os << c.name;
}

class SmoothPhaseTest : public SmoothPacingTest, public ::testing::WithParamInterface<PacedCase>
{
};

TEST_P(SmoothPhaseTest, EachFrameShowsThePartOfThePeriodPassedAtItsRefresh)
{
    const PacedCase &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(start(c.lines));
    {
        std::lock_guard lock(w->lock());
        v.state().settings.speed = c.speed;
        if (c.interval > 0)
            v.state().settings.interval = c.interval;
    }
    const std::int64_t period = (205 - c.speed) * 1000;
    const std::int64_t started = v.clock.nowus();
    v.key(vk::Space);
    std::set<int> phases;
    int stood = 0;
    std::uint64_t number = 0;
    for (int i = 0; i < c.refreshes; ++i) {
        if (c.during)
            c.during(*this, v, i);
        refresh();
        if (i < 3)
            continue; // the frames follow one another from the next report on
        const Frame f = w->latestframe();
        const int want = wantphase(started, period);
        // A new phase of nothing but empty lines changes no pixel: no new frame.
        if (f.number != number) {
            ASSERT_EQ(f.phase, want) << "refresh " << i;
        }
        number = f.number;
        phases.insert(want);
        if (want == 0) {
            // Whole pixels: exactly the picture of today.
            ASSERT_EQ(f.image, TicksProbe::composition(*w, 0)) << "refresh " << i;
            stood += !v.clock.running(w->scrolltimerid());
        } else {
            ASSERT_EQ(f.image, TicksProbe::composition(*w, want)) << "refresh " << i;
        }
    }
    EXPECT_GT(phases.size(), 4u) << "the frames show parts of a pixel";
    EXPECT_GT(stood, 0) << "the text stood at the end, in whole pixels";
}

const PacedCase kPacedCases[] = {
    // From the first line of the text, which rises from below the window, to a pause.
    {"FromTheStartToAPause", 400, 145, 0, 120,
     [](SmoothPacingTest &, Viewer &v, int i) {
         if (i == 100)
             v.key(vk::Space);
     }},
    // A line turn every three ticks.
    {"LineTurns", 400, 190, 3, 90,
     [](SmoothPacingTest &, Viewer &v, int i) {
         if (i == 80)
             v.key(vk::Space);
     }},
    // End while the text moves: it rises to the reset point, stands a tick, then stops.
    {"JumpToTheEnd", 400, 185, 0, 150,
     [](SmoothPacingTest &, Viewer &v, int i) {
         if (i == 20)
             v.key(vk::End);
     }},
    // The text runs out: its last line comes in and the timer stops by itself.
    {"TheTextRunsOut", 3, 190, 0, 200, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Runs, SmoothPhaseTest, ::testing::ValuesIn(kPacedCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(SmoothPacingTest, SmoothMotionIsKeptInVelmoraIniAndOffGivesWholePixels)
{
    ASSERT_NO_FATAL_FAILURE(start(400, "smooth=off\nguide=on\n"));
    QAction *item = w->item(QStringLiteral("SMOOTH1"));
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isCheckable());
    EXPECT_FALSE(item->isChecked()) << "off in velmora.ini";
    v.key(vk::Space);
    for (int i = 0; i < 40; ++i) {
        refresh();
        ASSERT_EQ(w->latestframe().phase, 0);
        ASSERT_EQ(w->latestframe().image, TicksProbe::composition(*w, 0));
    }
    // Turned on from the menu: taken at once and written (the other keys kept).
    item->trigger();
    EXPECT_TRUE(item->isChecked());
    EXPECT_TRUE(w->smooth());
    std::set<int> phases;
    for (int i = 0; i < 40; ++i) {
        refresh();
        phases.insert(w->latestframe().phase);
    }
    EXPECT_GT(phases.size(), 4u);
    EXPECT_EQ(v.readfile(QStringLiteral("velmora.ini")), "smooth=on\nguide=on\n");
    item->trigger();
    EXPECT_FALSE(item->isChecked());
    EXPECT_EQ(v.readfile(QStringLiteral("velmora.ini")), "smooth=off\nguide=on\n");
}

TEST_F(SmoothPacingTest, WithoutVelmoraIniSmoothMotionIsOn)
{
    ASSERT_NO_FATAL_FAILURE(start(400));
    EXPECT_TRUE(w->item(QStringLiteral("SMOOTH1"))->isChecked());
    EXPECT_TRUE(w->smooth());
}

} // namespace
} // namespace velmora
