// fontpanel_test.cpp - the font panel: face, size, interval, number of lines, colours,
// colour target and the charset items.
#include "panelhelpers.h"

#include "guards.h"

#include <QAction>
#include <QListWidget>
#include <QRadioButton>

#include <cstdint>
#include <limits>

using namespace velmora;
using namespace velmora::test;

namespace {

/// A window with a made-up text of 100 lines, 10 + 1 lines shown, the bottom at line 50.
class FontPanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        w = &v.create();
        settextbyhand(*w, 100, 10, 50);
        std::lock_guard lock(w->lock());
        w->state().basey = 768;
        w->state().settings.scrolly = 768;
        w->state().settings.interval = 24;
        w->state().percentcolor = 0x1F1F1F;
        const QSignalBlocker blocker(control<SpinEdit>(*w, "spin3"));
        control<SpinEdit>(*w, "spin3")->setValue(10);
    }

    Viewer v;
    TVELMORA1 *w = nullptr;
};

} // namespace

TEST_F(FontPanelTest, OpensWithoutTakingTheFocusAndExitRestartsAHeldScroll)
{
    QWidget *panel = control<QWidget>(*w, "Panel1");
    QWidget *before = w->focusWidget();
    w->item("FONT1")->trigger();
    EXPECT_FALSE(panel->isHidden());
    EXPECT_EQ(w->focusWidget(), before);

    // The menu held a moving text: its exit button sets it moving again.
    w->state().scrolling = 1;
    w->state().settings.speed = 145;
    control<QAbstractButton>(*w, "btn1")->click();
    EXPECT_TRUE(panel->isHidden());
    EXPECT_TRUE(v.clock.running(w->scrolltimerid()));
    EXPECT_EQ(v.clock.period(w->scrolltimerid()), 60u);

    // A paused text stays paused.
    w->state().scrolling = 0;
    w->item("FONT1")->trigger();
    control<QAbstractButton>(*w, "btn1")->click();
    EXPECT_FALSE(v.clock.running(w->scrolltimerid()));
    EXPECT_TRUE(v.messages.empty());
}

struct ColourCase {
    const char *target; // "rb1" text colour, "rb2" background
    const char *name;
    std::uint32_t fontcolor;
    std::uint32_t bgcolor;
    std::uint32_t percentcolor;
    std::uint32_t windowcolor;
};

class ColourTest : public FontPanelTest, public ::testing::WithParamInterface<ColourCase>
{
};

TEST_P(ColourTest, ChangesTheChosenTargetOnly)
{
    const ColourCase &c = GetParam();
    fillcolorlist(*w);
    const std::int32_t window0 = w->windowcolorvalue();
    control<QRadioButton>(*w, c.target)->click();
    choosecolor(*w, c.name);

    const TSettingsBlock &s = w->state().settings;
    EXPECT_EQ(static_cast<std::uint32_t>(s.fontcolor), c.fontcolor);
    EXPECT_EQ(static_cast<std::uint32_t>(w->font().color), c.fontcolor);
    EXPECT_EQ(static_cast<std::uint32_t>(s.bgcolor), c.bgcolor);
    EXPECT_EQ(static_cast<std::uint32_t>(w->state().percentcolor), c.percentcolor);
    EXPECT_EQ(static_cast<std::uint32_t>(w->windowcolorvalue()),
              c.windowcolor ? c.windowcolor : static_cast<std::uint32_t>(window0));
    EXPECT_TRUE(v.messages.empty());
}

// The indicator colour is one 32-bit addition of 0x1F1F1F: channels carry into the next,
// and a system colour keeps its top bit.
INSTANTIATE_TEST_SUITE_P(
    FontPanel, ColourTest,
    ::testing::Values(ColourCase{"rb1", "clRed", 0x0000FF, 0, 0x1F1F1F, 0},
                      ColourCase{"rb2", "clWhite", 0, 0xFFFFFF, 0xFFFFFF + 0x1F1F1F, 0xFFFFFF},
                      ColourCase{"rb2", "clBtnFace", 0, 0x8000000F, 0x8000000F + 0x1F1F1F,
                                 0x8000000F},
                      ColourCase{"rb2", "clLime", 0, 0x00FF00, 0x201E1F, 0x00FF00},
                      ColourCase{"rb2", "clSilver", 0, 0xC0C0C0, 0xDFDFDF, 0xC0C0C0},
                      ColourCase{"rb2", "clNone", 0, 0x1FFFFFFF, 0x201F1F1E, 0x1FFFFFFF}));

TEST_F(FontPanelTest, RadioButtonsSetTheColourTargetModes)
{
    auto *rb1 = control<QRadioButton>(*w, "rb1");
    auto *rb2 = control<QRadioButton>(*w, "rb2");
    rb2->click();
    EXPECT_FALSE(rb1->isChecked());
    EXPECT_TRUE(rb2->isChecked());
    EXPECT_EQ(w->state().settings.fontmode, 0);
    EXPECT_EQ(w->state().settings.bgmode, 1);
    rb1->click();
    EXPECT_TRUE(rb1->isChecked());
    EXPECT_FALSE(rb2->isChecked());
    EXPECT_EQ(w->state().settings.fontmode, 1);
    EXPECT_EQ(w->state().settings.bgmode, 0);
}

TEST_F(FontPanelTest, ListsWithoutSelectionShowTheMessageAndChangeNothing)
{
    fillcolorlist(*w);
    control<QRadioButton>(*w, "rb1")->click();
    choosecolor(*w, "clRed");
    auto *box1 = control<QListWidget>(*w, "box1");
    box1->addItem(QStringLiteral("DejaVu Serif"));
    box1->setCurrentRow(0);
    ASSERT_TRUE(v.messages.empty());

    control<QListWidget>(*w, "box2")->setCurrentRow(-1);
    box1->setCurrentRow(-1);
    EXPECT_EQ(v.messages, (std::vector<QString>{kGuardMessage, kGuardMessage}));
    EXPECT_EQ(w->state().settings.fontcolor, 0x0000FF);
    EXPECT_EQ(w->font().face, QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(w->state().settings.fontname.str(), "DejaVu Serif");
}

TEST_F(FontPanelTest, FaceBecomesTheFontAndAShortStringOfAtMost255Bytes)
{
    auto *box1 = control<QListWidget>(*w, "box1");
    const QString longface(300, QLatin1Char('x'));
    box1->addItems({QStringLiteral("Liberation Sans"), longface});
    const std::vector<std::string> lines0(w->state().lines.begin(), w->state().lines.end());

    box1->setCurrentRow(0);
    EXPECT_EQ(w->font().face, QStringLiteral("Liberation Sans"));
    EXPECT_EQ(w->state().settings.fontname.str(), "Liberation Sans");
    // Arrow keys move the selection: each face applies at once.
    box1->setCurrentRow(1);
    EXPECT_EQ(w->font().face, longface);
    EXPECT_EQ(w->state().settings.fontname.str(), std::string(255, 'x'));
    // The window is not refilled.
    EXPECT_EQ(std::vector<std::string>(w->state().lines.begin(), w->state().lines.end()), lines0);
    EXPECT_TRUE(v.messages.empty());
}

TEST_F(FontPanelTest, TypedSizeAppliesAtOnceAndIsPulledIntoRangeOnLeaving)
{
    auto *spin1 = control<SpinEdit>(*w, "spin1");
    w->state().settings.scrolly = 700;
    typeinto(spin1, QStringLiteral("5"));
    EXPECT_EQ(w->font().size, 5);
    EXPECT_EQ(w->state().settings.fontsize, 5);
    // The size change refills the window, which puts scrolly back to basey.
    EXPECT_EQ(w->state().settings.scrolly, 768);
    leavefield(spin1);
    EXPECT_EQ(spin1->text(), QStringLiteral("10"));
    EXPECT_EQ(w->font().size, 10);
    EXPECT_EQ(w->state().settings.fontsize, 10);
    // An empty field reads as the minimum.
    typeinto(spin1, QString());
    EXPECT_EQ(w->state().settings.fontsize, 10);
    typeinto(spin1, QStringLiteral("36"));
    EXPECT_EQ(w->font().size, 36);
    EXPECT_TRUE(v.messages.empty());
}

TEST_F(FontPanelTest, IntervalChangesNothingElse)
{
    const std::vector<std::string> lines0(w->state().lines.begin(), w->state().lines.end());
    w->state().settings.scrolly = 750;
    typeinto(control<SpinEdit>(*w, "spin2"), QStringLiteral("10"));
    EXPECT_EQ(w->state().settings.interval, 10);
    EXPECT_EQ(w->state().settings.scrolly, 750);
    EXPECT_EQ(w->state().curline, 50);
    EXPECT_EQ(std::vector<std::string>(w->state().lines.begin(), w->state().lines.end()), lines0);
}

struct LinesCase {
    int curline;
    int step; // +1 or -1 on spin3 from 10
    int wantcurline;
    int firstfilled; // the lowest slot that receives a text line; the ones below keep "old"
};

class NumberOfLinesTest : public FontPanelTest, public ::testing::WithParamInterface<LinesCase>
{
};

TEST_P(NumberOfLinesTest, WindowKeepsItsTopLine)
{
    const LinesCase &c = GetParam();
    settextbyhand(*w, 100, 10, c.curline);
    for (auto &slot : w->state().lines)
        slot = "old";
    control<SpinEdit>(*w, "spin3")->stepBy(c.step);

    const int n = 10 + c.step;
    EXPECT_EQ(w->state().settings.numstrings, n);
    EXPECT_EQ(w->state().curline, c.wantcurline);
    for (int k = 0; k <= 100; ++k) {
        const int line = c.wantcurline - (n - k);
        const std::string want = k <= n && k >= c.firstfilled ? madeupline(line) : "old";
        EXPECT_EQ(w->state().lines[k], want) << "slot " << k;
    }
    EXPECT_TRUE(v.messages.empty());
}

// From curline 50: up makes curline 51 with lines 51..40 in slots 11..0, down curline 49
// with 49..40 in slots 9..0. Near the start the fill stops after line 0.
INSTANTIATE_TEST_SUITE_P(FontPanel, NumberOfLinesTest,
                         ::testing::Values(LinesCase{50, +1, 51, 0}, LinesCase{50, -1, 49, 0},
                                           LinesCase{3, +1, 4, 7}, LinesCase{3, -1, 2, 7}));

TEST_F(FontPanelTest, MoreLinesAtTheEndOfTheTextFailWithTheWindowUnchanged)
{
    const int count = static_cast<int>(w->state().textlist.count());
    settextbyhand(*w, 100, 10, count - 1);
    const std::vector<std::string> lines0(w->state().lines.begin(), w->state().lines.end());

    control<SpinEdit>(*w, "spin3")->stepBy(1);
    EXPECT_EQ(v.messages, std::vector<QString>{kGuardMessage});
    EXPECT_EQ(w->state().settings.numstrings, 11);
    EXPECT_EQ(w->state().curline, count);
    EXPECT_EQ(std::vector<std::string>(w->state().lines.begin(), w->state().lines.end()), lines0);
}

TEST_F(FontPanelTest, ABottomLineBeyondTheIntegerRangeFailsWithoutWrapping)
{
    // A position file can bring any curline; the window's move must not wrap around.
    w->state().curline = std::numeric_limits<std::int32_t>::max();
    control<SpinEdit>(*w, "spin3")->stepBy(1);
    EXPECT_EQ(v.messages, std::vector<QString>{kGuardMessage});
    EXPECT_EQ(w->state().settings.numstrings, 11);
    EXPECT_EQ(w->state().curline, std::numeric_limits<std::int32_t>::max());

    // A settings file's numstrings far below the range: the change itself does not fit.
    v.messages.clear();
    w->state().curline = 50;
    w->state().settings.numstrings = std::numeric_limits<std::int32_t>::min();
    control<SpinEdit>(*w, "spin3")->stepBy(1);
    EXPECT_EQ(v.messages, std::vector<QString>{kGuardMessage});
    EXPECT_EQ(w->state().settings.numstrings, 12);
    EXPECT_EQ(w->state().curline, 50);
}

struct CharsetCase {
    const char *item;
    int charset;
};

class CharsetItemTest : public FontPanelTest, public ::testing::WithParamInterface<CharsetCase>
{
};

TEST_P(CharsetItemTest, ChecksItselfAloneAndSetsTheFontCharset)
{
    const CharsetCase &c = GetParam();
    for (const char *other : {"OEM1", "ANSI1", "RUSSIAN1", "UTF81"})
        w->item(other)->setChecked(true);
    w->item(c.item)->trigger();
    for (const char *other : {"OEM1", "ANSI1", "RUSSIAN1", "UTF81"})
        EXPECT_EQ(w->item(other)->isChecked(), QByteArray(other) == c.item) << other;
    EXPECT_EQ(w->state().settings.charset, c.charset);
    EXPECT_EQ(w->font().charset, c.charset);
    // Choosing the checked item again keeps its mark.
    w->item(c.item)->trigger();
    EXPECT_TRUE(w->item(c.item)->isChecked());
}

INSTANTIATE_TEST_SUITE_P(FontPanel, CharsetItemTest,
                         ::testing::Values(CharsetCase{"OEM1", 255}, CharsetCase{"ANSI1", 0},
                                           CharsetCase{"RUSSIAN1", 204},
                                           CharsetCase{"UTF81", 253}));

// ---- The composed picture (needs start-up and the paint tick) ----

TEST(FontPanelPicture, TextColourAndBackgroundReachTheNextFrame)
{
    Viewer v;
    TVELMORA1 &w = v.start();
    fillcolorlist(w);
    control<QRadioButton>(w, "rb1")->click();
    choosecolor(w, "clRed");
    const Frame red = painted(v);
    ASSERT_FALSE(red.image.isNull());
    EXPECT_GT(countpixels(red.image, qRgb(255, 0, 0)), 0);

    control<QRadioButton>(w, "rb2")->click();
    choosecolor(w, "clWhite");
    const Frame white = painted(v);
    ASSERT_FALSE(white.image.isNull());
    // The background turns white, the text stays red.
    EXPECT_EQ(white.image.pixel(white.image.width() / 2, white.image.height() - 2) & 0xFFFFFF,
              0xFFFFFFu);
    EXPECT_GT(countpixels(white.image, qRgb(255, 0, 0)), 0);
    EXPECT_EQ(w.state().settings.fontcolor, 0x0000FF);
    EXPECT_TRUE(v.messages.empty());
}

TEST(FontPanelPicture, SizesAndIntervalsFarOutOfRangeKeepThePictureComing)
{
    Viewer v;
    TVELMORA1 &w = v.start();
    for (const char *typed : {"999", "-99", "0", "abc", "1"}) {
        typeinto(control<SpinEdit>(w, "spin1"), QLatin1String(typed));
        typeinto(control<SpinEdit>(w, "spin2"), QLatin1String(typed));
        v.clock.advance(20);
        Viewer::processevents();
        EXPECT_FALSE(w.latestframe().image.isNull()) << typed;
    }
    // A larger font refills the window and still draws.
    typeinto(control<SpinEdit>(w, "spin1"), QStringLiteral("40"));
    typeinto(control<SpinEdit>(w, "spin2"), QStringLiteral("50"));
    const Frame big = painted(v);
    EXPECT_FALSE(big.image.isNull());
    EXPECT_EQ(w.font().size, 40);
    EXPECT_TRUE(v.messages.empty());
}

TEST(FontPanel, EnteringAListWithTheKeyboardChoosesNothing)
{
    // Shown, the window starts up: purple text, the colour list filled, nothing chosen.
    Viewer v;
    TVELMORA1 *w = &v.create();
    w->show();
    QApplication::setActiveWindow(w);
    fillcolorlist(*w);
    w->item("FONT1")->trigger();
    control<QRadioButton>(*w, "rb1")->click();
    ASSERT_EQ(w->state().settings.fontcolor, 0x800080);
    auto *box2 = control<QListWidget>(*w, "box2");

    // Entering the list by Tab chooses nothing, not even its first entry (clBlack).
    control<QWidget>(*w, "rb1")->setFocus();
    box2->setFocus(Qt::TabFocusReason);
    Viewer::processevents();
    EXPECT_EQ(w->state().settings.fontcolor, 0x800080);
    EXPECT_TRUE(v.messages.empty());
    // The arrow keys choose: each colour applies the moment it is selected.
    for (int i = 0; i < 2; ++i) {
        QTest::keyClick(box2, Qt::Key_Down);
        ASSERT_NE(box2->currentItem(), nullptr);
        EXPECT_TRUE(box2->currentItem()->isSelected());
        EXPECT_EQ(w->state().settings.fontcolor, colorvalue(box2->currentItem()->text()));
    }
    EXPECT_NE(w->state().settings.fontcolor, 0x800080);
    EXPECT_TRUE(v.messages.empty());
}
