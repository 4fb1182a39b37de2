// reading_test.cpp - words a minute, the time left, the note after a change of speed and
// the clickers' keys, on the manual clock.
#include "panelhelpers.h"

#include "keys.h"
#include "readingtime.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTest>

#include <cmath>
#include <ostream>

using namespace velmora;
using namespace velmora::test;

namespace {

/// A text of lines, each line's words given by hand.
struct TextCase {
    const char *name;
    std::string bytes; ///< CR LF after every line
    std::uint64_t words;
    std::uint64_t lines; ///< lines at the width 60, the empty one after the last CR LF too
    std::int32_t speed;
    std::int32_t interval;
};

std::ostream &operator<<(std::ostream &os, const TextCase &c)
{
    return os << c.name;
}

/// n lines of line, each filled with "-" to 50 bytes (a run of dashes is no word), so
/// that at the width 60 every one is a line of its own.
std::string repeatline(const std::string &line, int n)
{
    std::string out;
    std::string filled = line + " ";
    filled.resize(std::max<std::size_t>(filled.size(), 50), '-');
    for (int i = 0; i < n; ++i)
        out += filled + "\r\n";
    return out;
}

class FiguresTest : public ::testing::TestWithParam<TextCase>
{
};

// The figures against a count by hand, and the time left against the manual clock: from
// the start, and again from part-way, the scrolling stops exactly when they said.
TEST_P(FiguresTest, WordsAMinuteAndTheTimeLeftHoldOnTheClock)
{
    const TextCase c = GetParam();
    Viewer v(QSize(320, 240));
    const QString path = v.writefile(QStringLiteral("text.txt"), c.bytes);
    auto &w = v.start({path});
    {
        std::lock_guard lock(w.lock());
        w.state().settings.speed = c.speed;
        w.state().settings.interval = c.interval;
    }
    EXPECT_EQ(w.state().textlines, c.lines);
    EXPECT_EQ(w.state().textwords, c.words);
    const std::int64_t period = 205 - c.speed;
    const TVELMORA1::Figures at0 = w.figures();
    const double expected = static_cast<double>(c.words) / static_cast<double>(c.lines) * 60000.0 /
                            (static_cast<double>(period) * c.interval);
    EXPECT_NEAR(static_cast<double>(at0.wpm), expected, 0.5);
    EXPECT_FALSE(at0.scrolling);

    v.key(vk::Space);
    EXPECT_TRUE(w.figures().scrolling);
    // Part-way through a line and a few lines on, the time left is what remains.
    const std::int64_t partway = period * (3 * c.interval + c.interval / 2);
    v.clock.advance(static_cast<std::uint64_t>(partway));
    const TVELMORA1::Figures later = w.figures();
    EXPECT_EQ(later.leftms, at0.leftms - partway);
    std::int64_t elapsed = partway;
    while (v.clock.running(w.scrolltimerid())) {
        v.clock.advance(static_cast<std::uint64_t>(period));
        elapsed += period;
        ASSERT_LE(elapsed, at0.leftms + period) << "still moving";
    }
    // The timer stopped at the tick due at elapsed: the last whole period ran it.
    EXPECT_EQ(elapsed, at0.leftms);
    EXPECT_EQ(w.state().percenttext, "100");
    const TVELMORA1::Figures end = w.figures();
    EXPECT_EQ(end.leftms, 0);
    EXPECT_EQ(end.left, "0:00");
    EXPECT_EQ(end.percent, 100);
    EXPECT_FALSE(end.scrolling);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, FiguresTest,
    ::testing::Values(
        // Five words in each line, at the default speed and a wide interval.
        TextCase{"FiveWordsALine", repeatline("one two three four five", 12), 60, 13, 145, 24},
        // Dashes and quotes alone are no words; a word with a digit or a mark in it is one.
        TextCase{"DashesAreNoWords", repeatline("so - it \" goes -- on 2nd, \"ok\"", 9), 54, 10,
                 195, 10},
        // Letters of Windows-1251 are letters; the slowest speed.
        TextCase{"CyrillicBytes", repeatline("\xcf\xf0\xe8\xe2\xe5\xf2 \xec\xe8\xf0", 7), 14, 8, 5,
                 10},
        // At the fastest speed, many short words to a line.
        TextCase{"ManyShortWords", repeatline("a b c d e f g h i j k l", 6), 72, 7, 200, 30}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ReadingTimeTest, HoursAndMinutesAreRoundedToTheNearestMinute)
{
    const std::pair<std::int64_t, const char *> cases[] = {{0, "0:00"},
                                                           {29'999, "0:00"},
                                                           {30'000, "0:01"},
                                                           {72 * 60'000, "1:12"},
                                                           {(123 * 60 + 5) * 60'000LL, "123:05"},
                                                           {-5, "0:00"}};
    for (const auto &[ms, text] : cases)
        EXPECT_EQ(hoursminutes(ms), text) << ms;
    // A text that does not move has no speed and no time left.
    EXPECT_EQ(wordsaminute(100, 10, 205, 24), 0);
    EXPECT_EQ(wordsaminute(0, 10, 145, 24), 0);
    EXPECT_EQ(millisecondsleft(ReadingPlace{10, 50, 700, 768, 24, 205}), 0);
}

// The sample text counted by hand has 746 words (every run between blanks holds a letter).
TEST(ReadingTimeTest, TheSamplesWordsAMinuteAreWithinTwoPercentOfAHandCount)
{
    Viewer v;
    auto &w = v.start({QStringLiteral(VELMORA_SOURCE_DIR "/res/sample.txt")});
    ASSERT_GT(w.state().textlines, 0u);
    for (const std::int32_t speed : {5, 100, 145, 200}) {
        {
            std::lock_guard lock(w.lock());
            w.state().settings.speed = speed;
        }
        const double linesaminute = 60000.0 / ((205.0 - speed) * w.state().settings.interval);
        const double byhand = 746.0 / static_cast<double>(w.state().textlines) * linesaminute;
        EXPECT_NEAR(static_cast<double>(w.figures().wpm), byhand, byhand * 0.02) << speed;
    }
}

/// A paused viewer on 640 x 480 with a text, its frames made on the manual clock.
struct Paused {
    Viewer v{QSize(640, 480)};
    TVELMORA1 &w;
    Paused() : w(v.start())
    {
        v.settext(200, 40);
        v.clock.advance(40);
    }
    QImage top() { return w.latestframe().image.copy(0, 0, 640, 40); }
};

TEST(SpeedNoteTest, AChangeOfSpeedShowsTheFiguresBesideTheIndicatorForTwoSeconds)
{
    Paused p;
    const QImage plain = p.top();
    const QImage lower = p.w.latestframe().image.copy(0, 40, 640, 440);
    p.v.key(vk::Add);
    const TVELMORA1::Figures f = p.w.figures();
    EXPECT_EQ(p.w.state().speednote, std::to_string(f.wpm) + " WPM  " + f.left + "  ");
    p.v.clock.advance(40);
    const QImage noted = p.top();
    EXPECT_NE(noted, plain);
    // The note stands left of the indicator, in the top rows only.
    EXPECT_EQ(p.w.latestframe().image.copy(0, 40, 640, 440), lower);
    EXPECT_EQ(noted.copy(600, 0, 40, 40), plain.copy(600, 0, 40, 40));
    p.v.clock.advance(1900);
    EXPECT_EQ(p.top(), noted);
    p.v.clock.advance(100);
    EXPECT_EQ(p.top(), plain);
    EXPECT_TRUE(p.w.state().speednote.empty());
    // Gone, nothing more is made while the text stands.
    const std::uint64_t number = p.w.latestframe().number;
    p.v.clock.advance(1000);
    EXPECT_EQ(p.w.latestframe().number, number);
}

TEST(SpeedNoteTest, TheMenusCommandsShowItAndABoundShowsNothing)
{
    Paused p;
    const QImage plain = p.top();
    p.w.item(QStringLiteral("DECREASE"))->trigger();
    EXPECT_FALSE(p.w.state().speednote.empty());
    p.v.clock.advance(2100);
    EXPECT_EQ(p.top(), plain);
    {
        std::lock_guard lock(p.w.lock());
        p.w.state().settings.speed = 200;
    }
    p.v.key(vk::Add);
    p.w.item(QStringLiteral("INCREASE"))->trigger();
    EXPECT_TRUE(p.w.state().speednote.empty());
    // A note that shows while the text moves stays where it is as the lines pass under it.
    p.v.key(vk::Space);
    p.v.key(vk::Subtract);
    p.v.clock.advance(20);
    const QImage moving = p.w.latestframe().image;
    p.v.clock.advance(60); // ten pixels up, within the same line
    const QImage on = p.w.latestframe().image;
    EXPECT_NE(on, moving);
    // The middle of the note's cells, left of the indicator, is the same.
    EXPECT_EQ(on.copy(480, 3, 100, 12), moving.copy(480, 3, 100, 12));
}

TEST(InformationTest, ThePanelShowsWordsAMinuteAndTheTimeLeft)
{
    Viewer v;
    const QString path = v.writefile(QStringLiteral("t.txt"), repeatline("a b c d", 300));
    auto &w = v.start({path});
    w.show();
    w.item(QStringLiteral("info1"))->trigger();
    const TVELMORA1::Figures f = w.figures();
    auto *label = w.findChild<QLabel *>(QStringLiteral("Label20"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(),
              QStringLiteral("WPM: %1  LEFT: %2").arg(f.wpm).arg(QString::fromStdString(f.left)));
    EXPECT_EQ(f.left, hoursminutes(f.leftms));
    EXPECT_GT(f.leftms, 60'000);
    // It stays clear of the exit button.
    const QWidget *exit = w.findChild<QWidget *>(QStringLiteral("btn16"));
    EXPECT_LT(label->geometry().right(), exit->geometry().left());
}

struct ClickerKey {
    const char *name;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    bool pauses;
};

std::ostream &operator<<(std::ostream &os, const ClickerKey &c)
{
    return os << c.name;
}

class ClickerKeyTest : public ::testing::TestWithParam<ClickerKey>
{
};

TEST_P(ClickerKeyTest, PausesAndResumesAsSpaceDoes)
{
    const ClickerKey c = GetParam();
    Viewer v;
    auto &w = v.start();
    v.settext(100, 50);
    w.show();
    w.activateWindow();
    w.setFocus();
    Viewer::processevents();
    QTest::keyClick(&w, c.key, c.mods);
    EXPECT_EQ(v.state().scrolling, c.pauses ? 1 : 0);
    EXPECT_EQ(v.clock.running(w.scrolltimerid()), c.pauses);
    QTest::keyClick(&w, c.key, c.mods);
    EXPECT_EQ(v.state().scrolling, 0);
    EXPECT_FALSE(v.clock.running(w.scrolltimerid()));
    EXPECT_EQ(v.state().curline, 50);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ClickerKeyTest,
    ::testing::Values(ClickerKey{"B", Qt::Key_B, Qt::NoModifier, true},
                      ClickerKey{"ShiftB", Qt::Key_B, Qt::ShiftModifier, true},
                      ClickerKey{"Period", Qt::Key_Period, Qt::NoModifier, true},
                      ClickerKey{"Escape", Qt::Key_Escape, Qt::NoModifier, true},
                      ClickerKey{"CtrlBIsNothing", Qt::Key_B, Qt::ControlModifier, false},
                      ClickerKey{"AIsNothing", Qt::Key_A, Qt::NoModifier, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ClickerKeyTest, PageKeysKeepTheirJumps)
{
    Viewer v;
    auto &w = v.start();
    v.settext(100, 50);
    v.key(vk::Next);
    EXPECT_EQ(v.state().curline, 50 + v.state().settings.numstrings);
    v.key(vk::Prior);
    EXPECT_EQ(v.state().curline, 50);
    EXPECT_EQ(v.state().scrolling, 0);
    (void)w;
}

} // namespace
