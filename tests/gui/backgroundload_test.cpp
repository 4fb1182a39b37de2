// backgroundload_test.cpp - loads off the GUI thread: the old text shown and moving until
// the new one is ready, what follows each load in its order, the progress after 300 ms,
// Escape, failures reported when the load ends, a plain text ended at its first NUL.
#include "testenv.h"

#include "charsets.h"
#include "keys.h"
#include "records.h"
#include "spinedit.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>

#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

using velmora::TVELMORA1;
using velmora::test::choosefile;
using velmora::test::Viewer;

namespace {

/// A window whose loads are held until the test lets them run.
struct Held {
    // The loads vector is handed over before start(), so a load begun during start-up would be
    // held too. With two lines shown, a text opened from its top has curline 2, which the table
    // below relies on.
    Held()
    {
        v.holdloads(&loads);
        v.start();
        v.state().settings.numstrings = 2;
    }
    TVELMORA1 &w() { return v.window(); }
    velmora::ViewerState &st() { return v.state(); }
    /// Runs the held load n (the last one begun: -1) as its thread would, then its end on
    /// the GUI thread.
    void finish(int n = -1)
    {
        // An ASSERT leaves only this function; the calling test goes on after it.
        ASSERT_FALSE(loads.empty());
        // The load is copied out, since a reference into loads would dangle if done() began
        // another load and the vector grew. Finished loads stay in the vector, so an index always
        // means the order of beginning: with three loads, finish() runs loads[2] and finish(1) the
        // second.
        const Viewer::HeldLoad load = loads[n < 0 ? loads.size() - 1 : static_cast<std::size_t>(n)];
        load.work();
        load.done();
    }
    /// Opens path through OPEN and lets the load run.
    void open(const QString &path)
    {
        choosefile(w(), "open2", path);
        finish();
        // The streamed text is evaluated only when the assertion fails, so front() is not called
        // on an empty list.
        ASSERT_TRUE(v.messages.empty()) << v.messages.front().toStdString();
    }
    // Reads the whole broken text, not the lines on display (st().lines). The result is a copy, so
    // it can still be compared after a load has replaced the list.
    std::string first() { return std::string(st().textlist[0]); }
    QWidget *panel() { return w().findChild<QWidget *>(QStringLiteral("loadpanel")); }
    bool panelshown()
    {
        // The panel need not exist yet, hence the null check. isHidden() looks at the panel's own
        // state, whereas isVisible() would also depend on its parents.
        QWidget *p = panel();
        return p && !p->isHidden();
    }
    /// Escape pressed where the keyboard is now (a panel's control or the window).
    void escape()
    {
        // focusWidget() is null when no widget has the keyboard; the window then gets the key.
        // sendEvent delivers before it returns, so the caller can check the effect at once.
        QWidget *to = QApplication::focusWidget() ? QApplication::focusWidget() : &w();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(to, &press);
    }

    // Must stay declared before v: members are destroyed in reverse order, so the viewer, which
    // was given a pointer to this vector, goes first.
    std::vector<Viewer::HeldLoad> loads;
    Viewer v;
};

/// The text of a.txt: lines "A0" ... (one line each at width 60); of b.txt "B0" ...
std::string lettered(char letter, int n)
{
    // For example, lettered('A', 2) gives "A0", CR LF, "A1", CR LF. The numbers make each piece
    // recognisable after line ends are dropped by the breaking.
    std::string bytes;
    for (int i = 0; i < n; ++i)
        bytes += letter + std::to_string(i) + "\r\n";
    return bytes;
}

struct LoadKind {
    // Becomes the end of the test's name, so it must be unique in the table and hold only letters,
    // digits or underscores.
    const char *name;
    /// Starts the load of b.txt (or of a.txt again, broken anew) with a.txt shown.
    std::function<void(Held &)> start;
    /// What holds once the load has ended.
    std::function<void(Held &)> check;
};

// Holds no state: the test body makes its own Held for each row, so no row sees what another one
// loaded.
class EveryLoad : public ::testing::TestWithParam<LoadKind>
{
};

TEST_P(EveryLoad, ShowsTheOldTextUntilTheNewOneIsReadyThenRunsWhatFollowsIt)
{
    Held h;
    h.v.writefile(QStringLiteral("a.txt"), lettered('A', 50));
    h.v.writefile(QStringLiteral("b.txt"), lettered('B', 50));
    h.open(h.v.path(QStringLiteral("a.txt")));
    // The window is 60 bytes: A0 to A9 take 4 bytes each with CR LF, A10 to A13 take 5, and 40 +
    // 20 = 60. The cut falls after the last CR in it, and CR and LF are left out of the line,
    // which joins the fourteen pieces.
    ASSERT_EQ(h.first(), "A0A1A2A3A4A5A6A7A8A9A10A11A12A13");
    const std::vector<std::string> window(h.st().lines.begin(), h.st().lines.end());
    const std::size_t count = h.st().textlist.count();

    // Only begins the load. Until finish() below, neither its reading nor its end has run, so the
    // checks in between see the state during a load.
    GetParam().start(h);
    ASSERT_TRUE(h.w().loadpending());
    EXPECT_EQ(h.st().textlist.count(), count) << "the old text stays";
    EXPECT_EQ(std::vector<std::string>(h.st().lines.begin(), h.st().lines.end()), window);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);

    h.finish();
    EXPECT_FALSE(h.w().loadpending());
    EXPECT_TRUE(h.v.messages.empty()) << h.v.messages.front().toStdString();
    // Override cursors form a stack; null means that each one set for the load has been taken off
    // again.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    GetParam().check(h);
}

INSTANTIATE_TEST_SUITE_P(
    Table, EveryLoad,
    ::testing::Values(
        LoadKind{"Open",
                 [](Held &h) {
                     choosefile(h.w(), "open2", h.v.path(QStringLiteral("b.txt")));
                     EXPECT_FALSE(h.w().findChild<QWidget *>(QStringLiteral("Panel5"))->isHidden())
                         << "the chooser stays until its text is shown";
                 },
                 [](Held &h) {
                     EXPECT_EQ(h.first().substr(0, 4), "B0B1");
                     // The top line is 0 and two lines are shown, so curline is 0 + 2.
                     EXPECT_EQ(h.st().curline, 2) << "from its top";
                     EXPECT_TRUE(h.w().findChild<QWidget *>(QStringLiteral("Panel5"))->isHidden());
                     EXPECT_EQ(h.st().filemode, 0);
                 }},
        LoadKind{"LoadPosition",
                 [](Held &h) {
                     velmora::TPositionRecord p{};
                     // Differs from the 2 that opening from the top gives, so the check can tell
                     // that the position was taken from the record.
                     p.line = 1;
                     p.textname.assign(h.v.path(QStringLiteral("b.txt")).toStdString());
                     h.v.writerecordfile(QStringLiteral("b.sav"), p);
                     choosefile(h.w(), "loadpos", QStringLiteral("b.sav"));
                 },
                 [](Held &h) {
                     EXPECT_EQ(h.first().substr(0, 4), "B0B1");
                     EXPECT_EQ(h.st().curline, 1);
                     EXPECT_EQ(h.st().filemode, 0);
                 }},
        LoadKind{"Recent",
                 [](Held &h) { h.w().openrecent(h.v.path(QStringLiteral("b.txt")).toStdString()); },
                 [](Held &h) { EXPECT_EQ(h.first().substr(0, 4), "B0B1"); }},
        LoadKind{"Width",
                 [](Held &h) {
                     h.w().findChild<velmora::SpinEdit *>(QStringLiteral("Spin5"))->setValue(8);
                     EXPECT_EQ(h.st().settings.maxsymbols, 60) << "stored with the new text";
                 },
                 [](Held &h) {
                     // At width 8 the window holds A0 and A1 with their CR LF, exactly 8 bytes;
                     // the cut after the second CR leaves A0A1.
                     EXPECT_EQ(h.first(), "A0A1");
                     EXPECT_EQ(h.st().settings.maxsymbols, 8);
                 }},
        LoadKind{"Charset",
                 [](Held &h) {
                     h.w().item(QStringLiteral("UTF81"))->trigger();
                     EXPECT_FALSE(h.w().item(QStringLiteral("UTF81"))->isChecked());
                 },
                 [](Held &h) {
                     EXPECT_EQ(h.st().settings.charset, velmora::kCharsetUtf8);
                     EXPECT_TRUE(h.w().item(QStringLiteral("UTF81"))->isChecked());
                 }},
        LoadKind{"KeepLineEnds",
                 [](Held &h) { h.w().item(QStringLiteral("keeplines1"))->trigger(); },
                 [](Held &h) { EXPECT_EQ(h.first(), "A0"); }},
        LoadKind{"LoadConfig",
                 [](Held &h) {
                     // Starts from the current settings, so the file differs from them only in the
                     // width and the bookmark value. The width makes a new breaking necessary; the
                     // bookmark shows that the menu follows only when the load has ended.
                     velmora::TSettingsBlock s = h.st().settings;
                     s.maxsymbols = 8;
                     s.bookmark2 = 3;
                     h.v.writerecordfile(QStringLiteral("eight.cfg"), s);
                     choosefile(h.w(), "LOADCONFIGURATION1", QStringLiteral("eight.cfg"));
                     EXPECT_FALSE(h.w().item(QStringLiteral("Bookmark21"))->isChecked());
                 },
                 [](Held &h) {
                     EXPECT_EQ(h.first(), "A0A1");
                     EXPECT_TRUE(h.w().item(QStringLiteral("Bookmark21"))->isChecked());
                     EXPECT_TRUE(h.w().item(QStringLiteral("Bookmark22"))->isChecked());
                     EXPECT_EQ(h.st().filemode, 0);
                 }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(BackgroundLoad, TheOldTextKeepsMovingWhileTheNewOneIsRead)
{
    Held h;
    h.open(h.v.writetext(QStringLiteral("a.txt"), 100));
    h.v.writetext(QStringLiteral("b.txt"), 100);
    h.v.key(velmora::vk::Space);
    ASSERT_EQ(h.st().scrolling, 1);
    choosefile(h.w(), "open2", h.v.path(QStringLiteral("b.txt")));
    // Taken after the load has begun, so the difference below can come only from scrolling during
    // the load.
    const std::int32_t scrolly = h.st().settings.scrolly;
    h.v.clock.advance(1000);
    EXPECT_NE(h.st().settings.scrolly, scrolly) << "the scroll ticks go on";
    EXPECT_NE(h.w().scrolltimerid(), 0u);
    h.finish();
    EXPECT_EQ(h.st().textname.str(), h.v.path(QStringLiteral("b.txt")).toStdString());
    EXPECT_NE(h.w().scrolltimerid(), 0u) << "and on in the new text";
}

TEST(BackgroundLoad, ProgressShowsAfter300MsWithTheNameAndHowMuchIsRead)
{
    Held h;
    h.open(h.v.writetext(QStringLiteral("a.txt"), 10));
    h.v.writetext(QStringLiteral("big book.txt"), 3000); // 156,000 bytes
    choosefile(h.w(), "open2", h.v.path(QStringLiteral("big book.txt")));
    h.v.clock.advance(200);
    EXPECT_FALSE(h.panelshown()) << "a short load shows nothing";
    // Together with the 200 ms above this makes exactly 300, so the panel must be there at the
    // limit itself, not just after it.
    h.v.clock.advance(100);
    ASSERT_TRUE(h.panelshown());
    EXPECT_EQ(h.panel()->findChild<QLabel *>(QStringLiteral("loadname"))->text(),
              QStringLiteral("big book.txt"));
    const auto *bar = h.panel()->findChild<QProgressBar *>(QStringLiteral("loadbar"));
    // With 1,048,576 bytes to the MB, 156,000 bytes are 0.149, shown as 0.1. The amount read is
    // 0.0 because the held work has not run yet.
    EXPECT_EQ(bar->format(), QStringLiteral("0.0 of 0.1 MB"));
    EXPECT_EQ(bar->value(), 0);
    h.finish();
    EXPECT_FALSE(h.panelshown());
    EXPECT_TRUE(h.v.messages.empty());
}

TEST(BackgroundLoad, EscapeCancelsTheOldTextStaysAndNothingIsSaid)
{
    Held h;
    h.open(h.v.writetext(QStringLiteral("a.txt"), 10));
    const std::string shown = h.first();
    h.v.writetext(QStringLiteral("b.txt"), 10);
    h.v.clock.advance(20);
    for (const bool chooser : {true, false}) {
        SCOPED_TRACE(chooser ? "from the chooser" : "from the width");
        if (chooser)
            choosefile(h.w(), "open2", h.v.path(QStringLiteral("b.txt")));
        else
            h.w().findChild<velmora::SpinEdit *>(QStringLiteral("Spin5"))->setValue(7);
        // Past the 300 ms, so the panel is up and Escape goes through whichever widget then has
        // the keyboard.
        h.v.clock.advance(400);
        ASSERT_TRUE(h.panelshown());
        const int scrolling = h.st().scrolling;
        h.escape();
        // The load's key alone: it neither pauses nor resumes as Escape does without one.
        EXPECT_EQ(h.st().scrolling, scrolling);
        EXPECT_FALSE(h.w().loadpending());
        EXPECT_FALSE(h.panelshown());
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        // The reading, still running when Escape came, ends later: it shows nothing.
        h.finish();
        // finish() ran both the work and the end of the cancelled load, so the end itself has to
        // notice the cancelling and leave text, name and width alone.
        EXPECT_EQ(h.first(), shown);
        EXPECT_EQ(h.st().textname.str(), h.v.path(QStringLiteral("a.txt")).toStdString());
        EXPECT_EQ(h.st().settings.maxsymbols, 60);
        EXPECT_TRUE(h.v.messages.empty());
        // With no load, Escape is not the load's: nothing is said.
        h.escape();
        EXPECT_TRUE(h.v.messages.empty());
        // Puts the chooser away so that the second round, from the width control, starts without
        // it.
        h.w().findChild<QWidget *>(QStringLiteral("Panel5"))->hide();
    }
}

TEST(BackgroundLoad, AFailureIsReportedWhenTheLoadEndsAsItWasBefore)
{
    Held h;
    const QString a = h.v.writetext(QStringLiteral("a.txt"), 10);
    h.open(a);
    const std::string missing = h.v.path(QStringLiteral("gone.txt")).toStdString();

    // OPEN: the chooser's message, the chooser stays open.
    h.v.writetext(QStringLiteral("gone.txt"), 10);
    // The file still exists when it is chosen and is removed before the held work runs, so it is
    // the reading that fails and not the choice.
    choosefile(h.w(), "open2", QString::fromStdString(missing));
    ::unlink(missing.c_str());
    EXPECT_TRUE(h.v.messages.empty()) << "nothing said before the load ends";
    h.finish();
    ASSERT_EQ(h.v.messages.size(), 1u);
    EXPECT_EQ(h.v.messages[0], velmora::kGuardMessage);
    EXPECT_FALSE(h.w().findChild<QWidget *>(QStringLiteral("Panel5"))->isHidden());
    EXPECT_EQ(h.st().textname.str(), a.toStdString());

    // The width control: the error's own text.
    h.st().textname.assign(missing);
    h.w().findChild<velmora::SpinEdit *>(QStringLiteral("Spin5"))->setValue(9);
    h.finish();
    ASSERT_EQ(h.v.messages.size(), 2u);
    EXPECT_EQ(h.v.messages[1].toStdString(), "Cannot open file " + missing);
    // The new width is stored only with a text that was loaded, so the 9 is not kept.
    EXPECT_EQ(h.st().settings.maxsymbols, 60);
}

TEST(BackgroundLoad, AWidthStepDuringAnOpenBreaksTheOpenedTextAtTheNewWidth)
{
    Held h;
    h.v.writefile(QStringLiteral("a.txt"), lettered('A', 10));
    h.v.writefile(QStringLiteral("b.txt"), lettered('B', 10));
    h.open(h.v.path(QStringLiteral("a.txt")));
    choosefile(h.w(), "open2", h.v.path(QStringLiteral("b.txt")));
    h.w().findChild<velmora::SpinEdit *>(QStringLiteral("Spin5"))->setValue(8);
    // loads[0] opened a.txt, loads[1] is b.txt at width 60 and loads[2] is b.txt at width 8.
    ASSERT_EQ(h.loads.size(), 3u) << "the open is started again";
    h.finish(1); // the first reading of b.txt, left behind: nothing
    EXPECT_EQ(h.first().substr(0, 2), "A0");
    h.finish(2);
    EXPECT_EQ(h.first(), "B0B1");
    EXPECT_EQ(h.st().settings.maxsymbols, 8);
    EXPECT_EQ(h.st().textname.str(), h.v.path(QStringLiteral("b.txt")).toStdString());
    EXPECT_TRUE(h.w().findChild<QWidget *>(QStringLiteral("Panel5"))->isHidden());
}

struct StartLoad {
    const char *name;
    /// The text start-up opens: named on the command line, or by velmora.sav at line 120.
    bool commandline;
};

class StartUpLoad : public ::testing::TestWithParam<StartLoad>
{
};

TEST_P(StartUpLoad, TheLineBelowTheBannerShowsTheProgressUntilTheTextIsShown)
{
    // Held is not used here because its constructor already starts the viewer, while the book and
    // velmora.sav must be written before start(). The vector again precedes the viewer so that it
    // outlives it.
    std::vector<Viewer::HeldLoad> loads;
    Viewer v;
    v.holdloads(&loads);
    const QString book = v.writetext(QStringLiteral("start.txt"), 200);
    if (GetParam().commandline) {
        v.start({book});
    } else {
        velmora::TPositionRecord pos{};
        pos.line = 120;
        pos.textname.assign(QFile::encodeName(book).toStdString());
        v.writerecordfile("velmora.sav", pos);
        v.start();
    }
    ASSERT_EQ(loads.size(), 1u) << "the text is loaded off the GUI thread";
    auto &st = v.state();
    EXPECT_EQ(st.lines[0], velmora::kBanner);
    EXPECT_EQ(st.lines[1], "");
    v.clock.advance(300);
    // 200 lines at the 52 bytes of the test above are about 10 KB, so the total also rounds to
    // 0.0.
    EXPECT_EQ(st.lines[1], "start.txt  0.0 of 0.0 MB");
    EXPECT_EQ(v.window().findChild<QWidget *>(QStringLiteral("loadpanel")), nullptr);
    loads[0].work();
    loads[0].done();
    EXPECT_FALSE(v.window().loadpending());
    EXPECT_TRUE(v.messages.empty()) << v.messages.front().toStdString();
    const int top = GetParam().commandline ? 0 : 120 - st.settings.numstrings;
    EXPECT_EQ(st.curline, top + st.settings.numstrings);
    EXPECT_EQ(st.lines[0], Viewer::textline(top));
    EXPECT_EQ(st.lines[1], Viewer::textline(top + 1)) << "the progress is gone";
}

INSTANTIATE_TEST_SUITE_P(Table, StartUpLoad,
                         ::testing::Values(StartLoad{"CommandLine", true},
                                           StartLoad{"PositionFile", false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(BackgroundLoad, OnAThreadOfItsOwnTheEndComesThroughTheEventLoop)
{
    Viewer v;
    // The loads run on a real thread here, so the test cannot call their end itself and has to let
    // the event loop deliver it.
    v.threadloads();
    v.start();
    const QString book = v.writetext(QStringLiteral("book.txt"), 500);
    choosefile(v.window(), "open2", book);
    // Waits for the end the thread posts, without sleeping.
    while (v.window().loadpending())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    EXPECT_TRUE(v.messages.empty());
    EXPECT_EQ(v.state().lines[0], Viewer::textline(0));

    // A window closed while a load runs joins its thread and shows nothing.
    v.writetext(QStringLiteral("other.txt"), 5000);
    choosefile(v.window(), "open2", v.path(QStringLiteral("other.txt")));
    v.closewindow();
}

TEST(BackgroundLoad, APlainTextEndsAtItsFirstNulAndASparseGiantOpensEmpty)
{
    Held h;
    // The length is given because a string built from the literal alone would stop at the NUL: 6 +
    // 1 + 5 + 2 = 14 bytes.
    h.open(h.v.writefile(QStringLiteral("nul.txt"), std::string("before\0after\r\n", 14)));
    EXPECT_EQ(h.first(), "before");
    const std::string giant = h.v.path(QStringLiteral("giant.txt")).toStdString();
    const int fd = ::open(giant.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // Extends the empty file to 4 GiB without writing data. The gap reads as zeros, so its first
    // byte is already the NUL that ends the text. off_t{4} keeps the shift out of int, where it
    // would overflow.
    ASSERT_EQ(::ftruncate(fd, off_t{4} << 30), 0);
    ::close(fd);
    h.open(QString::fromStdString(giant));
    // Breaking an empty text still gives one line; the other three are the tail.
    EXPECT_EQ(h.st().textlist.count(), 1u + 3u) << "one empty line and the tail";
    EXPECT_EQ(h.first(), "");
}

} // namespace
