// formatting_test.cpp - the formatting panel: the two shifts and the panel itself.
#include "panelhelpers.h"

#include <QAbstractButton>

using namespace velmora;
using namespace velmora::test;

TEST(Formatting, PanelOpensAndItsExitNeverRestartsTheScrolling)
{
    Viewer v;
    TVELMORA1 &w = v.create();
    w.item("format1")->trigger();
    auto *panel = control<QWidget>(w, "Panel2");
    EXPECT_FALSE(panel->isHidden());
    w.state().scrolling = 1;
    w.state().settings.speed = 145;
    control<QAbstractButton>(w, "btn4")->click();
    EXPECT_TRUE(panel->isHidden());
    EXPECT_FALSE(v.clock.running(w.scrolltimerid()));
}

struct ShiftCase {
    const char *spin;
    int steps; // up (> 0) or down (< 0), one at a time
    int hshift;
    int vshift;
};

class ShiftTest : public ::testing::TestWithParam<ShiftCase>
{
};

TEST_P(ShiftTest, EachStepKeepsBothShiftsOfItsPairEqual)
{
    const ShiftCase &c = GetParam();
    Viewer v;
    TVELMORA1 &w = v.create();
    auto *spin = control<SpinEdit>(w, c.spin);
    const int step = c.steps > 0 ? 1 : -1;
    for (int i = 0; i != c.steps; i += step) {
        spin->stepBy(step);
        const TSettingsBlock &s = w.state().settings;
        ASSERT_EQ(s.hshift, s.savedhshift);
        ASSERT_EQ(s.vshift, s.savedvshift);
    }
    EXPECT_EQ(w.state().settings.hshift, c.hshift);
    EXPECT_EQ(w.state().settings.vshift, c.vshift);
}

// The controls keep the shifts within 0..1000.
INSTANTIATE_TEST_SUITE_P(Formatting, ShiftTest,
                         ::testing::Values(ShiftCase{"spin4", 1, 1, 0}, ShiftCase{"spin6", 3, 0, 3},
                                           ShiftCase{"spin4", -2, 0, 0},
                                           ShiftCase{"spin6", 1002, 0, 1000}));

// ---- The composed picture (needs start-up and the paint tick) ----

namespace {

/// The window as it shows on the screen.
QImage onscreen(TVELMORA1 &w)
{
    Viewer::processevents();
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

/// The leftmost and rightmost columns of rows top..bottom that hold a pixel other than
/// background; (-1, -1) when there is none.
std::pair<int, int> inkcolumns(const QImage &image, int top, int bottom, QRgb background)
{
    int left = -1;
    int right = -1;
    for (int y = std::max(top, 0); y <= std::min(bottom, image.height() - 1); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) != (background & 0xFFFFFF)) {
                if (left < 0 || x < left)
                    left = x;
                right = std::max(right, x);
            }
    return {left, right};
}

} // namespace

TEST(FormattingPicture, HorizontalShiftMovesTheTextButNotTheIndicator)
{
    Viewer v;
    TVELMORA1 &w = v.start();
    settextbyhand(w, 200, w.state().settings.numstrings, 100);
    {
        std::lock_guard lock(w.lock());
        w.loadstrings();
    }
    ASSERT_FALSE(w.state().percenttext.empty());
    const int bottom = w.height() - 1;
    const QRgb black = qRgb(0, 0, 0);

    painted(v);
    const QImage at0 = onscreen(w);
    for (int i = 0; i < 7; ++i)
        control<SpinEdit>(w, "spin4")->stepBy(1);
    const Frame frame = painted(v);
    EXPECT_EQ(frame.hshift, 7);
    const QImage at7 = onscreen(w);

    // The indicator (the top rows) keeps its right edge; the text below moves right.
    EXPECT_EQ(inkcolumns(at7, 0, 20, black).second, inkcolumns(at0, 0, 20, black).second);
    EXPECT_EQ(inkcolumns(at7, 30, bottom, black).first,
              inkcolumns(at0, 30, bottom, black).first + 7);
    // Nothing is left of the picture at its old place: the strip left of the shift is
    // the window's colour.
    EXPECT_EQ(inkcolumns(at7, 0, bottom, black).first, inkcolumns(at0, 0, bottom, black).first + 7);
}

TEST(FormattingPicture, IndicatorKeepsItsRightEdgeUnderTheLargestShifts)
{
    // 1024 wide: from a shift of about 990 on only the indicator's right-hand part lies
    // inside the picture; it is drawn clipped at the window's right edge.
    Viewer v;
    TVELMORA1 &w = v.start();
    settextbyhand(w, 200, w.state().settings.numstrings, 100);
    {
        std::lock_guard lock(w.lock());
        w.loadstrings();
    }
    const QRgb black = qRgb(0, 0, 0);
    painted(v);
    const auto at0 = inkcolumns(onscreen(w), 0, 20, black);
    ASSERT_GT(at0.second, 990);
    auto *spin4 = control<SpinEdit>(w, "spin4");
    for (int shift : {990, 1000}) {
        {
            const QSignalBlocker blocker(spin4);
            spin4->setValue(shift - 1);
        }
        spin4->stepBy(1);
        ASSERT_EQ(w.state().settings.hshift, shift);
        painted(v);
        const auto ink = inkcolumns(onscreen(w), 0, 20, black);
        EXPECT_EQ(ink.second, at0.second) << shift;
        EXPECT_GE(ink.first, shift) << shift;
    }
}

TEST(FormattingPicture, VerticalShiftOutOfSightAndBack)
{
    Viewer v;
    TVELMORA1 &w = v.start();
    settextbyhand(w, 200, w.state().settings.numstrings, 100);
    {
        std::lock_guard lock(w.lock());
        w.loadstrings();
    }
    const QRgb black = qRgb(0, 0, 0);
    auto *spin6 = control<SpinEdit>(w, "spin6");
    painted(v);
    const auto before = inkcolumns(onscreen(w), 0, w.height() - 1, black);
    ASSERT_GE(before.first, 0);

    {
        const QSignalBlocker blocker(spin6);
        spin6->setValue(999);
    }
    spin6->stepBy(1);
    EXPECT_EQ(w.state().settings.vshift, 1000);
    painted(v);
    EXPECT_EQ(inkcolumns(onscreen(w), 0, w.height() - 1, black).first, -1);

    for (int i = 0; i < 1000; ++i)
        spin6->stepBy(-1);
    painted(v);
    EXPECT_EQ(inkcolumns(onscreen(w), 0, w.height() - 1, black), before);
}
