// infopanels_test.cpp - the information, help and about panels.
#include "panelhelpers.h"

#include "codepage.h"

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QStringDecoder>

#include <sys/stat.h>

#include <functional>

using namespace velmora;
using namespace velmora::test;

namespace {

// Looks the label up by object name and reads its text on every call, so a test can compare the
// same label before and after a command.
QString labeltext(TVELMORA1 &w, const char *name)
{
    return control<QLabel>(w, name)->text();
}

// Puts a path into the state as bytes in the encoding the file system uses. The commands read
// textname from there, so this has to run before the command under test is triggered.
void settextname(TVELMORA1 &w, const QString &path)
{
    const QByteArray bytes = QFile::encodeName(path);
    // The length is passed along with the pointer, so an empty path becomes an empty name. The
    // view points into bytes, which therefore has to live until assign returns.
    w.state().textname.assign(std::string_view(bytes.constData(), bytes.size()));
}

/// Shows the window and makes it the active one, so that focus moves can be seen.
void activate(TVELMORA1 &w)
{
    // Only a visible window can become active, so show comes first. The events are processed last,
    // because activation and focus changes arrive as events and focusWidget would otherwise still
    // give the old answer.
    w.show();
    QApplication::setActiveWindow(&w);
    Viewer::processevents();
}

} // namespace

// ---- Information: the file lines ----

struct FileCase {
    // Used as the suffix of the test's name, so it has to be unique and made of letters, digits
    // and underscores.
    const char *what;
    // Prepares the text in the viewer's folder; returns the path textname names.
    std::function<QString(Viewer &)> prepare;
    // The whole text expected in Label16, in UTF-8. It holds only the part of the path after the
    // last separator: the folder case passes exepath() plus "." and expects "FILE NAME:  .".
    const char *name;
    // The whole text expected in Label15: the size in bytes, or UNKNOWN when the path names no
    // regular file.
    const char *size;
};

class InfoFileTest : public ::testing::TestWithParam<FileCase>
{
};

// The text in the viewer and the file on disk are independent here. The line count comes from the
// 100 lines set by hand, so "LINES: 111" holds for every case, even for a missing file. In the
// trailingblank case textname is one blank longer than the name on disk; the blank stays in the
// name line, yet the size of 3 bytes is still found.
TEST_P(InfoFileTest, NameAndSizeLines)
{
    const FileCase &c = GetParam();
    Viewer v;
    TVELMORA1 &w = v.create();
    settextbyhand(w, 100, 10, 10);
    // prepare creates the file and returns the path in one go. Both have to be done before the
    // trigger, because the command looks at the file when it runs.
    settextname(w, c.prepare(v));
    w.item("info1")->trigger();

    EXPECT_FALSE(control<QWidget>(w, "Panel4")->isHidden());
    EXPECT_EQ(labeltext(w, "Label16"), QString::fromUtf8(c.name));
    EXPECT_EQ(labeltext(w, "Label15"), QString::fromUtf8(c.size));
    EXPECT_EQ(labeltext(w, "Label11"), QStringLiteral("LINES: 111"));
    // A size that cannot be found is reported by UNKNOWN in the label alone, not by an error
    // message.
    EXPECT_TRUE(v.messages.empty());
    // The label shows its whole text.
    auto *size = control<QLabel>(w, "Label15");
    EXPECT_GE(size->width(), size->sizeHint().width());
}

// A text that may only be read shows its size too: the size is taken without write
// access (for root, who may write anyway, the line is the same).
INSTANTIATE_TEST_SUITE_P(
    Info, InfoFileTest,
    ::testing::Values(
        FileCase{"plain",
                 [](Viewer &v) { return v.writefile("book.txt", std::string(12345, 'a')); },
                 "FILE NAME:  book.txt", "FILE SIZE:  12345 byte"},
        FileCase{"readonly",
                 [](Viewer &v) {
                     // The file is written first and loses its write permission afterwards; in the
                     // other order an ordinary user could not fill it.
                     const QString p = v.writefile("locked.txt", std::string(12345, 'b'));
                     EXPECT_EQ(::chmod(QFile::encodeName(p).constData(), 0444), 0);
                     return p;
                 },
                 "FILE NAME:  locked.txt", "FILE SIZE:  12345 byte"},
        FileCase{"trailingblank",
                 [](Viewer &v) { return v.writefile("joined.txt", "abc") + QLatin1Char(' '); },
                 "FILE NAME:  joined.txt ", "FILE SIZE:  3 byte"},
        FileCase{"empty", [](Viewer &v) { return v.writefile("empty.txt", ""); },
                 "FILE NAME:  empty.txt", "FILE SIZE:  0 byte"},
        FileCase{"cyrillicname",
                 [](Viewer &v) {
                     return v.writefile(QString::fromUtf8("книга.txt"), std::string(7, 'c'));
                 },
                 "FILE NAME:  книга.txt", "FILE SIZE:  7 byte"},
        FileCase{"missing", [](Viewer &v) { return v.path("gone.txt"); }, "FILE NAME:  gone.txt",
                 "UNKNOWN"},
        FileCase{"folder", [](Viewer &v) { return v.exepath() + QStringLiteral("."); },
                 "FILE NAME:  .", "UNKNOWN"},
        FileCase{"notext", [](Viewer &) { return QString(); }, "FILE NAME:  ", "UNKNOWN"}),
    [](const auto &info) { return std::string(info.param.what); });

// ---- Information: lines and pages ----

struct PagesCase {
    // Lines of text without the empty tail. The expected LINES value is this number plus 11.
    int brokenlines;
    int curline;
    const char *lines;
    const char *pages;
    const char *curentline;
    const char *curentpage;
};

class InfoPagesTest : public ::testing::TestWithParam<PagesCase>
{
};

TEST_P(InfoPagesTest, CountsAndPagesRoundHalvesToEven)
{
    const PagesCase &c = GetParam();
    Viewer v;
    TVELMORA1 &w = v.create();
    settextbyhand(w, c.brokenlines, 10, c.curline);
    w.item("info1")->trigger();
    EXPECT_EQ(labeltext(w, "Label11"), QLatin1String(c.lines));
    EXPECT_EQ(labeltext(w, "Label10"), QLatin1String(c.pages));
    EXPECT_EQ(labeltext(w, "Label14"), QLatin1String(c.curentline));
    EXPECT_EQ(labeltext(w, "Label12"), QLatin1String(c.curentpage));
}

// The count holds the 11 empty lines after the text: 100 broken lines make 111 lines,
// 11.1 pages; 125 -> 12.5 -> 12 and 135 -> 13.5 -> 14; curline 25 -> 2, 35 -> 4.
INSTANTIATE_TEST_SUITE_P(
    Info, InfoPagesTest,
    ::testing::Values(
        PagesCase{100, 10, "LINES: 111", "PAGES: 11", "CURENT LINE: 10", "CURENT PAGE: 1"},
        PagesCase{114, 25, "LINES: 125", "PAGES: 12", "CURENT LINE: 25", "CURENT PAGE: 2"},
        PagesCase{124, 35, "LINES: 135", "PAGES: 14", "CURENT LINE: 35", "CURENT PAGE: 4"},
        PagesCase{100, 15, "LINES: 111", "PAGES: 11", "CURENT LINE: 15", "CURENT PAGE: 2"}));

TEST(Info, ValuesAreTakenWhenTheCommandRunsAndFocusGoesToTheExitButton)
{
    Viewer v;
    TVELMORA1 &w = v.create();
    // Without an active window the focus move to btn16 could not be observed.
    activate(w);
    settextbyhand(w, 100, 10, 10);
    w.item("info1")->trigger();
    auto *btn16 = control<QAbstractButton>(w, "btn16");
    EXPECT_EQ(w.focusWidget(), btn16);

    // Later scrolling does not change the panel; running the command again does.
    w.state().curline = 60;
    EXPECT_EQ(labeltext(w, "Label14"), QStringLiteral("CURENT LINE: 10"));
    w.item("info1")->trigger();
    EXPECT_EQ(labeltext(w, "Label14"), QStringLiteral("CURENT LINE: 60"));
    EXPECT_EQ(labeltext(w, "Label12"), QStringLiteral("CURENT PAGE: 6"));

    // Enter on the focused exit button closes the panel and nothing else.
    w.state().scrolling = 1;
    QTest::keyClick(btn16, Qt::Key_Return);
    EXPECT_TRUE(control<QWidget>(w, "Panel4")->isHidden());
    EXPECT_FALSE(v.clock.running(w.scrolltimerid()));
    EXPECT_TRUE(v.messages.empty());
}

// With numstrings at 0 the page count would be 116... / 0 in spirit: the floating point division
// raises an error, which reaches the user as exactly one message.
TEST(Info, NoLinesInTheWindowFailsLikeTheDivisionItIs)
{
    // numstrings 0 comes only from a settings file: the page lines cannot be computed.
    Viewer v;
    TVELMORA1 &w = v.create();
    settextbyhand(w, 5, 0, 0);
    settextname(w, v.writefile("small.txt", "12345"));
    w.item("info1")->trigger();
    EXPECT_EQ(v.messages, std::vector<QString>{QStringLiteral("Floating point division by zero")});
    // The size is shown in spite of the error, so it must not depend on the page calculation or
    // come after it.
    EXPECT_EQ(labeltext(w, "Label15"), QStringLiteral("FILE SIZE:  5 byte"));
}

// ---- Help ----

namespace {

/// The help text's bytes as stored.
QByteArray helpbytes()
{
    // A path starting with ":/" is read from the Qt resources built into the program, so no file
    // has to lie beside the test.
    QFile f(QStringLiteral(":/help.txt"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

} // namespace

TEST(Help, TheStoredTextIsWindows1251WithTheStructureOfTheManual)
{
    const QByteArray bytes = helpbytes();
    // Single-byte Cyrillic, not UTF-8.
    QStringDecoder utf8(QStringDecoder::Utf8);
    // The decoder notes errors while it decodes, so this call has to come before hasError is
    // asked. The decoded string itself is not needed.
    const QString asutf8 = utf8.decode(bytes);
    EXPECT_TRUE(utf8.hasError());
    const QString text = decodebytes(std::string_view(bytes.constData(), bytes.size()), 204);
    // The round trip has to give back every byte. A byte that decoded to a replacement character
    // would be encoded differently and show up here.
    EXPECT_EQ(encodetext(text, 204), bytes.toStdString());

    // Splitting at CR LF leaves an empty string after the last line break. It is taken off before
    // the lines are counted; otherwise the count would be 114.
    QStringList lines = text.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.takeLast(), QString()); // the last line ends too
    EXPECT_EQ(lines.size(), 113);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("\"VELMORA\"")));
    EXPECT_TRUE(lines[2].isEmpty());
    EXPECT_TRUE(lines[3].startsWith(QLatin1Char(' '))) << "the Description heading is indented";

    // Every Latin word in double quotes, letter for letter, in the order of the manual.
    const char *const quoted[] = {"\"VELMORA\"",
                                  "\"OPEN-->OPEN TEXT\"",
                                  "\"SAVE-->SAVE POSITION\"",
                                  "\"LOAD-->LOAD POSITION\"",
                                  "\"DECREASE SPEED\"",
                                  "\"CHARSET\"",
                                  "\"UTF-8(UNICODE charset)\"",
                                  "\"CHARSET\"",
                                  "\"FONT...\"",
                                  "\"SIZE\"",
                                  "\"INTERVAL\"",
                                  "\"NUMBER OF STRING\"",
                                  "\"COLOR\"",
                                  "\"FONT\"",
                                  "\"FORMATING\"",
                                  "\"SHIFT TO VERTICTAL\"",
                                  "\"SHIFT TO HORIZONTAL\"",
                                  "\"SYMBOLS IN STRING, AT MOST\"",
                                  "\"FIND TEXT\"",
                                  "\"FIND\"",
                                  "\"INFORMATION\"",
                                  "\"BOOKMARKS-->SET\"",
                                  "\"BOOKMARKS-->GO\"",
                                  "\"HELP\"",
                                  "\"number of string\"",
                                  "\"charset\"",
                                  "\"FONT...\"",
                                  "\"open text\"",
                                  "\"FONT...\"",
                                  "\"FORMATTING...\""};
    // The search for each phrase starts one character after the previous hit. This enforces the
    // order and makes a repeated phrase such as "CHARSET" need a second place in the text. The
    // search minds the case, so "charset" is a phrase of its own.
    qsizetype at = 0;
    for (const char *q : quoted) {
        const qsizetype found = text.indexOf(QLatin1String(q), at);
        EXPECT_GE(found, 0) << q;
        // After a miss the position stays at the last hit, so one missing phrase does not make the
        // following ones fail too.
        if (found >= 0)
            at = found + 1;
    }
    for (const char *plain : {"'velmora.cfg'", "'velmora.sav'", "TRUE TYPE", "SAVE POSITION",
                              "NAME - MS Serif", "SIZE - 22", "INTERVAL - 39",
                              "NUMBER OF STRING - 15", "SYMBOLS IN STRING, AT MOST - 47", "150"})
        EXPECT_TRUE(text.contains(QLatin1String(plain))) << plain;

    // The two menu paths broken over two lines.
    const qsizetype speed = lines.indexOf(QRegularExpression(QStringLiteral(".*SCROLL SPEED-->$")));
    ASSERT_GE(speed, 0);
    EXPECT_TRUE(lines[speed + 1].trimmed().startsWith(QStringLiteral("INCREASE SPEED")));
    // The list search matches the expression against a whole line, which is why it begins with
    // ".*". It returns -1 when no line fits, and the ASSERT stops the test before that could be
    // used as an index.
    const qsizetype exit = lines.indexOf(QRegularExpression(QStringLiteral(".*EXIT-->$")));
    ASSERT_GE(exit, 0);
    EXPECT_TRUE(lines[exit + 1].trimmed().startsWith(QStringLiteral("EXIT OF PROGRAM")));

    // Twelve numbered instructions, fifteen keys, seven notes, four steps.
    const auto numbered = [&](qsizetype from, qsizetype to) {
        // Counts the lines from from up to, but not including, to that begin with digits, a dot
        // and a blank. Continuation lines do not count, and the numbers themselves are not checked
        // for running order.
        int n = 0;
        for (qsizetype i = from; i < to; ++i)
            n += lines[i].contains(QRegularExpression(QStringLiteral("^\\d+\\. ")));
        return n;
    };
    // The first key line is the anchor for the rest of the test: headings, blank lines and notes
    // are found by their distance from it, so one inserted line in the manual shifts several
    // checks.
    const qsizetype keys =
        lines.indexOf(QRegularExpression(QStringLiteral("^LEFT MOUSE, SPACE.*")));
    ASSERT_GE(keys, 0);
    EXPECT_TRUE(lines[keys - 1].startsWith(QLatin1Char(' '))) << "the keys heading is indented";
    EXPECT_TRUE(lines[keys - 2].isEmpty());
    EXPECT_EQ(numbered(4, keys), 12);
    // Prefixes in line order. Key k has to stand at lines[keys + k], so each key takes exactly one
    // line.
    const char *const keynames[] = {
        "LEFT MOUSE, SPACE", "POPUP MENU", "+ ", "- ", "CTRL+F1..F3", "F1..F3", "HOME", "END",
        "PAGE UP",           "PAGE DOWN",  "",   "",   "F5",          "F12",    "F8"};
    for (int k = 0; k < 15; ++k)
        EXPECT_TRUE(lines[keys + k].startsWith(QLatin1String(keynames[k])))
            << lines[keys + k].toStdString();
    // Offsets 12 and 13 are the lines of F5 and F12 in the table above.
    EXPECT_TRUE(lines[keys + 12].contains(QStringLiteral("velmora.sav")));
    EXPECT_TRUE(lines[keys + 13].contains(QStringLiteral("velmora.sav")));
    EXPECT_TRUE(lines[keys + 15].isEmpty());
    EXPECT_TRUE(lines[keys + 17].isEmpty());
    // The notes start at keys + 18 and run to the first empty line. The lambda returns how many
    // lines they take, so example is the index of that empty line, or lines.size() if there is
    // none.
    const qsizetype example = keys + 18 + [&] {
        qsizetype i = keys + 18;
        while (i < lines.size() && !lines[i].isEmpty())
            ++i;
        return i - (keys + 18);
    }();
    EXPECT_EQ(numbered(keys + 18, example), 7);
    ASSERT_LT(example + 1, lines.size());
    EXPECT_TRUE(lines[example + 1].startsWith(QLatin1Char(' ')))
        << "the example heading is indented";
    EXPECT_EQ(numbered(example + 2, lines.size()), 4);
}

TEST(Help, PanelShowsTheDecodedTextWithoutMovingTheFocus)
{
    Viewer v;
    TVELMORA1 &w = v.create();
    activate(w);
    QWidget *before = w.focusWidget();
    w.item("HELP1")->trigger();
    EXPECT_FALSE(control<QWidget>(w, "Panel6")->isHidden());
    EXPECT_EQ(w.focusWidget(), before);

    auto *memo = control<QPlainTextEdit>(w, "Memo1");
    const QByteArray bytes = helpbytes();
    QString want = decodebytes(std::string_view(bytes.constData(), bytes.size()), 204);
    // The edit separates its lines with a bare line feed, so the stored CR LF pairs are turned
    // into that form before comparing.
    want.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // The last line break is dropped. Kept, it would begin one more, empty block, giving 114
    // instead of the 113 lines of the manual.
    want.chop(1);
    EXPECT_EQ(memo->toPlainText(), want);
    EXPECT_EQ(memo->document()->blockCount(), 113);
    EXPECT_TRUE(memo->isReadOnly());
    EXPECT_TRUE(memo->toPlainText().contains(QString::fromUtf8("ОПИСАНИЕ")));

    // Shown again: the same text, once.
    control<QAbstractButton>(w, "btn17")->click();
    EXPECT_TRUE(control<QWidget>(w, "Panel6")->isHidden());
    w.item("HELP1")->trigger();
    // Appending to the old text instead of replacing it would raise the block count.
    EXPECT_EQ(memo->document()->blockCount(), 113);
}

// ---- About ----

struct AboutCase {
    // The viewer's screen size, followed by the position at which the panel's top left corner is
    // expected.
    int width;
    int height;
    int left;
    int top;
};

class AboutTest : public ::testing::TestWithParam<AboutCase>
{
};

// Each coordinate is half the space left over, rounded with halves going to the even number. For a
// width of 1920 this is (1920 - 217) / 2 = 851.5, giving 852.
TEST_P(AboutTest, CentredEachTimeWithTheFocusOnItsButton)
{
    const AboutCase &c = GetParam();
    Viewer v(QSize(c.width, c.height));
    TVELMORA1 &w = v.create();
    activate(w);
    auto *panel = control<QWidget>(w, "Panel7");
    w.item("ABOUT1")->trigger();
    EXPECT_FALSE(panel->isHidden());
    EXPECT_EQ(panel->pos(), QPoint(c.left, c.top));
    EXPECT_EQ(labeltext(w, "Label19"), QStringLiteral("VELMORA    ver. 1.2"));
    auto *credit = control<QLabel>(w, "Label18");
    EXPECT_FALSE(credit->text().isEmpty());
    EXPECT_GE(credit->width(), credit->sizeHint().width());
    // Together with the width check this keeps the credit text both uncut and inside the panel.
    EXPECT_LE(credit->geometry().right(), panel->width());
    auto *button = control<QAbstractButton>(w, "Button1");
    EXPECT_EQ(w.focusWidget(), button);

    // Enter closes it; dragged away and opened again, it is centred again.
    QTest::keyClick(button, Qt::Key_Return);
    EXPECT_TRUE(panel->isHidden());
    // Moves the hidden panel to a place no case expects, so the next check fails if the position
    // is worked out only on the first opening.
    panel->move(3, 5);
    w.item("ABOUT1")->trigger();
    EXPECT_EQ(panel->pos(), QPoint(c.left, c.top));
    EXPECT_TRUE(v.messages.empty());
}

// 217 x 73: 1024 -> 403.5 -> 404, 1366 -> 574.5 -> 574; 768 -> 347.5 -> 348,
// 1080 -> 503.5 -> 504.
INSTANTIATE_TEST_SUITE_P(About, AboutTest,
                         ::testing::Values(AboutCase{1024, 768, 404, 348},
                                           AboutCase{1366, 1080, 574, 504},
                                           AboutCase{1920, 1080, 852, 504}));

// Opens three panels through their commands and closes the middle one with btn17. The other two
// have to stay, so neither opening nor closing a panel may hide the rest.
TEST(InfoPanels, SeveralCanBeOpenAtOnce)
{
    Viewer v;
    TVELMORA1 &w = v.create();
    settextbyhand(w, 10, 10, 10);
    for (const char *item : {"info1", "HELP1", "ABOUT1"})
        w.item(item)->trigger();
    for (const char *panel : {"Panel4", "Panel6", "Panel7"})
        EXPECT_FALSE(control<QWidget>(w, panel)->isHidden()) << panel;
    control<QAbstractButton>(w, "btn17")->click();
    EXPECT_FALSE(control<QWidget>(w, "Panel4")->isHidden());
    EXPECT_FALSE(control<QWidget>(w, "Panel7")->isHidden());
}
