// keys_test.cpp - the window's keys, mouse buttons, popup menu and speed commands.
#include "testenv.h"

#include "keys.h"
#include "manualrefreshsource.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <qpa/qwindowsysteminterface.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <functional>
#include <ostream>
#include <set>
#include <sstream>
#include <vector>

using velmora::TPositionRecord;
using velmora::ViewerState;
using velmora::test::Viewer;
namespace vk = velmora::vk;

namespace {

bool checked(velmora::TVELMORA1 &w, const char *name)
{
    return w.item(QLatin1String(name))->isChecked();
}

// The menu is open without a nested loop, so a test hides it itself, and the events are then
// processed so that the closing has taken effect before the next step.
void closemenu(velmora::TVELMORA1 &w)
{
    w.popupmenu()->hide();
    Viewer::processevents();
}

/// A started viewer on 1024 x 768 (numstrings 32) with 100 lines "L0".."L99" and the empty
/// tail: count 133, the last line 132.
struct Reader {
    // Must stay declared before w: members are initialised in this order, and w is bound to what
    // v.start() returns.
    Viewer v;
    velmora::TVELMORA1 &w;
    // The text is put in after the start, with curline 32 by default. That equals numstrings, the
    // line Home goes to, so such a test begins at the top of the text.
    explicit Reader(std::int32_t curline = 32) : w(v.start()) { v.settext(100, curline); }
    ViewerState &st() { return v.state(); }
    bool scrolltimerruns() { return v.clock.running(w.scrolltimerid()); }
};

// The empty tail is 33 lines, one more than numstrings: 100 + 33 = 133 lines, numbered 0 to 132.
constexpr std::int32_t kLast = 132;
constexpr std::int32_t kCount = 133;
// INT_MIN rather than -1, because -1 is a value curline can really take: End in an empty list
// gives it.
constexpr std::int32_t kSame = INT_MIN; // curline unchanged

struct KeyCase {
    const char *name;
    int key;
    Qt::KeyboardModifiers mods;
    std::int32_t curline;
    std::int32_t after; // kSame: the key does nothing
};

// GoogleTest prints a parameter through this operator; without it a failing case would be shown as
// raw bytes instead of by its name.
std::ostream &operator<<(std::ostream &os, const KeyCase &c)
{
    return os << c.name;
}

class KeyTableTest : public ::testing::TestWithParam<KeyCase>
{
};

// Each case gets a Reader of its own and one key. The state is first given a search mark and a
// part-scrolled position, so that a command that ran can be told from one that did nothing even
// where curline ends where it began.
TEST_P(KeyTableTest, MovesCurlineRefillsAndClearsTheSearchMark)
{
    const KeyCase c = GetParam();
    Reader r(c.curline);
    {
        std::lock_guard guard(r.w.lock());
        r.st().foundflag = 1;
        // Any value but 768 serves here. A refill sets scrolly back to 768, which is how
        // PageDownAtTheLastRefills is seen to act although curline goes from 132 to 132.
        r.st().settings.scrolly = 700; // part-way up a line
    }
    r.v.key(c.key, c.mods);
    EXPECT_TRUE(r.v.messages.empty());
    EXPECT_EQ(r.st().scrolling, 0);
    // A key that does nothing must leave the mark and the scroll position too, not just curline; a
    // refill at the same line would show in scrolly.
    if (c.after == kSame) {
        EXPECT_EQ(r.st().curline, c.curline);
        EXPECT_EQ(r.st().foundflag, 1);
        EXPECT_EQ(r.st().settings.scrolly, 700);
        return;
    }
    EXPECT_EQ(r.st().curline, c.after);
    EXPECT_EQ(r.st().foundflag, 0);
    // The bottom row is looked up just for a line that exists in the list, from 0 to 132.
    if (c.after >= 0 && c.after < kCount) {
        // loadstrings refilled the window at the new line.
        EXPECT_EQ(r.st().settings.scrolly, 768);
        // Row 32 is the bottom one and shows curline itself. Page Down from 50 gives 82 and so
        // "L82"; from 101 it gives 132, a line of the empty tail, and so an empty string.
        const std::string bottom = c.after < 100 ? "L" + std::to_string(c.after) : "";
        EXPECT_EQ(r.st().lines[32], bottom);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyTableTest,
    ::testing::Values(
        KeyCase{"Down", vk::Down, {}, 50, 51}, KeyCase{"DownAtTheLast", vk::Down, {}, kLast, kSame},
        KeyCase{"Up", vk::Up, {}, 50, 49}, KeyCase{"UpAtNumstrings", vk::Up, {}, 32, kSame},
        KeyCase{"UpAboveTheTop", vk::Up, {}, 5, kSame}, KeyCase{"PageDown", vk::Next, {}, 50, 82},
        KeyCase{"PageDownNearTheEnd", vk::Next, {}, 101, kLast},
        KeyCase{"PageDownAtTheLastRefills", vk::Next, {}, kLast, kLast},
        KeyCase{"PageDownFromAStaleCount", vk::Next, {}, kCount, kLast},
        KeyCase{"PageUp", vk::Prior, {}, 100, 68},
        KeyCase{"PageUpBelowTwiceNumstrings", vk::Prior, {}, 63, 32},
        KeyCase{"PageUpAboveTheTop", vk::Prior, {}, 5, kSame},
        KeyCase{"Home", vk::Home, {}, 100, 32}, KeyCase{"HomeFromAboveTheTop", vk::Home, {}, 5, 32},
        KeyCase{"End", vk::End, {}, 40, kLast},
        KeyCase{"ShiftDownStillMoves", vk::Down, Qt::ShiftModifier, 50, 51},
        KeyCase{"F1WithoutBookmark", vk::F1, {}, 50, kSame},
        KeyCase{"CtrlF4IsNothing", 115, Qt::ControlModifier, 50, kSame},
        KeyCase{"MainKeyboardPlusIsNothing", 187, {}, 50, kSame}),
    [](const ::testing::TestParamInfo<KeyCase> &info) { return std::string(info.param.name); });

// End goes to count - 1 without asking whether there is a line, so an empty list gives -1. Home
// does not depend on the old curline or on the count and goes to 32, which makes it the way back.
TEST(KeysTest, EndWithAnEmptyListShowsNothingAndHomeComesBack)
{
    Viewer v;
    auto &w = v.start();
    {
        std::lock_guard guard(w.lock());
        v.state().textlist.clear();
    }
    v.key(vk::End);
    EXPECT_EQ(v.state().curline, -1);
    v.key(vk::Home);
    EXPECT_EQ(v.state().curline, 32);
    EXPECT_TRUE(v.messages.empty());
}

// ---- Bookmarks by key ----

TEST(KeysBookmarkTest, CtrlF1SetsAndJumpsThenClearsWithoutAJump)
{
    Reader r(60);
    {
        std::lock_guard guard(r.w.lock());
        r.st().settings.scrolly = 700;
        r.st().foundflag = 1;
    }
    r.v.key(vk::F1, Qt::ControlModifier);
    EXPECT_EQ(r.st().settings.bookmark1, 60);
    EXPECT_TRUE(checked(r.w, "Bookmark11"));
    EXPECT_TRUE(checked(r.w, "Bookmark12"));
    EXPECT_EQ(r.st().curline, 60);
    EXPECT_EQ(r.st().settings.scrolly, 768); // refilled at the same line
    EXPECT_EQ(r.st().foundflag, 1);          // a jump keeps the search mark

    // Moves to 61, away from the bookmark at 60, so that a jump made while clearing would show in
    // curline. Down also refills, so scrolly has to be set to 700 once more.
    r.v.key(vk::Down);
    {
        std::lock_guard guard(r.w.lock());
        r.st().settings.scrolly = 700;
    }
    r.v.key(vk::F1, Qt::ControlModifier);
    // 0 stands for no bookmark, and both menu items lose their check marks together with it.
    EXPECT_EQ(r.st().settings.bookmark1, 0);
    EXPECT_FALSE(checked(r.w, "Bookmark11"));
    EXPECT_FALSE(checked(r.w, "Bookmark12"));
    EXPECT_EQ(r.st().curline, 61);
    EXPECT_EQ(r.st().settings.scrolly, 700); // no jump
}

TEST(KeysBookmarkTest, F1JumpsWhateverTheOtherModifiersAndCtrlShiftToggles)
{
    // Bookmark 2 is used first and bookmark 3 afterwards, so the last check can show that setting
    // one leaves the other at its line.
    Reader r(60);
    r.v.key(vk::F2, Qt::ControlModifier); // bookmark 2 at 60
    for (Qt::KeyboardModifiers mods :
         {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ShiftModifier),
          Qt::KeyboardModifiers(Qt::AltModifier)}) {
        // End takes curline to 132 before each jump; without it the second and third rounds would
        // already stand at 60 and prove nothing.
        r.v.key(vk::End);
        r.v.key(vk::F2, mods);
        EXPECT_EQ(r.st().curline, 60);
    }
    r.v.key(vk::End);
    // Shift does not turn Ctrl+F3 into a plain jump: with Ctrl held the key sets or clears the
    // bookmark, whatever else is held.
    r.v.key(vk::F3, Qt::ControlModifier | Qt::ShiftModifier); // set at the last line, jump
    EXPECT_EQ(r.st().settings.bookmark3, kLast);
    EXPECT_TRUE(checked(r.w, "Bookmark31"));
    EXPECT_TRUE(checked(r.w, "Bookmark32"));
    EXPECT_EQ(r.st().curline, kLast);
    EXPECT_EQ(r.st().settings.bookmark2, 60);
}

TEST(KeysBookmarkTest, JumpToAStaleBookmarkLeavesTheWindow)
{
    Reader r(60);
    r.v.key(vk::F1, Qt::ControlModifier);
    // 20 lines and the 33 of the tail make a count of 53, so the last line is 52 and the bookmark
    // at 60 is past it. Changing the text does not clear the bookmark.
    r.v.settext(20, 32); // a shorter text: bookmark 1 lies beyond its end
    r.v.key(vk::F1);
    // The jump takes the bookmark's line as it is, without bringing it back into the list.
    EXPECT_EQ(r.st().curline, 60);
    EXPECT_EQ(r.st().lines[32], "");
    EXPECT_TRUE(r.v.messages.empty());
    // At curline equal to the count Page Down still goes to the last line, as
    // PageDownFromAStaleCount shows; past the count, here 60 against 53, it does not act. End
    // works from the count alone and so gets back to 52.
    r.v.key(vk::Next); // curline > count: Page Down does nothing
    EXPECT_EQ(r.st().curline, 60);
    r.v.key(vk::End);
    EXPECT_EQ(r.st().curline, 52);
}

// ---- Paused, Moving, Held ----

TEST(KeysScrollTest, SpacePausesAndResumesWithTheCursorHiddenOnResume)
{
    // The three states are told apart by two things: scrolling is 0 when paused and 1 when moving
    // or held, and the scroll timer runs just while moving.
    Reader r;
    EXPECT_NE(r.w.cursor().shape(), Qt::BlankCursor);
    r.v.key(vk::Space); // Paused -> Moving
    EXPECT_EQ(r.st().scrolling, 1);
    ASSERT_TRUE(r.scrolltimerruns());
    // The periods checked in these tests fit 205 - speed in milliseconds: 60 at speed 145, 6 at
    // 199 and 5 at 200.
    EXPECT_EQ(r.v.clock.period(r.w.scrolltimerid()), 60u);
    EXPECT_EQ(r.w.cursor().shape(), Qt::BlankCursor);
    // 120 ms hold two ticks of 60 ms, and each tick moves the text up one pixel: 768 - 2 = 766.
    r.v.clock.advance(120);
    EXPECT_EQ(r.st().settings.scrolly, 766);

    // The arrow is put back by hand so that the next check can tell whether pausing by Space
    // touches the cursor. It does not, while a left press hides the cursor on pausing too.
    r.w.setCursor(Qt::ArrowCursor);
    r.v.key(vk::Space); // Moving -> Paused, the cursor untouched
    EXPECT_EQ(r.st().scrolling, 0);
    EXPECT_FALSE(r.scrolltimerruns());
    EXPECT_EQ(r.w.cursor().shape(), Qt::ArrowCursor);
    // Ten periods' worth of time; a timer left running would have taken scrolly down to 756.
    r.v.clock.advance(600);
    EXPECT_EQ(r.st().settings.scrolly, 766);
}

TEST(KeysScrollTest, ApplicationsKeyWhileMovingHoldsAndTwoSpacesResume)
{
    Reader r;
    auto *panel5 = r.w.findChild<QWidget *>("Panel5");
    // The key has no pointer position to go by, so the menu opens where Panel5 stands. Moving the
    // panel to a known place makes that visible.
    panel5->move(100, 200);
    r.v.key(vk::Space);
    ASSERT_TRUE(r.scrolltimerruns());

    r.v.key(vk::Apps); // Moving -> Held
    QMenu *menu = r.w.popupmenu();
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(menu->pos(), QPoint(100, 200));
    EXPECT_EQ(r.w.item("INCREASE")->text(), QStringLiteral("INCREASE    145"));
    EXPECT_EQ(r.w.item("DECREASE")->text(), QStringLiteral("DECREASE  "));
    EXPECT_EQ(r.w.cursor().shape(), Qt::ArrowCursor);
    // Held keeps scrolling at 1 with no timer running. That is why the first Space after the menu
    // only pauses: it turns 1 into 0, and the second one starts the timer again.
    EXPECT_EQ(r.st().scrolling, 1);
    EXPECT_FALSE(r.scrolltimerruns());
    closemenu(r.w);

    const std::int32_t y = r.st().settings.scrolly;
    r.v.clock.advance(600);
    EXPECT_EQ(r.st().settings.scrolly, y);
    r.v.key(vk::Space); // Held -> Paused, nothing visible
    EXPECT_EQ(r.st().scrolling, 0);
    EXPECT_FALSE(r.scrolltimerruns());
    r.v.key(vk::Space); // Paused -> Moving
    EXPECT_EQ(r.st().scrolling, 1);
    EXPECT_TRUE(r.scrolltimerruns());
}

TEST(KeysScrollTest, SpeedKeysStepWithinTheirBoundsAndKeepPausedOrMoving)
{
    Reader r;
    r.v.key(vk::Add); // paused: the speed changes, nothing starts
    EXPECT_EQ(r.st().settings.speed, 146);
    EXPECT_FALSE(r.scrolltimerruns());
    // Two steps down from 146 give 144, one below the starting speed, so the steps are seen to
    // work in both directions.
    r.v.key(vk::Subtract);
    r.v.key(vk::Subtract);
    EXPECT_EQ(r.st().settings.speed, 144);
    EXPECT_FALSE(r.scrolltimerruns());

    r.v.key(vk::Space);
    r.v.key(vk::Add);
    ASSERT_TRUE(r.scrolltimerruns());
    EXPECT_EQ(r.v.clock.period(r.w.scrolltimerid()), 60u);
    // The two are the scroll timer and the paint timer. A change of speed while moving has to stop
    // the old scroll timer before it starts one with the new period; otherwise the count would be
    // 3 and the text would move on both.
    EXPECT_EQ(r.v.clock.count(), 2u); // replaced, never doubled

    {
        std::lock_guard guard(r.w.lock());
        r.st().settings.speed = 200;
    }
    // Held is the state where the keys differ at the bound: Add at 200 returns before it touches
    // the timer, while Subtract changes the speed and starts the timer, and with it the scrolling.
    r.v.key(vk::Apps); // Held
    closemenu(r.w);
    r.v.key(vk::Add); // at the bound: nothing at all, the text stays held
    EXPECT_EQ(r.st().settings.speed, 200);
    EXPECT_FALSE(r.scrolltimerruns());
    r.v.key(vk::Subtract); // Held -> Moving at the new speed
    EXPECT_EQ(r.st().settings.speed, 199);
    EXPECT_TRUE(r.scrolltimerruns());
    EXPECT_EQ(r.v.clock.period(r.w.scrolltimerid()), 6u);

    {
        std::lock_guard guard(r.w.lock());
        r.st().settings.speed = 5;
    }
    // scrolling is 1 here, so Space pauses; Subtract is then tried at the lower bound of 5 and
    // must not go below it.
    r.v.key(vk::Space); // Paused
    r.v.key(vk::Subtract);
    EXPECT_EQ(r.st().settings.speed, 5);
}

// Unlike the speed keys, the menu commands start the timer again even when the speed is at its
// bound. Opening the menu has held the text, so a command that did nothing at 200 would leave it
// standing.
TEST(KeysScrollTest, MenuSpeedCommandsAlwaysRestoreTheScrolling)
{
    Reader r;
    r.v.key(vk::Space);
    {
        std::lock_guard guard(r.w.lock());
        r.st().settings.speed = 200;
    }
    r.v.key(vk::Apps); // Held
    closemenu(r.w);
    EXPECT_EQ(r.w.item("INCREASE")->text(), QStringLiteral("INCREASE    200"));
    r.w.item("INCREASE")->trigger(); // at 200: speed stays, the text moves again
    EXPECT_EQ(r.st().settings.speed, 200);
    EXPECT_TRUE(r.scrolltimerruns());
    EXPECT_EQ(r.v.clock.period(r.w.scrolltimerid()), 5u);
    r.w.popupmenu()->popup(QPoint(0, 0));
    EXPECT_EQ(r.w.item("INCREASE")->text(), QStringLiteral("INCREASE    200"));
    closemenu(r.w);

    r.v.key(vk::Space); // Held -> Paused
    r.w.item("DECREASE")->trigger();
    EXPECT_EQ(r.st().settings.speed, 199);
    EXPECT_FALSE(r.scrolltimerruns()); // a paused text stays paused

    {
        std::lock_guard guard(r.w.lock());
        r.st().settings.speed = 5;
    }
    // Called directly rather than through the menu item; the lower bound holds on this way too.
    r.w.DECREASEClick();
    EXPECT_EQ(r.st().settings.speed, 5);
}

// The handler is called directly with a button and a point, so neither focus nor the widget under
// the pointer plays a part here; the tests with real events cover those.
TEST(KeysMouseTest, LeftTogglesRightPausesWithTheMenuMiddleDoesNothing)
{
    Reader r;
    r.w.velmora1MouseDown(Qt::LeftButton, {}, 10, 10); // Paused -> Moving
    EXPECT_EQ(r.st().scrolling, 1);
    EXPECT_TRUE(r.scrolltimerruns());
    EXPECT_EQ(r.w.cursor().shape(), Qt::BlankCursor);
    // Without this the blank cursor left by the first press would make the check after the second
    // press pass by itself.
    r.w.setCursor(Qt::ArrowCursor);
    r.w.velmora1MouseDown(Qt::LeftButton, {}, 10, 10); // Moving -> Paused, cursor hidden
    EXPECT_EQ(r.st().scrolling, 0);
    EXPECT_FALSE(r.scrolltimerruns());
    EXPECT_EQ(r.w.cursor().shape(), Qt::BlankCursor);

    r.w.velmora1MouseDown(Qt::MiddleButton, {}, 10, 10);
    EXPECT_EQ(r.st().scrolling, 0);
    EXPECT_FALSE(r.w.popupmenu()->isVisible());

    r.v.key(vk::Space);
    // The right button pauses where the Applications key holds: scrolling becomes 0, so a single
    // Space is enough to go on. The menu opens at the point of the press.
    r.w.velmora1MouseDown(Qt::RightButton, {}, 300, 400); // Moving -> Paused, menu
    EXPECT_EQ(r.st().scrolling, 0);
    EXPECT_FALSE(r.scrolltimerruns());
    EXPECT_TRUE(r.w.popupmenu()->isVisible());
    EXPECT_EQ(r.w.popupmenu()->pos(), QPoint(300, 400));
    EXPECT_EQ(r.w.cursor().shape(), Qt::ArrowCursor);
    closemenu(r.w);
    r.v.key(vk::Space); // one Space resumes
    EXPECT_TRUE(r.scrolltimerruns());

    // The scroll reaching the end holds; a left press then pauses, the next resumes.
    r.v.key(vk::End);
    // A line is 768 / 32 = 24 pixels high, and a tick of 60 ms moves one pixel, so 24 ticks scroll
    // the last line through. The timer then stops while scrolling stays 1, the same held state the
    // Applications key leaves.
    r.v.clock.advance(60 * 24);
    EXPECT_EQ(r.st().scrolling, 1);
    EXPECT_FALSE(r.scrolltimerruns());
    r.w.velmora1MouseDown(Qt::LeftButton, {}, 10, 10);
    EXPECT_EQ(r.st().scrolling, 0);
    r.w.velmora1MouseDown(Qt::LeftButton, {}, 10, 10);
    EXPECT_EQ(r.st().scrolling, 1);
}

// ---- Quick save and quit ----

std::string positionbytes(std::int32_t line, const std::string &path)
{
    // The braces zero the whole record, so the bytes after a short path compare equal to those in
    // the file.
    TPositionRecord pos{};
    pos.line = line;
    pos.textname.assign(path);
    // The expected file is the record's own memory image. Comparing bytes rather than fields also
    // catches a change of layout, which would make existing position files unreadable.
    std::string bytes(sizeof pos, '\0');
    std::memcpy(bytes.data(), &pos, sizeof pos);
    return bytes;
}

TEST(KeysQuickSaveTest, F5OverwritesAnExistingPositionFileAndWaits)
{
    Viewer v;
    const QString text = v.writetext("book.txt", 300);
    // 260 zero bytes, the size of one record, followed by 40 bytes of Z. The Zs show whether
    // saving overwrites the record in place or cuts the file off behind it.
    std::string old(300, 'Z');
    std::memset(old.data(), 0, 260);
    v.writefile("velmora.sav", old);
    auto &w = v.start({text});
    v.key(vk::Next);
    v.key(vk::Down);
    ASSERT_EQ(v.state().curline, 65);

    v.key(vk::F5);
    EXPECT_TRUE(v.messages.empty()) << v.messages.front().toStdString();
    // The waits asked for are noted in sleeps, in milliseconds; one entry of 1000 means F5 waited
    // once, for a second.
    EXPECT_EQ(v.sleeps, std::vector<int>{1000});
    const std::string saved = v.readfile("velmora.sav");
    ASSERT_EQ(saved.size(), 300u);
    const std::string path = QFile::encodeName(text).toStdString() + " ";
    // The line, then the path with its trailing blank; the bytes after 260 stay.
    EXPECT_EQ(saved.substr(0, 4), std::string("\x41\0\0\0", 4));
    // The path is stored with its length in the byte before it, at offset 4, after the four bytes
    // of the line; the trailing blank counts towards that length.
    EXPECT_EQ(static_cast<unsigned char>(saved[4]), path.size());
    EXPECT_EQ(saved.substr(5, path.size()), path);
    EXPECT_EQ(saved.substr(260), std::string(40, 'Z'));
    // F5 just saves: the window keeps painting, while F12 and F8 end with no timer left.
    EXPECT_TRUE(v.clock.running(w.painttimerid()));
}

TEST(KeysQuickSaveTest, F5ReplacesA260ByteFileExactly)
{
    Viewer v;
    // The file must exist beforehand, since saving opens it but does not create it.
    v.writefile("velmora.sav", std::string(260, '\0'));
    v.start();
    v.key(vk::End);
    v.key(vk::F5);
    // With no text open the path is empty and gets no trailing blank. The whole file is compared,
    // so a byte too many or too few fails as well.
    EXPECT_EQ(v.readfile("velmora.sav"), positionbytes(33, ""));
    EXPECT_EQ(v.sleeps, std::vector<int>{1000});
}

// The open fails before anything else happens, and the rest of the command is dropped: no file
// appears, there is no wait, and F12 does not close the window, so the reader does not lose the
// place unnoticed.
TEST(KeysQuickSaveTest, F5AndF12WithoutAPositionFileShowTheErrorAndDoNothingElse)
{
    for (int key : {vk::F5, vk::F12}) {
        SCOPED_TRACE(key);
        // A new viewer for each key, so the message counted for F12 cannot be the one F5 left.
        Viewer v;
        auto &w = v.start();
        w.show();
        v.key(key);
        ASSERT_EQ(v.messages.size(), 1u);
        EXPECT_EQ(v.messages[0], QStringLiteral("Cannot open file ") + v.path("velmora.sav"));
        EXPECT_FALSE(QFile::exists(v.path("velmora.sav")));
        EXPECT_TRUE(v.sleeps.empty());
        EXPECT_TRUE(w.isVisible());
        EXPECT_TRUE(v.clock.running(w.painttimerid()));
    }
}

TEST(KeysQuickSaveTest, F12SavesWaitsAndCloses)
{
    Viewer v;
    v.writefile("velmora.sav", std::string(260, '\0'));
    auto &w = v.start();
    w.show();
    // Down gives the saved line a value of 1, so the record written by F12 differs from the zeros
    // put there before.
    v.key(vk::Down); // from the line 0 that velmora.sav brought
    v.key(vk::F12);
    EXPECT_TRUE(v.messages.empty());
    EXPECT_EQ(v.readfile("velmora.sav"), positionbytes(1, ""));
    EXPECT_EQ(v.sleeps, std::vector<int>{1000});
    EXPECT_FALSE(w.isVisible());
    // Closing removes both the paint timer and the scroll timer.
    EXPECT_EQ(v.clock.count(), 0u);
}

TEST(KeysQuickSaveTest, F8WaitsAndClosesWithoutWriting)
{
    Viewer v;
    v.writefile("velmora.sav", std::string(260, '\0'));
    auto &w = v.start();
    w.show();
    // Scrolling is started and curline moved first, so that there is something F8 could have saved
    // and a running timer it has to stop.
    v.key(vk::Space);
    v.key(vk::End);
    v.key(vk::F8);
    EXPECT_EQ(v.sleeps, std::vector<int>{1000});
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(v.clock.count(), 0u);
    EXPECT_EQ(v.readfile("velmora.sav"), std::string(260, '\0'));
    EXPECT_FALSE(QFile::exists(v.path("velmora.cfg")));
}

TEST(KeysQuickSaveTest, TheWaitOfF5LetsTheFramesGoOnAndTakesItsKeysAfterItInOrder)
{
    // Scrolling at speed 200 on a display of 60 Hz; F5 waits its second on the program's own
    // wait. Meanwhile every refresh gets its frame, and Space, Home and Page Down come in
    // through the window system's queue: none acts before the second has passed, then all
    // three in their order (Page Down after Home: two pages from the top, paused).
    QTemporaryDir logdir;
    const std::string logpath = QFile::encodeName(logdir.filePath("frames.log")).toStdString();
    // Merely observes the source: the unique_ptr returned below hands ownership over, so this
    // pointer may be used only until the window is closed. It is set when the viewer asks for a
    // source, hence the check for null after the start.
    velmora::ManualRefreshSource *source = nullptr;
    Viewer v;
    v.setrefreshsource([&](QWidget *) {
        auto made = std::make_unique<velmora::ManualRefreshSource>();
        source = made.get();
        return made;
    });
    v.setframelog(logpath);
    // F5 must really run an event loop while it waits; the posted steps below depend on that loop
    // to be called.
    v.userealwaits();
    v.writefile("velmora.sav", std::string(260, '\0'));
    auto &w = v.start({v.writetext("book.txt", 400)});
    w.show();
    w.activateWindow();
    w.setFocus();
    Viewer::processevents();
    ASSERT_NE(source, nullptr);
    const std::int32_t numstrings = v.state().settings.numstrings;

    std::uint64_t msc = 0;
    // Microseconds per refresh: 1,000,000 / 60, rounded.
    const std::int64_t period = 16'667;
    // One refresh; never takes the input that waits (the wait's own loop takes the rest).
    auto refresh = [&] {
        // Refresh n falls at n * 16,667 us, and the clock is set to 500 us after it, so the first
        // one is reported at 17,167. Each advance is worked out from that absolute time, so no
        // rounding error builds up over the test.
        ++msc;
        const std::int64_t ust = static_cast<std::int64_t>(msc) * period;
        v.clock.advanceus(static_cast<std::uint64_t>(ust + 500 - v.clock.nowus()));
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        source->refresh(ust, msc);
    };
    {
        std::lock_guard lock(w.lock());
        v.state().settings.speed = 200;
    }
    // Thirty refreshes of ordinary scrolling before F5, so that the wait begins with frames
    // already under way.
    v.key(vk::Space);
    for (int i = 0; i < 30; ++i)
        refresh();

    const std::uint64_t before = msc;
    bool waiting = true;
    int pressed = 0;
    std::vector<std::int32_t> scrolling; // during the wait, after the keys came
    // One step makes one refresh and then queues itself again with a zero timer, so it keeps
    // running inside the loop of the wait. It captures the locals by reference, and the waiting
    // flag keeps a step still queued after F5 from adding refreshes that do not belong to the
    // wait.
    std::function<void()> step = [&] {
        if (!waiting)
            return;
        refresh();
        // A third of the way into the wait. Asynchronous delivery leaves the events in the window
        // system's queue; a synchronous one would hand them to the window at once and bypass what
        // is tested.
        if (msc == before + 20) {
            for (Qt::Key key : {Qt::Key_Space, Qt::Key_Home, Qt::Key_PageDown}) {
                QWindowSystemInterface::handleKeyEvent<
                    QWindowSystemInterface::AsynchronousDelivery>(
                    w.windowHandle(), QEvent::KeyPress, key, Qt::NoModifier);
                QWindowSystemInterface::handleKeyEvent<
                    QWindowSystemInterface::AsynchronousDelivery>(
                    w.windowHandle(), QEvent::KeyRelease, key, Qt::NoModifier);
                ++pressed;
            }
        } else if (msc > before + 20) {
            // Sampled from the refresh after the keys came. Space is the first of them, and had it
            // been taken, scrolling would have gone from 1 to 0.
            std::lock_guard lock(w.lock());
            scrolling.push_back(v.state().scrolling);
        }
        QTimer::singleShot(0, step);
    };
    // Queued before F5 is pressed, because the call for F5 returns only when the wait is over.
    QTimer::singleShot(0, step);
    v.key(vk::F5);
    waiting = false;
    // Read before any further events are processed, so the range from before to after covers just
    // the wait.
    const std::uint64_t after = msc;
    EXPECT_TRUE(v.messages.empty());
    EXPECT_EQ(v.sleeps, std::vector<int>{1000});
    EXPECT_EQ(pressed, 3);
    // A second holds 1,000,000 / 16,667, or about 60, refreshes; up to two more are allowed for
    // the edges of the wait.
    EXPECT_GE(after - before, 60u) << "the wait spans a second of refreshes";
    EXPECT_LE(after - before, 62u);
    ASSERT_FALSE(scrolling.empty());
    EXPECT_EQ(std::count(scrolling.begin(), scrolling.end(), 1),
              static_cast<std::ptrdiff_t>(scrolling.size()))
        << "no key is taken during the wait";

    // Now the queued keys act: Space pauses, Home goes to numstrings, and Page Down adds
    // numstrings again. Page Down taken before Home would have ended at numstrings, so the doubled
    // value proves the order.
    Viewer::processevents();
    EXPECT_EQ(v.state().scrolling, 0);
    EXPECT_EQ(v.state().curline, 2 * numstrings);
    w.close(); // the log's thread writes what it holds
    v.closewindow();

    QFile log(QString::fromStdString(logpath));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    std::set<std::uint64_t> logged;
    std::istringstream in(log.readAll().toStdString());
    // "UST MSC PIXELS SHOWN" a line.
    std::int64_t ust = 0;
    std::uint64_t m = 0;
    // Just the second field, the refresh number, is kept. A line that does not begin with two
    // numbers is left out.
    for (std::string line; std::getline(in, line);)
        if (std::istringstream fields(line); fields >> ust >> m)
            logged.insert(m);
    // Starts one after before, the last refresh ahead of F5, and includes after, so a single frame
    // missing during the wait is reported with its place in it.
    for (std::uint64_t r = before + 1; r <= after; ++r)
        EXPECT_EQ(logged.count(r), 1u) << "a frame at refresh " << r - before << " of the wait";
}

// ---- Real keys and presses, and the focus ----

struct Shown {
    // Declared ahead of w for the same reason as in Reader: the reference is bound to what
    // v.start() returns.
    Viewer v;
    velmora::TVELMORA1 &w;
    Shown() : w(v.start())
    {
        v.settext(100, 50);
        w.show();
        // Real events depend on activation and focus, which plain calls to the commands do not
        // need. The events are processed last so that both have taken effect when a test begins.
        w.activateWindow();
        w.setFocus();
        Viewer::processevents();
    }
};

TEST(KeysEventTest, RealKeysReachTheCommands)
{
    Shown s;
    QTest::keyClick(&s.w, Qt::Key_Down);
    EXPECT_EQ(s.v.state().curline, 51);
    // 51 - 32 would be 19, above the first full window, so Page Up stops at 32.
    QTest::keyClick(&s.w, Qt::Key_PageUp);
    EXPECT_EQ(s.v.state().curline, 32);
    QTest::keyClick(&s.w, Qt::Key_End);
    EXPECT_EQ(s.v.state().curline, kLast);
    QTest::keyClick(&s.w, Qt::Key_Home);
    EXPECT_EQ(s.v.state().curline, 32);
    QTest::keyClick(&s.w, Qt::Key_F1, Qt::ControlModifier);
    EXPECT_TRUE(checked(s.w, "Bookmark11"));

    QTest::keyClick(&s.w, Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_EQ(s.v.state().settings.speed, 146);
    QTest::keyClick(&s.w, Qt::Key_Plus); // the main keyboard's plus
    QTest::keyClick(&s.w, Qt::Key_Minus);
    EXPECT_EQ(s.v.state().settings.speed, 146);
    QTest::keyClick(&s.w, Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_EQ(s.v.state().settings.speed, 145);

    QTest::keyClick(&s.w, Qt::Key_Space);
    EXPECT_EQ(s.v.state().scrolling, 1);
    QTest::keyClick(&s.w, Qt::Key_Menu);
    EXPECT_TRUE(s.w.popupmenu()->isVisible());
    closemenu(s.w);
    // The Menu key came while the text was moving, so it is held rather than paused, and scrolling
    // is still 1.
    EXPECT_EQ(s.v.state().scrolling, 1);
    EXPECT_TRUE(s.v.messages.empty());
}

TEST(KeysEventTest, KeypadPlusAndMinusByKeysymOrFlagMainKeyboardsDoNothing)
{
    // The events as the platforms deliver them: xcb with the keypad flag and the keysym,
    // Wayland with the keysym alone; the main keyboard's keys with their own keysyms.
    struct Case {
        const char *name;
        int key;
        Qt::KeyboardModifiers mods;
        quint32 keysym;
        const char *text;
        // The expected change of speed: 1, -1, or 0 for a key that must be left alone.
        int step;
    };
    const Case cases[] = {
        {"wayland KP_Add", Qt::Key_Plus, Qt::NoModifier, 0xFFAB, "+", 1},
        {"wayland KP_Subtract", Qt::Key_Minus, Qt::NoModifier, 0xFFAD, "-", -1},
        {"xcb KP_Add", Qt::Key_Plus, Qt::KeypadModifier, 0xFFAB, "+", 1},
        {"xcb KP_Subtract", Qt::Key_Minus, Qt::KeypadModifier, 0xFFAD, "-", -1},
        {"xcb KP_Add with Shift", Qt::Key_Plus, Qt::KeypadModifier | Qt::ShiftModifier, 0xFFAB, "+",
         1},
        {"main plus", Qt::Key_Plus, Qt::ShiftModifier, 0x2B, "+", 0},
        {"main minus", Qt::Key_Minus, Qt::NoModifier, 0x2D, "-", 0},
        {"main equal", Qt::Key_Equal, Qt::NoModifier, 0x3D, "=", 0},
    };
    Shown s;
    for (const Case &c : cases) {
        // Read anew for each case, because the steps of the earlier cases add up.
        const std::int32_t before = s.v.state().settings.speed;
        // Built by hand because QTest::keyClick has no parameter for the native key. The keysym
        // goes in as the native virtual key, which is where a Wayland keypad key differs from the
        // main keyboard's when the keypad flag is missing.
        QKeyEvent press(QEvent::KeyPress, c.key, c.mods, 0, c.keysym, 0, QLatin1String(c.text));
        QApplication::sendEvent(&s.w, &press);
        QKeyEvent release(QEvent::KeyRelease, c.key, c.mods, 0, c.keysym, 0, QLatin1String(c.text));
        QApplication::sendEvent(&s.w, &release);
        EXPECT_EQ(s.v.state().settings.speed, before + c.step) << c.name;
        // A key the window has no command for must stay unaccepted, so that Qt can pass it on.
        EXPECT_EQ(press.isAccepted(), c.step != 0) << c.name;
    }
    EXPECT_TRUE(s.v.messages.empty());
}

TEST(KeysEventTest, KeysDoNotActWhileTheFindEditHasTheFocus)
{
    Shown s;
    auto *box3 = s.w.findChild<QWidget *>("box3");
    auto *edit = s.w.findChild<QLineEdit *>("Edit1");
    box3->show();
    edit->setFocus();
    Viewer::processevents();
    ASSERT_EQ(s.w.focusWidget(), edit);

    for (Qt::Key key : {Qt::Key_Down, Qt::Key_PageDown, Qt::Key_End, Qt::Key_Space, Qt::Key_F8}) {
        // Each key is sent twice, to the edit and then straight to the window, so the window
        // itself has to notice that the edit holds the focus. Were the keys let through, End would
        // move curline, Space would start the scrolling and F8 would close the window.
        QTest::keyClick(edit, key);
        QTest::keyClick(&s.w, key);
    }
    QTest::keyClick(&s.w, Qt::Key_Menu);
    EXPECT_EQ(s.v.state().curline, 50);
    EXPECT_EQ(s.v.state().scrolling, 0);
    EXPECT_FALSE(s.w.popupmenu()->isVisible());
    EXPECT_TRUE(s.v.sleeps.empty());
    EXPECT_TRUE(s.w.isVisible());

    // Hiding the box and giving the window the focus again is enough for the keys to act, which
    // shows that they were held back by the focus and not switched off for good.
    box3->hide();
    s.w.setFocus();
    QTest::keyClick(&s.w, Qt::Key_Down);
    EXPECT_EQ(s.v.state().curline, 51);
}

TEST(KeysEventTest, PressesOnThePanelsAreNotTheWindows)
{
    Shown s;
    auto *panel4 = s.w.findChild<QWidget *>("Panel4");
    panel4->show();
    // Sent to the window itself at a point the panel covers, so the window must check the place of
    // the press. The next click goes to the panel, which must not let it travel up to its parent
    // as Qt does with a mouse event nobody accepts.
    QTest::mouseClick(&s.w, Qt::LeftButton, {}, panel4->geometry().center());
    QTest::mouseClick(panel4, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(s.v.state().scrolling, 0);
    const QPoint free(1000, 740);
    ASSERT_FALSE(panel4->geometry().contains(free));
    QTest::mouseClick(&s.w, Qt::LeftButton, {}, free);
    EXPECT_EQ(s.v.state().scrolling, 1);
    EXPECT_EQ(s.w.cursor().shape(), Qt::BlankCursor);
    QTest::mouseClick(&s.w, Qt::RightButton, {}, free);
    EXPECT_EQ(s.v.state().scrolling, 0);
    EXPECT_TRUE(s.w.popupmenu()->isVisible());
    closemenu(s.w);
}

TEST(KeysEventTest, TheCursorIsHiddenOverTheTextOnlyNeverOverAPanel)
{
    // Space and a left press hide the pointer over the text; over every panel it stays the
    // arrow, and so over their controls (an edit field keeps its own text cursor).
    Shown s;
    // Opens the panels before the cursor is hidden. A Qt widget without a cursor of its own takes
    // its parent's, so a panel that sets none would turn blank along with the window.
    for (const char *item : {"FONT1", "format1", "FIND1", "open2", "info1", "HELP1", "ABOUT1"})
        s.w.item(QLatin1String(item))->trigger();
    // Round 0 hides the cursor by Space, round 1 by a left press.
    for (int hide : {0, 1}) {
        if (hide == 0)
            s.v.key(vk::Space);
        else
            QTest::mouseClick(&s.w, Qt::LeftButton, {}, QPoint(1000, 740));
        ASSERT_EQ(s.w.cursor().shape(), Qt::BlankCursor) << "hidden by " << hide;
        for (const char *name :
             {"Panel5", "Panel1", "Panel2", "box3", "Panel3", "Panel4", "Panel6", "Panel7"}) {
            auto *panel = s.w.findChild<QWidget *>(QLatin1String(name));
            EXPECT_EQ(panel->cursor().shape(), Qt::ArrowCursor) << name;
            for (QWidget *control : panel->findChildren<QWidget *>())
                EXPECT_NE(control->cursor().shape(), Qt::BlankCursor)
                    << control->objectName().toStdString() << " in " << name;
        }
        // Brings back the starting point for the next round: the arrow is showing, and Space, as
        // the text is moving, pauses it.
        s.w.setCursor(Qt::ArrowCursor);
        s.v.key(vk::Space);
    }
}

TEST(KeysEventTest, APressOnTheTextLeavesTheFocusWithTheShownPanelsControl)
{
    // The press still acts (left toggles the scrolling, right opens the menu); the keys
    // after it go on to the panel's control, none to the window.
    struct Case {
        const char *item;
        const char *control; // has the focus once the panel shows
        const char *panel;
        QPoint surface; // a point of the panel on none of its controls
    };
    const Case cases[] = {{"FIND1", "Edit1", "box3", {120, 70}},
                          {"open2", "FLB", "Panel5", {78, 166}},
                          {"info1", "btn16", "Panel4", {150, 120}},
                          {"ABOUT1", "Button1", "Panel7", {100, 60}}};
    for (const Case &c : cases) {
        for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
            SCOPED_TRACE(std::string(c.item) + " button " + std::to_string(int(button)));
            // A new window for each pair of panel and button, so focus, scrolling and an open menu
            // do not carry over.
            Shown s;
            // F5 needs an existing file to write to; without it the check at the end that nothing
            // was saved could not fail.
            s.v.writefile("velmora.sav", std::string(260, '\0'));
            s.w.item(QLatin1String(c.item))->trigger();
            Viewer::processevents();
            QWidget *control = s.w.findChild<QWidget *>(QLatin1String(c.control));
            ASSERT_EQ(QApplication::focusWidget(), control);
            const QPoint text(1000, 740);
            ASSERT_EQ(s.w.childAt(text), nullptr);
            QTest::mouseClick(&s.w, button, {}, text);
            // After the right button the open menu may have an influence on the application's
            // focus, so there the window's own focus widget is checked instead, once the menu is
            // closed.
            if (button == Qt::LeftButton) {
                EXPECT_EQ(QApplication::focusWidget(), control);
            }
            closemenu(s.w);
            // The window's own focus, which comes back with its activation after a menu.
            EXPECT_EQ(s.w.focusWidget(), control);
            EXPECT_EQ(s.v.state().scrolling, button == Qt::LeftButton ? 1 : 0);
            // A press on the panel's own surface does not take the keys either.
            auto *panel = s.w.findChild<QWidget *>(QLatin1String(c.panel));
            ASSERT_EQ(panel->childAt(c.surface), nullptr);
            QTest::mouseClick(panel, button, {}, c.surface);
            EXPECT_EQ(s.w.focusWidget(), control);
            // If one of these reached the window, End or Home would move curline from 50 and F5
            // would add a wait and write the file. F5 follows each move so that a save would
            // differ from the zeros.
            for (Qt::Key key : {Qt::Key_End, Qt::Key_F5, Qt::Key_Home, Qt::Key_F5})
                QTest::keyClick(control, key);
            EXPECT_EQ(s.v.state().curline, 50);
            EXPECT_TRUE(s.v.sleeps.empty());
            EXPECT_TRUE(s.v.readfile("velmora.sav") == std::string(260, '\0'))
                << "velmora.sav was written";
        }
    }
}

TEST(KeysEventTest, APressOnTheTextGivesTheWindowTheFocusNoPanelControlHolds)
{
    Shown s;
    QWidget *panel = s.w.findChild<QWidget *>("Panel6");
    s.w.item(QStringLiteral("HELP1"))->trigger(); // the help panel takes no focus
    // Leaves the application with no focus widget at all, so the focus the window has afterwards
    // can only come from the press.
    s.w.clearFocus();
    Viewer::processevents();
    ASSERT_EQ(QApplication::focusWidget(), nullptr);
    QTest::mouseClick(&s.w, Qt::LeftButton, {}, QPoint(1000, 740));
    EXPECT_EQ(QApplication::focusWidget(), &s.w);
    EXPECT_FALSE(panel->isHidden());
    QTest::keyClick(&s.w, Qt::Key_End);
    EXPECT_EQ(s.v.state().curline, kLast);
}

} // namespace

namespace {

// The ticks on the real timer thread while the keys, the mouse and a settings block change
// what they read: run under the thread sanitizer, any unguarded write shows up here.
TEST(KeysRealTimerTest, CommandsInterleaveWithRunningTicksWithoutRaces)
{
    // Declared before the viewer and so destroyed after it, because the viewer keeps using the
    // service through the pointer given to it.
    velmora::RealTimerService timers;
    Viewer v;
    v.usetimers(&timers);
    const QString text = v.writetext("book.txt", 400);
    auto &w = v.start({text});
    ASSERT_TRUE(v.messages.empty());
    {
        std::lock_guard guard(w.lock());
        v.state().settings.speed = 200; // a scroll tick every 5 ms
        v.state().settings.interval = 10;
    }
    v.key(vk::Space);
    ASSERT_TRUE(timers.running(w.scrolltimerid()));
    const int keys[] = {vk::Down, vk::Next, vk::Up,       vk::Prior, vk::End,
                        vk::Home, vk::Add,  vk::Subtract, vk::F1};
    // Commands for a quarter of a second of ticks (about 50 scroll and 12 paint ticks);
    // only what holds whatever the interleaving is checked.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
    for (int round = 0; std::chrono::steady_clock::now() < end; ++round) {
        // Goes round the nine keys in turn; the ninth, F1, is sent with Ctrl so that it sets and
        // clears the bookmark instead of doing nothing without one.
        v.key(keys[round % 9], round % 9 == 8 ? Qt::ControlModifier : Qt::NoModifier);
        if (round % 50 == 0) {
            // Two presses, so the scrolling is switched over and back and the ticks go on in the
            // state they had before.
            w.velmora1MouseDown(Qt::LeftButton, {}, 1, 1);
            w.velmora1MouseDown(Qt::LeftButton, {}, 1, 1);
        }
        if (round % 500 == 0)
            velmora::guarded(w.environment().showmessage, [&] { w.forloadpos(); });
        Viewer::processevents();
    }
    // Leaves the text without a running scroll timer whether it was moving or paused when the loop
    // ended.
    v.key(vk::Apps);
    closemenu(w);
    EXPECT_FALSE(timers.running(w.scrolltimerid()));
    w.close();
    EXPECT_FALSE(timers.running(w.painttimerid()));
    EXPECT_TRUE(v.messages.empty());
    // Both timers are stopped by now, so no tick can change the state and it is read without the
    // lock. The final line depends on timing; that it is not negative holds in any order of
    // events.
    const std::int32_t curline = v.state().curline;
    EXPECT_GE(curline, 0);
}

} // namespace
