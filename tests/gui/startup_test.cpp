// startup_test.cpp - start-up, the settings applied by forloadpos, and shutdown.
#include "testenv.h"

#include "panelhelpers.h"

#include "keys.h"
#include "spinedit.h"

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ostream>

using velmora::kBanner;
using velmora::TPositionRecord;
using velmora::TSettingsBlock;
using velmora::ViewerState;
using velmora::test::Viewer;

namespace {

QString spintext(velmora::TVELMORA1 &w, const char *name)
{
    auto *spin = w.findChild<velmora::SpinEdit *>(QLatin1String(name));
    return spin ? spin->text() : QStringLiteral("<none>");
}

bool checked(velmora::TVELMORA1 &w, const char *name)
{
    return w.item(QLatin1String(name))->isChecked();
}

/// The settings block a start-up without files leaves on the given screen.
TSettingsBlock startsettings(QSize screen = QSize(1024, 768))
{
    // The block is returned by value, so it outlives this temporary viewer. Tests change a few
    // fields of the copy and write it as velmora.cfg, which leaves every other field at its start
    // value.
    Viewer v(screen);
    v.start();
    return v.state().settings;
}

/// The first bottom slot of a text opened at its first line: its line 0 is in slot 0.
std::string topslot(Viewer &v)
{
    return v.state().lines[0];
}

// A screen height and the line count start-up must derive from it; the width plays no part in the
// count.
struct ScreenCase {
    int height;
    int numstrings;
};

// Google Test prints the parameter through this operator when a case fails; the height is enough
// to tell the cases apart.
std::ostream &operator<<(std::ostream &os, const ScreenCase &c)
{
    return os << c.height;
}

class StartupScreenTest : public ::testing::TestWithParam<ScreenCase>
{
};

TEST_P(StartupScreenTest, GivesEveryVariableItsStartValue)
{
    const ScreenCase c = GetParam();
    Viewer v(QSize(1920, c.height));
    auto &w = v.start();
    const ViewerState &st = v.state();
    const TSettingsBlock &s = st.settings;

    // The streamed part is evaluated only when the check fails, so front() is not called on an
    // empty list. The same pattern is used throughout these tests.
    EXPECT_TRUE(v.messages.empty()) << v.messages.front().toStdString();
    EXPECT_EQ(s.numstrings, c.numstrings);
    EXPECT_EQ(spintext(w, "spin3"), QString::number(c.numstrings));
    EXPECT_EQ(st.curline, c.numstrings);
    // The banner takes one line and numstrings + 1 empty lines follow it: with 45 that is 1 + 46 =
    // 47.
    EXPECT_EQ(st.textlist.count(), static_cast<std::size_t>(c.numstrings) + 2);
    EXPECT_EQ(s.savedhshift, 0);
    EXPECT_EQ(s.savedvshift, 0);
    EXPECT_EQ(s.hshift, 0);
    EXPECT_EQ(s.vshift, 0);
    EXPECT_EQ(s.srcleft, 0);
    EXPECT_EQ(s.srctop, 0);
    EXPECT_EQ(s.srcright, 1920);
    EXPECT_EQ(s.srcbottom, c.height);
    EXPECT_EQ(s.maxsymbols, 60);
    EXPECT_EQ(s.charset, 0);
    EXPECT_EQ(s.interval, 24);
    EXPECT_EQ(s.reserved1, 0);
    EXPECT_EQ(s.textleft, 0);
    EXPECT_EQ(s.scrolly, c.height);
    EXPECT_EQ(st.basey, c.height);
    EXPECT_EQ(s.boldflag, 1);
    EXPECT_EQ(s.bgcolor, 0);
    EXPECT_EQ(s.fontcolor, 0x800080);
    EXPECT_EQ(s.fontsize, 14);
    EXPECT_EQ(s.speed, 145);
    EXPECT_EQ(s.bookmark1, 0);
    EXPECT_EQ(s.bookmark2, 0);
    EXPECT_EQ(s.bookmark3, 0);
    EXPECT_EQ(s.reserved2, 0);
    EXPECT_EQ(s.fontmode, 1);
    EXPECT_EQ(s.bgmode, 0);
    EXPECT_EQ(s.reserved3, 1);
    EXPECT_EQ(s.fontname.str(), "ms sans serif");
    for (unsigned char b : s.reserved4)
        ASSERT_EQ(b, 0);

    EXPECT_EQ(st.scrolling, 0);
    EXPECT_EQ(st.foundflag, 0);
    EXPECT_EQ(st.findline, 0);
    EXPECT_EQ(st.filemode, 0);
    EXPECT_TRUE(st.textname.empty());
    EXPECT_EQ(st.percentcolor, 0x1F1F1F);
    EXPECT_EQ(st.lines[0], kBanner);
    // Slot 0 holds the banner, so the check for empty slots starts at 1. The assertion ends the
    // test at the first filled slot instead of reporting each one.
    for (std::size_t i = 1; i < st.lines.size(); ++i)
        ASSERT_TRUE(st.lines[i].empty()) << i;
    EXPECT_EQ(spintext(w, "spin1"), QStringLiteral("14"));
    EXPECT_EQ(spintext(w, "spin2"), QStringLiteral("24"));
    EXPECT_TRUE(w.findChild<QRadioButton *>("rb1")->isChecked());
    EXPECT_FALSE(w.findChild<QRadioButton *>("rb2")->isChecked());
    EXPECT_TRUE(checked(w, "ANSI1"));
    EXPECT_FALSE(checked(w, "OEM1"));
    EXPECT_FALSE(checked(w, "RUSSIAN1"));
    EXPECT_EQ(w.font().face, QStringLiteral("ms sans serif"));
    EXPECT_EQ(w.font().size, 14);
    EXPECT_EQ(w.font().color, 0x800080);
    EXPECT_TRUE(w.font().bold);
    EXPECT_EQ(w.windowcolorvalue(), 0); // forloadpos: bgcolor
    EXPECT_EQ(v.clock.count(), 1u);     // the paint timer alone
    EXPECT_EQ(v.clock.period(w.painttimerid()), 20u);
}

// The count is the height divided by the start interval of 24, rounded to the nearest number and
// held at 100. 1080 / 24 is 45, 1024 / 24 is 42.67 and gives 43, 780 / 24 is 32.5 and gives 32,
// and 2560 / 24 is 106.67 and gives 100.
INSTANTIATE_TEST_SUITE_P(Heights, StartupScreenTest,
                         ::testing::Values(ScreenCase{1080, 45}, ScreenCase{768, 32},
                                           ScreenCase{780, 32}, ScreenCase{1024, 43},
                                           ScreenCase{2412, 100}, ScreenCase{2560, 100}));

TEST(StartupTest, FillsTheFaceAndColourListsAndKnowsItsFolder)
{
    Viewer v;
    auto &w = v.start();
    auto *box1 = w.findChild<QListWidget *>("box1");
    auto *box2 = w.findChild<QListWidget *>("box2");
    EXPECT_GT(box1->count(), 0);
    ASSERT_EQ(box2->count(), 42);
    // The count alone would not reveal a swapped or shifted entry, so both ends and two positions
    // between them are checked by name.
    EXPECT_EQ(box2->item(0)->text(), QStringLiteral("clBlack"));
    EXPECT_EQ(box2->item(8)->text(), QStringLiteral("clSilver"));
    EXPECT_EQ(box2->item(16)->text(), QStringLiteral("clScrollBar"));
    EXPECT_EQ(box2->item(41)->text(), QStringLiteral("clNone"));

    const std::string exepath = QFile::encodeName(v.exepath()).toStdString();
    EXPECT_EQ(v.state().exepath, exepath);
    // exepath ends in a separator and exedir is the same path without it, hence the cut of one
    // byte.
    EXPECT_EQ(v.state().exedir, exepath.substr(0, exepath.size() - 1));
}

TEST(StartupTest, ClearingRectangleAndBitmapsFollowTheMonitorAndTheLinesTheScreen)
{
    Viewer v(QSize(1024, 768));
    // Giving the monitor a size other than the screen's shows which of the two each value comes
    // from. 768 / 24 gives the 32 lines expected below, whereas the monitor's 1080 would have
    // given 45.
    v.setmonitor(QSize(1920, 1080));
    v.start();
    const TSettingsBlock &s = v.state().settings;
    EXPECT_EQ(s.srcright, 1920);
    EXPECT_EQ(s.srcbottom, 1080);
    EXPECT_EQ(s.numstrings, 32);
    EXPECT_EQ(v.state().basey, 768);
}

// ---- Another screen ----

struct ScreenChange {
    // Also used as the suffix of the generated test name, so it may hold only letters, digits and
    // underscores.
    const char *name;
    QSize from;
    QSize to;
};

void PrintTo(const ScreenChange &c, std::ostream *os)
{
    *os << c.name;
}

class ScreenChangeTest : public ::testing::TestWithParam<ScreenChange>
{
};

/// Shows a text of 3000 lines, its line 1500 at the bottom, 5 pixels risen into it, in
/// numstrings lines (0: as many as start-up gave the screen); returns the picture.
velmora::Frame atline1500(Viewer &v, std::int32_t numstrings = 0)
{
    {
        // The inner block releases the lock before painted() runs, so this thread does not hold it
        // while the picture is made.
        std::lock_guard lock(v.window().lock());
        if (numstrings > 0)
            v.state().settings.numstrings = numstrings;
        // No file of this name is written; the lines come from settext.
        v.state().textname.assign("book.txt");
        v.settext(3000, 1500);
        // A smaller scrolly puts the text higher. The offset of 5 is taken from whatever settext
        // left, so the pictures compared later also cover a line that is partly risen.
        v.state().settings.scrolly -= 5;
    }
    return painted(v);
}

/// What of the layout a start-up on the screen decides: the same in both viewers.
void expectlaidoutalike(Viewer &moved, Viewer &fresh, const velmora::Frame &shown,
                        const velmora::Frame &expected)
{
    // The fresh viewer is the reference for everything here, so no expected size or position has
    // to be written out for each screen.
    const QSize size = fresh.window().size();
    EXPECT_EQ(moved.window().geometry(), QRect(QPoint(0, 0), size));
    EXPECT_EQ(shown.image.size(), size);
    // The whole picture is compared pixel by pixel, so both viewers must have been given the same
    // text, line count and offset before they were painted.
    EXPECT_TRUE(shown.image == expected.image) << "the picture of a start-up there";
    const TSettingsBlock &s = moved.state().settings;
    const TSettingsBlock &f = fresh.state().settings;
    EXPECT_EQ(s.srcright, f.srcright);
    EXPECT_EQ(s.srcbottom, f.srcbottom);
    EXPECT_EQ(s.numstrings, f.numstrings);
    EXPECT_EQ(s.scrolly, f.scrolly);
    EXPECT_EQ(moved.state().basey, fresh.state().basey);
    for (const char *panel : {"Panel1", "Panel2", "Panel3", "Panel4", "Panel5", "Panel6", "box3"})
        EXPECT_EQ(moved.window().findChild<QWidget *>(QLatin1String(panel))->pos(),
                  fresh.window().findChild<QWidget *>(QLatin1String(panel))->pos())
            << panel;
}

TEST_P(ScreenChangeTest, TheWindowFollowsTheNewScreenAsAtStartUp)
{
    // The screen changes under the banner, under a shown text, and under one in a number
    // of lines of its own (which stays): the window, its picture with the indicator at the
    // top right, the panels and the bottom line are where a start-up on that screen puts
    // them.
    const ScreenChange c = GetParam();
    // -1 keeps the banner, 0 shows a text in the start-up's own line count, and 7 shows it in a
    // count that no start-up on these screens would choose. For "Smaller" the count goes from 480
    // / 24 = 20 to 320 / 24 = 13 in the first two rounds, and stays 7 in the third.
    for (const std::int32_t numstrings : {-1, 0, 7}) {
        SCOPED_TRACE(numstrings);
        Viewer moved(c.from);
        auto &w = moved.start();
        if (numstrings >= 0) {
            // Painting here also makes sure that a frame of the old size exists before the screen
            // changes.
            ASSERT_EQ(atline1500(moved, numstrings).image.size(), c.from);
        }
        w.followscreen(QRect(QPoint(0, 0), c.to));
        const velmora::Frame shown = painted(moved);
        Viewer fresh(c.to);
        fresh.start();
        // The fresh viewer gets the same text in the same way, because a picture with text could
        // not equal that of a bare start-up.
        const velmora::Frame expected =
            numstrings >= 0 ? atline1500(fresh, numstrings) : painted(fresh);
        expectlaidoutalike(moved, fresh, shown, expected);
        if (numstrings >= 0) {
            EXPECT_EQ(moved.state().percenttext, "50%");
        }
        // In the round with 7 the count was written straight into the settings, past the spin box,
        // so the box is left out of the comparison.
        if (numstrings <= 0) {
            EXPECT_EQ(spintext(w, "spin3"), spintext(fresh.window(), "spin3"));
        }

        // The text goes on moving from there: a scroll tick rises it by a pixel.
        moved.key(velmora::vk::Space);
        const std::int32_t scrolly = moved.state().settings.scrolly;
        // At the start speed of 145 this is 205 - 145 + 1 = 61 ms: enough for one tick of 60 ms
        // and too short for a second.
        moved.clock.advance(static_cast<std::uint64_t>(205 - moved.state().settings.speed) + 1);
        if (numstrings >= 0) {
            EXPECT_EQ(moved.state().settings.scrolly, scrolly - 1);
        }
    }
}

// The last argument names each case after its name field, so a failure reads "Smaller" or "Larger"
// instead of an index.
INSTANTIATE_TEST_SUITE_P(
    Screens, ScreenChangeTest,
    ::testing::Values(ScreenChange{"Smaller", QSize(640, 480), QSize(480, 320)},
                      ScreenChange{"Larger", QSize(480, 320), QSize(800, 600)},
                      ScreenChange{"OnlyWider", QSize(480, 320), QSize(720, 320)}),
    [](const auto &info) { return std::string(info.param.name); });

// A plain TEST that runs once, without a parameter. It can use the suite name of the parameterized
// tests because those are registered with the prefix "Screens/".
TEST(ScreenChangeTest, AClearingRectangleOfItsOwnStaysAndTheSameScreenChangesNothing)
{
    Viewer v(QSize(640, 480));
    auto &w = v.start({v.writetext("book.txt", 300)});
    {
        std::lock_guard lock(w.lock());
        // Moving one edge away from the start-up value of 640 makes the rectangle count as the
        // user's own.
        v.state().settings.srcright = 300;
    }
    // The frame number is taken after painting has settled, so an equal number later means that
    // followscreen asked for no new frame.
    const std::uint64_t frames = painted(v).number;
    w.followscreen(QRect(0, 0, 640, 480));
    EXPECT_EQ(painted(v).number, frames) << "nothing changed";
    w.followscreen(QRect(0, 0, 800, 600));
    EXPECT_EQ(v.state().settings.srcright, 300);
    // The bottom edge still had its start-up value of 480, yet it does not become 600: one changed
    // edge keeps the whole rectangle as it is.
    EXPECT_EQ(v.state().settings.srcbottom, 480);
    EXPECT_EQ(painted(v).image.size(), QSize(800, 600));
}

// ---- Which text start-up shows ----

TEST(StartupTextTest, WithoutArgumentsOrPositionShowsTheBanner)
{
    Viewer v;
    v.start();
    EXPECT_TRUE(v.state().textname.empty());
    EXPECT_EQ(v.state().lines[0], kBanner);
    // 32 lines on the default screen, plus 2: the banner and 33 empty lines.
    EXPECT_EQ(v.state().textlist.count(), 34u);
    EXPECT_EQ(v.state().scrolling, 0);
}

TEST(StartupTextTest, BannerStandsInPurpleAtTheTopOfABlackWindowAndStaysThere)
{
    Viewer v(QSize(1920, 1080));
    auto &w = v.start();
    EXPECT_EQ(v.state().settings.scrolly - 45 * 24, 0); // slot 0 drawn at y = 0
    EXPECT_TRUE(v.state().percenttext.empty());
    // One period of the paint timer makes the frame due, and processing the events lets the window
    // take it before it is read.
    v.clock.advance(20);
    Viewer::processevents();
    const QImage first = w.latestframe().image;
    ASSERT_EQ(first.size(), QSize(1920, 1080));
    // Counts pixels of exactly the font colour within slot 0, which is 24 rows high. Blended glyph
    // edges would not match, and the number depends on the font, so a low threshold is used
    // instead of an exact count. Red and blue are equal in 0x800080, so their order in the stored
    // colour does not matter.
    int purple = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 600; ++x)
            purple += (first.pixel(x, y) & 0xFFFFFF) == 0x800080u;
    EXPECT_GT(purple, 100);
    // Samples every 50th pixel, starting at row 30, which is below the 24 rows of the banner's
    // slot.
    for (int y = 30; y < 1080; y += 50)
        for (int x = 0; x < 1920; x += 50)
            ASSERT_EQ(first.pixel(x, y) & 0xFFFFFF, 0u) << x << "," << y;
    // Paused: a second later the picture is the same, and no timer runs for it.
    v.clock.advance(1000);
    Viewer::processevents();
    EXPECT_EQ(w.latestframe().image, first);
    EXPECT_EQ(v.clock.count(), 0u);
}

TEST(StartupTextTest, PositionFileOpensItsTextAtItsLine)
{
    Viewer v;
    const QString text = v.writetext("book.txt", 200);
    // Zeroed first, because the whole record goes to disk as raw bytes, including the fields that
    // are not set here.
    TPositionRecord pos{};
    pos.line = 120;
    pos.textname.assign(QFile::encodeName(text).toStdString());
    v.writerecordfile("velmora.sav", pos);

    v.start();
    EXPECT_TRUE(v.messages.empty()) << v.messages.front().toStdString();
    const ViewerState &st = v.state();
    EXPECT_EQ(st.textname.str(), QFile::encodeName(text).toStdString());
    EXPECT_EQ(st.curline, 120);
    EXPECT_EQ(st.lines[32], Viewer::textline(120));
    EXPECT_EQ(st.lines[0], Viewer::textline(88));
    EXPECT_EQ(st.scrolling, 0);
}

TEST(StartupTextTest, ArgumentOverridesThePositionFileAndStartsAtTheFirstLine)
{
    Viewer v;
    // The saved text exists and would open, so only the command line can be the reason that the
    // other one appears. Both files have the same lines, which is why the name and curline are
    // checked as well.
    const QString saved = v.writetext("saved.txt", 200);
    const QString text = v.writetext("book.txt", 200);
    TPositionRecord pos{};
    pos.line = 120;
    pos.textname.assign(QFile::encodeName(saved).toStdString());
    v.writerecordfile("velmora.sav", pos);

    v.start({text});
    EXPECT_TRUE(v.messages.empty()) << v.messages.front().toStdString();
    const ViewerState &st = v.state();
    // Each argument is followed by a blank when the name is put together, so even a single
    // argument leaves one at the end. The text opens all the same.
    EXPECT_EQ(st.textname.str(), QFile::encodeName(text).toStdString() + " ");
    EXPECT_EQ(st.curline, 32);
    EXPECT_EQ(topslot(v), Viewer::textline(0));
    EXPECT_EQ(st.lines[32], Viewer::textline(32));
    EXPECT_EQ(st.scrolling, 0);
}

TEST(StartupTextTest, ArgumentsSplitAtABlankComeBackWithOneBlankEachAndOpen)
{
    Viewer v;
    ASSERT_TRUE(QDir(v.exepath()).mkdir(QStringLiteral("My Books")));
    const QString text = v.writetext("My Books/a.txt", 10);
    // The full path is cut at the blank in "My Books", as a shell would pass it without quotes.
    const QString first = v.path("My");
    const QString second = QStringLiteral("Books/a.txt");

    v.start({first, second});
    EXPECT_TRUE(v.messages.empty()) << v.messages.front().toStdString();
    const std::string expected = QFile::encodeName(text).toStdString() + " ";
    EXPECT_EQ(v.state().textname.str(), expected);
    EXPECT_EQ(v.state().textname.len, expected.size());
    EXPECT_EQ(topslot(v), Viewer::textline(0));
}

TEST(StartupTextTest, ShortArgumentsJoinLikeTheirDriveLetterForm)
{
    // "C:\My" "Books\a.txt": 5 + 1 + 11 + 1 = 18 bytes. A relative path of the same shape.
    Viewer v;
    ASSERT_TRUE(QDir(v.exepath()).mkpath(QStringLiteral("C_/My Books")));
    v.writetext("C_/My Books/a.txt", 3);
    // The joined name is relative, so the working directory must be the viewer's folder before
    // start() opens the text.
    QDir::setCurrent(v.exepath());
    v.start({QStringLiteral("C_/My"), QStringLiteral("Books/a.txt")});
    EXPECT_EQ(v.state().textname.str(), "C_/My Books/a.txt ");
    EXPECT_EQ(v.state().textname.len, 18);
    EXPECT_TRUE(v.messages.empty()) << v.messages.front().toStdString();
    EXPECT_EQ(topslot(v), Viewer::textline(0));
}

TEST(StartupTextTest, JoinedArgumentsAreCutTo255Bytes)
{
    Viewer v;
    QStringList args;
    for (int i = 0; i < 30; ++i)
        args << QStringLiteral("abcdefghi"); // 10 bytes with its blank: 300 in all
    v.start(args);
    // 25 whole words of 10 bytes make 250, and the last 5 bytes are "abcde" of the 26th.
    EXPECT_EQ(v.state().textname.len, 255);
    EXPECT_EQ(v.state().textname.str().substr(0, 20), "abcdefghi abcdefghi ");
    // That path does not exist: the error is shown, the viewer stays usable.
    ASSERT_EQ(v.messages.size(), 1u);
    // Only the beginning is compared, since the rest of the message is the long cut path.
    EXPECT_TRUE(v.messages[0].startsWith(QStringLiteral("Cannot open file ")));
    EXPECT_TRUE(v.clock.running(v.window().painttimerid()));
}

TEST(StartupBytesTest, ArgumentsAndTheFolderKeepBytesThatAreNotUtf8)
{
    // A folder and a text whose names hold bytes that are no UTF-8: the folder holds the
    // start-up files, the argument names the text by its exact bytes.
    Viewer v;
    const std::string root = QFile::encodeName(v.exepath()).toStdString();
    // 0xE0 opens a three-byte sequence in UTF-8 and the "m" after it cannot continue one, so the
    // name is invalid there. The letter after such an escape must not be a hex digit, or the
    // compiler would read it as part of the escape.
    const std::string folder = root + "vel\xE0mora/";
    // The POSIX call takes the bytes as they are, whereas a QDir call would need the name as a
    // QString first.
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const std::string text = root + "b\xE0k.txt";
    Viewer::writebytes(text, Viewer::textbytes(50));
    TSettingsBlock cfg = startsettings();
    // Differs from the start value of 14, so finding 30 later proves that the file in this folder
    // was read.
    cfg.fontsize = 30;
    Viewer::writebytes(folder + "velmora.cfg",
                       std::string(reinterpret_cast<const char *>(&cfg), sizeof cfg));

    v.setexefolder(folder);
    // The argument goes in as bytes, because a QString list could not be relied on to carry the
    // 0xE0 unchanged.
    v.startbytes({text});
    EXPECT_TRUE(v.messages.empty()) << v.messages.front().toStdString();
    EXPECT_EQ(v.state().exepath, folder);
    EXPECT_EQ(v.state().exedir, folder.substr(0, folder.size() - 1));
    EXPECT_EQ(v.state().settings.fontsize, 30) << "velmora.cfg beside the executable is read";
    EXPECT_EQ(v.state().textname.str(), text + " ");
    EXPECT_EQ(topslot(v), Viewer::textline(0));
}

class StartupFolderNamedLikeAFileTest : public ::testing::TestWithParam<const char *>
{
};

TEST_P(StartupFolderNamedLikeAFileTest, IsNoStartupFile)
{
    // Only a regular file is read at start-up: a folder of that name is passed over.
    Viewer v;
    ASSERT_TRUE(QDir(v.exepath()).mkdir(QLatin1String(GetParam())));
    v.start();
    EXPECT_TRUE(v.messages.empty()) << v.messages.front().toStdString();
    EXPECT_EQ(v.state().lines[0], kBanner);
    const TSettingsBlock expected = startsettings();
    // Compares the whole block byte for byte, reserved fields included, with that of a start-up
    // that had no such folder.
    EXPECT_EQ(std::memcmp(&v.state().settings, &expected, sizeof expected), 0);
    EXPECT_TRUE(v.clock.running(v.window().painttimerid()));
}

// The suffix skips the 8 characters of "velmora.", leaving "sav" or "cfg", since a dot is not
// allowed in a test name.
INSTANTIATE_TEST_SUITE_P(Names, StartupFolderNamedLikeAFileTest,
                         ::testing::Values("velmora.sav", "velmora.cfg"),
                         [](const auto &info) { return std::string(info.param).substr(8); });

// ---- velmora.cfg ----

struct CharsetCase {
    // The charset stored in velmora.cfg, followed by the marks expected on the three menu items.
    std::int32_t charset;
    bool oem, ansi, russian;
};

std::ostream &operator<<(std::ostream &os, const CharsetCase &c)
{
    return os << c.charset;
}

class StartupCharsetTest : public ::testing::TestWithParam<CharsetCase>
{
};

TEST_P(StartupCharsetTest, SetsTheFontAndOnlyTheKnownMarks)
{
    const CharsetCase c = GetParam();
    Viewer v;
    TSettingsBlock s = startsettings();
    s.charset = c.charset;
    v.writerecordfile("velmora.cfg", s);
    auto &w = v.start();
    EXPECT_TRUE(v.messages.empty());
    EXPECT_EQ(w.font().charset, c.charset);
    EXPECT_EQ(checked(w, "OEM1"), c.oem);
    EXPECT_EQ(checked(w, "ANSI1"), c.ansi);
    EXPECT_EQ(checked(w, "RUSSIAN1"), c.russian);
}

// 161 has no menu item of its own: the font takes it, while the mark stays on ANSI1, where
// start-up had put it.
INSTANTIATE_TEST_SUITE_P(Charsets, StartupCharsetTest,
                         ::testing::Values(CharsetCase{0, false, true, false},
                                           CharsetCase{204, false, false, true},
                                           CharsetCase{255, true, false, false},
                                           CharsetCase{161, false, true, false}));

TEST(StartupConfigTest, CharsetAbove255IsARangeErrorAndTheViewerStaysUsable)
{
    Viewer v;
    TSettingsBlock s = startsettings();
    s.charset = 300;
    // These three values are valid and differ from the start values. That the spin boxes still
    // show 14, 24 and 32 proves that the error came before any of them was applied.
    s.fontsize = 30;
    s.interval = 50;
    s.numstrings = 20;
    v.writerecordfile("velmora.cfg", s);
    auto &w = v.start();
    ASSERT_EQ(v.messages.size(), 1u);
    EXPECT_EQ(v.messages[0], QStringLiteral("Range check error"));
    EXPECT_EQ(w.font().charset, 0);
    EXPECT_EQ(spintext(w, "spin1"), QStringLiteral("14"));
    EXPECT_EQ(spintext(w, "spin2"), QStringLiteral("24"));
    EXPECT_EQ(spintext(w, "spin3"), QStringLiteral("32"));
    // The rest of start-up did not run, but the paint timer did start.
    EXPECT_TRUE(v.clock.running(w.painttimerid()));
    EXPECT_EQ(v.clock.period(w.painttimerid()), 20u);
}

TEST(StartupConfigTest, ShortConfigIsAReadErrorAndKeepsTheStartValues)
{
    Viewer v;
    const QString text = v.writetext("book.txt", 50);
    TPositionRecord pos{};
    pos.line = 40;
    pos.textname.assign(QFile::encodeName(text).toStdString());
    v.writerecordfile("velmora.sav", pos);
    // 100 bytes are fewer than a settings block needs. The filler is not zero, so a partly copied
    // block would show up in the comparison below.
    v.writefile("velmora.cfg", std::string(100, '\x07'));
    auto &w = v.start();
    ASSERT_EQ(v.messages.size(), 1u);
    EXPECT_EQ(v.messages[0], QStringLiteral("Stream read error"));
    const TSettingsBlock start = startsettings();
    EXPECT_EQ(std::memcmp(&v.state().settings, &start, sizeof start), 0);
    // forloadpos did not run: the window keeps its layout colour, the text is not loaded.
    EXPECT_EQ(w.windowcolorvalue(), static_cast<std::int32_t>(0x80000011u));
    // 34 is the banner's list for 32 lines; the 50 lines of book.txt would have given another
    // count.
    EXPECT_EQ(v.state().textlist.count(), 34u);
    EXPECT_TRUE(v.clock.running(w.painttimerid()));
}

TEST(StartupConfigTest, ValuesOutsideTheControlsRangesAreAppliedAsStored)
{
    Viewer v;
    TSettingsBlock s = startsettings();
    s.fontsize = 8;
    // The saved shifts and the live ones get different values, so the spin boxes show which they
    // are filled from: 5000 is held at 1000 and -7 at 0, while 3 and 9 would have appeared
    // unchanged.
    s.savedhshift = 5000;
    s.hshift = 3;
    s.savedvshift = -7;
    s.vshift = 9;
    s.maxsymbols = 0;
    s.interval = 300;
    s.bgcolor = 0xFF0000;
    s.fontcolor = 0x00FF00;
    s.boldflag = 0;
    s.scrolly = 123;
    s.reserved4[0] = 0x5A;
    v.writerecordfile("velmora.cfg", s);
    auto &w = v.start();
    EXPECT_TRUE(v.messages.empty());
    const TSettingsBlock &now = v.state().settings;
    EXPECT_EQ(w.font().size, 8);
    // The box holds the value within its own range, 8 becoming 10, while the font above really
    // gets 8. If filling the box ran its change handler, the 10 would be written back over the
    // stored 8.
    EXPECT_EQ(spintext(w, "spin1"), QStringLiteral("10"));
    EXPECT_EQ(spintext(w, "spin2"), QStringLiteral("250"));
    EXPECT_EQ(spintext(w, "spin4"), QStringLiteral("1000"));
    EXPECT_EQ(spintext(w, "spin6"), QStringLiteral("0"));
    EXPECT_EQ(spintext(w, "Spin5"), QStringLiteral("1"));
    // No change handler ran: the state keeps every stored value.
    EXPECT_EQ(now.fontsize, 8);
    EXPECT_EQ(now.interval, 300);
    EXPECT_EQ(now.savedhshift, 5000);
    EXPECT_EQ(now.hshift, 3);
    EXPECT_EQ(now.savedvshift, -7);
    EXPECT_EQ(now.vshift, 9);
    EXPECT_EQ(now.maxsymbols, 0);
    // Taken from the file, not reset to the screen height of 768.
    EXPECT_EQ(now.scrolly, 123);
    EXPECT_EQ(now.reserved4[0], 0x5A);
    EXPECT_EQ(w.font().color, 0x00FF00);
    EXPECT_FALSE(w.font().bold);
    EXPECT_EQ(w.windowcolorvalue(), 0xFF0000);
    // percentcolor is not recomputed, the radio buttons keep their state.
    EXPECT_EQ(v.state().percentcolor, 0x1F1F1F);
    EXPECT_TRUE(w.findChild<QRadioButton *>("rb1")->isChecked());
}

struct NumstringsCase {
    std::int32_t stored;
    std::int32_t applied;
};

std::ostream &operator<<(std::ostream &os, const NumstringsCase &c)
{
    return os << c.stored;
}

class StartupNumstringsTest : public ::testing::TestWithParam<NumstringsCase>
{
};

TEST_P(StartupNumstringsTest, IsBroughtWithinTheWindowsSlots)
{
    const NumstringsCase c = GetParam();
    Viewer v;
    TSettingsBlock s = startsettings();
    s.numstrings = c.stored;
    v.writerecordfile("velmora.cfg", s);
    auto &w = v.start();
    EXPECT_TRUE(v.messages.empty());
    EXPECT_EQ(v.state().settings.numstrings, c.applied);
    EXPECT_TRUE(v.clock.running(w.painttimerid()));
    // Five periods of 20 ms.
    v.clock.advance(100); // a frame of the window, then the paint timer rests
    Viewer::processevents();
    EXPECT_GT(w.latestframe().number, 0u);
    EXPECT_FALSE(v.clock.running(w.painttimerid()));
}

// Values above 100 become 100 and negative ones become 1, but 0 is accepted and stays 0.
INSTANTIATE_TEST_SUITE_P(Stored, StartupNumstringsTest,
                         ::testing::Values(NumstringsCase{300, 100}, NumstringsCase{101, 100},
                                           NumstringsCase{-5, 1}, NumstringsCase{0, 0},
                                           NumstringsCase{100, 100}, NumstringsCase{7, 7}));

TEST(StartupConfigTest, BookmarksMarkTheirItemsOnlyWithoutAnArgument)
{
    // Each round has its own viewer and folder, so the marks of one cannot carry over into the
    // other.
    for (bool witharg : {false, true}) {
        SCOPED_TRACE(witharg ? "with an argument" : "without an argument");
        Viewer v;
        const QString text = v.writetext("book.txt", 300);
        TSettingsBlock s = startsettings();
        s.bookmark2 = 120;
        // A negative bookmark is treated like 0 and marks nothing, so only the pair for bookmark 2
        // can be checked.
        s.bookmark3 = -4;
        v.writerecordfile("velmora.cfg", s);
        auto &w = v.start(witharg ? QStringList{text} : QStringList{});
        EXPECT_TRUE(v.messages.empty());
        EXPECT_EQ(checked(w, "Bookmark21"), !witharg);
        EXPECT_EQ(checked(w, "Bookmark22"), !witharg);
        for (const char *name : {"Bookmark11", "Bookmark12", "Bookmark31", "Bookmark32"})
            EXPECT_FALSE(checked(w, name)) << name;
        // The argument suppresses the marks, not the value: the stored 120 is kept in both rounds.
        EXPECT_EQ(v.state().settings.bookmark2, 120);
    }
}

TEST(StartupConfigTest, ConfigSuppliesNumstringsForTheCommandLineText)
{
    Viewer v;
    const QString text = v.writetext("book.txt", 300);
    TSettingsBlock s = startsettings();
    s.numstrings = 10;
    v.writerecordfile("velmora.cfg", s);
    v.start({text});
    // The count of 10 must be in force before the text is placed. With the default of 32 the
    // bottom slot would be 32 and curline would be 32 too.
    EXPECT_EQ(v.state().curline, 10);
    EXPECT_EQ(topslot(v), Viewer::textline(0));
    EXPECT_EQ(v.state().lines[10], Viewer::textline(10));
}

// ---- Faults mended ----

TEST(StartupFaultTest, MissingTextOfThePositionFileLeavesAUsableViewer)
{
    Viewer v;
    const std::string missing = QFile::encodeName(v.path("moved.txt")).toStdString();
    TPositionRecord pos{};
    pos.line = 50;
    pos.textname.assign(missing);
    v.writerecordfile("velmora.sav", pos);
    auto &w = v.start();

    ASSERT_EQ(v.messages.size(), 1u);
    EXPECT_EQ(v.messages[0],
              QStringLiteral("Cannot open file ") + QFile::decodeName(missing.c_str()));
    ASSERT_TRUE(v.clock.running(w.painttimerid()));
    EXPECT_EQ(v.clock.period(w.painttimerid()), 20u);

    // Another text opened afterwards is broken, put in the window and painted.
    const QString text = v.writetext("other.txt", 100);
    {
        std::lock_guard guard(w.lock());
        v.state().curline = v.state().settings.numstrings;
        v.state().textname.assign(QFile::encodeName(text).toStdString());
    }
    velmora::entry(w.environment().showmessage, [&] { w.openreflow(); });
    // Still the one message from start-up, so opening the second text reported nothing.
    EXPECT_EQ(v.messages.size(), 1u);
    EXPECT_EQ(topslot(v), Viewer::textline(0));
    v.clock.advance(40);
    Viewer::processevents();
    EXPECT_FALSE(w.latestframe().image.isNull());
}

TEST(StartupFaultTest, LaterForloadposKeepsTheOpenTextOfACommandLineStart)
{
    Viewer v;
    const QString first = v.writetext("first.txt", 300);
    const QString second = v.writetext("second.txt", 300);
    auto &w = v.start({first});
    ASSERT_TRUE(v.messages.empty()) << v.messages.front().toStdString();

    // Another text, read on to line 150.
    {
        std::lock_guard guard(w.lock());
        // Set together with the name under one lock, so that openreflow, called after the lock is
        // released, finds a matching pair of text and line.
        v.state().curline = 150;
        v.state().textname.assign(QFile::encodeName(second).toStdString());
    }
    velmora::entry(w.environment().showmessage, [&] { w.openreflow(); });
    ASSERT_EQ(v.state().lines[32], Viewer::textline(150));

    // A settings block loaded later, as "LOAD CONFIG." does, with a bookmark and a width.
    TSettingsBlock s = v.state().settings;
    s.bookmark1 = 77;
    // Forces a reflow to narrower lines, so keeping the old index of 150 would end up at a
    // different place in the file.
    s.maxsymbols = 4;
    {
        std::lock_guard guard(w.lock());
        v.state().settings = s;
    }
    velmora::guarded(w.environment().showmessage, [&] { w.forloadpos(); });
    EXPECT_TRUE(v.messages.empty()) << v.messages.front().toStdString();

    const ViewerState &st = v.state();
    EXPECT_EQ(st.textname.str(), QFile::encodeName(second).toStdString());
    // The bottom line is where it was in the text: the start of line 150 of the file.
    EXPECT_FALSE(st.lines[32].empty());
    EXPECT_TRUE(Viewer::textline(150).starts_with(st.lines[32])) << st.lines[32];
    EXPECT_EQ(st.settings.bookmark1, 77) << "a loaded block's bookmark is taken as stored";
    // The viewer was started with an argument, which keeps a start-up from marking bookmarks. A
    // block loaded later is marked all the same.
    EXPECT_TRUE(checked(w, "Bookmark11"));
    EXPECT_TRUE(checked(w, "Bookmark12"));
    // Broken again at the loaded width: "line " and the number come apart.
    EXPECT_EQ(spintext(w, "Spin5"), QStringLiteral("4"));
    EXPECT_LE(st.lines[32].size(), 4u);
    // 300 lines in at least two pieces each make 600, and the empty tail comes on top.
    EXPECT_GT(st.textlist.count(), 600u);
}

TEST(StartupFaultTest, LaterForloadposAfterLoadConfigThroughTheChooser)
{
    Viewer v;
    const QString first = v.writetext("first.txt", 300);
    const QString second = v.writetext("second.txt", 300);
    TSettingsBlock s = startsettings();
    s.bookmark3 = 9;
    auto &w = v.start({first});
    v.writerecordfile("other.cfg", s);

    // The chooser takes three steps: a command opens it, Edit4 receives the name and btn11Click
    // confirms. The config is loaded further down through the same field and button, so the
    // command that opened the chooser decides what is done with the name.
    w.open2Click();
    w.findChild<QLineEdit *>("Edit4")->setText(second);
    w.btn11Click();
    ASSERT_EQ(v.state().textname.str(), QFile::encodeName(second).toStdString());
    v.key(velmora::vk::Next);
    const std::int32_t line = v.state().curline;
    // One page down from the first position: 32 + 32.
    ASSERT_EQ(line, 64);

    w.configloadClick();
    w.findChild<QLineEdit *>("Edit4")->setText(QStringLiteral("other.cfg"));
    w.btn11Click();
    EXPECT_TRUE(v.messages.empty()) << v.messages.front().toStdString();
    EXPECT_EQ(v.state().textname.str(), QFile::encodeName(second).toStdString());
    EXPECT_EQ(v.state().curline, line);
    EXPECT_EQ(v.state().lines[32], Viewer::textline(64));
    // The bookmark is set only in other.cfg, so its mark proves that the file was read and
    // applied, not merely that the text stayed.
    EXPECT_TRUE(checked(w, "Bookmark31"));
}

// ---- Activation and shutdown ----

TEST(StartupLifecycleTest, ActivationRaisesEveryThreadTheTimerThreadIncluded)
{
    // Raising the priority needs the right to; without it the result is ignored.
    if (::geteuid() != 0)
        GTEST_SKIP() << "raising the priority needs root";
    velmora::RealTimerService service; // its thread runs before the window starts
    // The service and the folder are declared before the window and so are destroyed after it. The
    // environment holds a pointer to the service, which must stay valid until then.
    QTemporaryDir dir;
    velmora::VelmoraEnv env;
    env.screen = env.monitor = QSize(320, 240);
    env.exepath = QFile::encodeName(dir.path()).toStdString() + '/';
    env.timers = &service;
    velmora::TVELMORA1 w(env);
    w.FormActivate();
    // Read while the window is still active, then the window is closed before the assertions,
    // because a failing ASSERT leaves the test at once.
    const std::vector<int> nices = velmora::test::threadnices();
    w.FormClose();
    // At least this thread and the timer thread; with fewer, the loop below would prove nothing
    // about the latter.
    ASSERT_GE(nices.size(), 2u);
    for (int nice : nices)
        EXPECT_EQ(nice, -10);
}

TEST(StartupLifecycleTest, ActivatingAgainStartsNothingTwice)
{
    Viewer v;
    auto &w = v.start();
    const std::uint32_t paint = w.painttimerid();
    // Called directly and then again through a real show and activation, as both ways lead into
    // start-up.
    w.FormActivate();
    w.show();
    w.activateWindow();
    Viewer::processevents();
    Viewer::processevents();
    EXPECT_EQ(v.clock.count(), 1u);
    EXPECT_EQ(w.painttimerid(), paint);
    auto *box2 = w.findChild<QListWidget *>("box2");
    // Filling the list a second time would give 84.
    EXPECT_EQ(box2->count(), 42);
}

TEST(StartupLifecycleTest, FirstShowStartsTheViewerWithoutAnyActivation)
{
    Viewer v;
    auto &w = v.create();
    // show() merely queues the start, so the viewer counts as started after the events have been
    // processed.
    EXPECT_FALSE(w.started());
    w.show();
    Viewer::processevents();
    EXPECT_TRUE(w.started());
    EXPECT_EQ(v.state().lines[0], kBanner);
    EXPECT_EQ(v.clock.count(), 1u);
    w.hide();
    w.show();
    Viewer::processevents();
    EXPECT_EQ(v.clock.count(), 1u);
}

TEST(StartupLifecycleTest, ClosingStopsBothTimersOnceAndWritesNothing)
{
    Viewer v;
    const QString text = v.writetext("book.txt", 300);
    auto &w = v.start({text});
    v.key(velmora::vk::Space);
    ASSERT_EQ(v.clock.count(), 2u); // paint and scroll
    w.show();
    w.item("EXITOFPROGRAM1")->trigger();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(v.clock.count(), 0u);
    EXPECT_EQ(w.painttimerid(), 0u);
    w.close();
    // The window is already closed by the menu item, so this and the close() before it check that
    // shutting down again does no harm.
    w.FormClose();
    EXPECT_EQ(v.clock.count(), 0u);
    v.clock.advance(1000);
    // Nothing saved on the way out; no start-up afterwards.
    EXPECT_FALSE(QFile::exists(v.path("velmora.sav")));
    EXPECT_FALSE(QFile::exists(v.path("velmora.cfg")));
    // A late activation must not bring back the timers that closing has stopped.
    w.FormActivate();
    EXPECT_EQ(v.clock.count(), 0u);
    EXPECT_TRUE(v.messages.empty());
}

TEST(StartupLifecycleTest, ClosedBeforeTheQueuedStartStartsNoTimer)
{
    Viewer v;
    auto &w = v.create();
    w.show();
    // Closed while the start is still waiting in the event queue; when the events are processed,
    // the queued call must find the window closed and do nothing.
    w.close();
    Viewer::processevents();
    EXPECT_EQ(v.clock.count(), 0u);
}

} // namespace

namespace {

TEST(StartupSpinTest, LengthLimitBindsTypingOnly)
{
    // The tall screen brings the line count to its limit of 100, the one case where spin3 needs
    // three digits.
    Viewer v(QSize(1920, 2560));
    auto &w = v.start();
    auto *spin3 = w.findChild<velmora::SpinEdit *>("spin3");
    EXPECT_EQ(spin3->text(), QStringLiteral("100")); // set by code in a 2-character field
    auto *spin1 = w.findChild<velmora::SpinEdit *>("spin1");
    spin1->findChild<QLineEdit *>()->clear();
    // The keys go to the inner line edit, where the length limit applies: the fourth character is
    // refused and "123" remains.
    QTest::keyClicks(spin1->findChild<QLineEdit *>(), QStringLiteral("1234"));
    EXPECT_EQ(spin1->text(), QStringLiteral("123"));
}

} // namespace
