// textload_test.cpp - the reflow: the text read and broken into textlist with its empty
// tail, the window refilled, the width stored; failures change nothing; the hourglass
// never stays.
#include "testenv.h"

#include "errors.h"
#include "spinedit.h"

#include <QDir>
#include <QGuiApplication>

#include <functional>
#include <string>
#include <vector>

using velmora::test::Viewer;
using namespace std::string_literals;

namespace {

// Copies each entry into a string of its own, so a result taken before a reflow can still be
// compared after textlist has been rebuilt.
std::vector<std::string> linesof(const velmora::TextList &list)
{
    std::vector<std::string> out;
    for (std::size_t i = 0; i < list.count(); ++i)
        out.emplace_back(list[i]);
    return out;
}

// tail is the expected number of empty lines, numstrings + 1: the fixture's numstrings of 2 gives
// 3.
std::vector<std::string> withtail(std::vector<std::string> lines, std::size_t tail)
{
    lines.insert(lines.end(), tail, std::string());
    return lines;
}

// Each test gets a window built with create() alone, so start-up has not run and the state holds
// what SetUp puts there. A reflow is then run either by calling Spin5Change directly, where an
// error reaches the test as an exception, or by changing the spin's value, where it ends up in
// v.messages.
class Reflow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = &v.create();
        spin = window->findChild<velmora::SpinEdit *>(QStringLiteral("Spin5"));
        // A fatal failure here keeps the test body from running with a null spin.
        ASSERT_NE(spin, nullptr);
        auto &st = v.state();
        st.settings.numstrings = 2;
        st.settings.maxsymbols = 60;
        // A successful reflow sets scrolly back to this value, so tests give scrolly something
        // else beforehand to see whether that happened.
        st.basey = 700;
    }
    void TearDown() override
    {
        // Override cursors form a stack shared by the whole application; emptying it keeps a
        // cursor left by a failed test out of the next one.
        while (QGuiApplication::overrideCursor() != nullptr)
            QGuiApplication::restoreOverrideCursor();
    }
    /// Sets the width without running the reflow (no text open yet).
    void setwidth(int width)
    {
        auto &st = v.state();
        // A copy, because the name is blanked while setValue triggers the change handler; with no
        // name that handler leaves the text and the stored width alone.
        const velmora::ShortString name = st.textname;
        st.textname.assign("");
        spin->setValue(width);
        st.textname = name;
    }
    // Only names the text; the file is read by the next Spin5Change.
    void open(const std::string &path) { v.state().textname.assign(path); }
    // Gives a missing exception a text of its own, so a comparison with the expected message fails
    // readably.
    std::string errorof(const std::function<void()> &f)
    {
        try {
            f();
        } catch (const std::exception &e) {
            return e.what();
        }
        return "no error";
    }

    Viewer v;
    // Both pointers are borrowed: v owns the window, and the spin is found among the window's
    // children.
    velmora::TVELMORA1 *window = nullptr;
    velmora::SpinEdit *spin = nullptr;
};

TEST_F(Reflow, BreaksTheTextAddsTheTailRefillsTheWindowAndStoresTheWidth)
{
    setwidth(10);
    open(v.writefile("book.txt", "ab\r\ncd\r\nefghijklmnop").toStdString());
    auto &st = v.state();
    st.curline = 3;
    st.settings.scrolly = 5;
    window->Spin5Change();

    // At width 10 the two short lines share one list line and the long one is cut after 9 letters.
    // The final empty string is the text's own last line, index 3, ahead of the three tail lines.
    EXPECT_EQ(linesof(st.textlist), withtail({"abcd", "efghijklm", "nop", ""}, 3));
    EXPECT_EQ(st.settings.maxsymbols, 10);
    // The window ends at curline: slot numstrings holds line 3.
    EXPECT_EQ(st.lines[2], "");
    EXPECT_EQ(st.lines[1], "nop");
    EXPECT_EQ(st.lines[0], "efghijklm");
    EXPECT_EQ(st.settings.scrolly, 700);
    // 3 of 7 lines, tail included, is 42.9, rounded to 43.
    EXPECT_EQ(st.percenttext, "43%");
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // A step of the width control breaks the text again at the new width; the bottom
    // line, the empty last line of the text, is that line again.
    spin->setValue(4);
    EXPECT_TRUE(v.messages.empty());
    // At width 4 "ab" and "cd" no longer fit together, so the text takes 7 lines instead of 4 and
    // its empty last line moves from index 3 to 6; curline has to follow it.
    EXPECT_EQ(linesof(st.textlist), withtail({"ab", "cd", "efg", "hijk", "lmno", "p", ""}, 3));
    EXPECT_EQ(st.settings.maxsymbols, 4);
    EXPECT_EQ(st.curline, 6);
    EXPECT_EQ(st.lines[2], "");
    EXPECT_EQ(st.lines[1], "p");
}

TEST_F(Reflow, LeavesTheRestOfTheStateAlone)
{
    open(v.writefile("book.txt", "one two three four five six\n").toStdString());
    auto &st = v.state();
    st.curline = 1;
    // Scrolling is on, yet both timer ids must still be 0 at the end: a reflow starts no timer.
    st.scrolling = 1;
    st.foundflag = 1;
    st.findline = 7;
    st.settings.bookmark1 = 11;
    st.settings.bookmark2 = 12;
    st.settings.bookmark3 = 13;
    window->Spin5Change();
    EXPECT_EQ(st.curline, 1);
    EXPECT_EQ(st.scrolling, 1);
    EXPECT_EQ(st.foundflag, 1);
    EXPECT_EQ(st.findline, 7);
    EXPECT_EQ(st.settings.bookmark1, 11);
    EXPECT_EQ(st.settings.bookmark2, 12);
    EXPECT_EQ(st.settings.bookmark3, 13);
    EXPECT_EQ(st.textname.str(), v.path("book.txt").toStdString());
    EXPECT_EQ(window->scrolltimerid(), 0u);
    EXPECT_EQ(window->painttimerid(), 0u);
}

TEST_F(Reflow, EmptyTailFollowsNumstringsBroughtIntoTheWindow)
{
    struct Case {
        int numstrings;
        std::size_t tail;
    };
    // The tail is numstrings limited to 0 through 100, plus one: 250 gives 101 and -3 gives 1.
    for (const Case c : {Case{15, 16}, Case{0, 1}, Case{100, 101}, Case{250, 101}, Case{-3, 1}}) {
        v.state().settings.numstrings = c.numstrings;
        open(v.writefile("empty.txt", "").toStdString());
        window->Spin5Change();
        // An empty file gives one empty line, then the tail.
        EXPECT_EQ(v.state().textlist.count(), 1 + c.tail) << c.numstrings;
    }
    v.state().settings.numstrings = 15;
    // The s suffix keeps the NUL and what follows it in the string; a plain literal would end at
    // the NUL and write an empty file. The text is expected to end at that byte.
    open(v.writefile("nul.txt", "\0text after the NUL\r\n"s).toStdString());
    window->Spin5Change();
    EXPECT_EQ(linesof(v.state().textlist), withtail({""}, 16));
}

TEST_F(Reflow, NamesAreTakenAgainstTheCurrentFolderAndWithoutTrailingBlanks)
{
    setwidth(20);
    v.writefile("book.txt", "Hello world");
    ASSERT_TRUE(QDir::setCurrent(v.exepath()));
    for (const char *name : {"book.txt", "book.txt ", "book.txt   "}) {
        // Emptied so that each spelling of the name has to load the text itself, not pass on the
        // previous round's result.
        v.state().textlist.clear();
        open(name);
        window->Spin5Change();
        EXPECT_EQ(linesof(v.state().textlist), withtail({"Hello world", ""}, 3)) << name;
    }
}

TEST_F(Reflow, AFileThatCannotBeOpenedChangesNothingAndReportsItsPath)
{
    setwidth(10);
    const std::string book = v.writefile("book.txt", "The quick brown fox jumps").toStdString();
    open(book);
    auto &st = v.state();
    st.curline = 2;
    window->Spin5Change();
    const std::vector<std::string> text = linesof(st.textlist);
    // 650 differs from basey, so a reflow that reset the position before failing would show.
    st.settings.scrolly = 650; // moved by the scroll since
    st.percenttext = "50%";
    const auto window0 = st.lines;

    const auto unchanged = [&](const char *when) {
        EXPECT_EQ(linesof(st.textlist), text) << when;
        EXPECT_EQ(st.lines, window0) << when;
        EXPECT_EQ(st.settings.scrolly, 650) << when;
        EXPECT_EQ(st.percenttext, "50%") << when;
        // The stored width stays 10 even when the control already stands at 30: it is stored only
        // once the text has been read.
        EXPECT_EQ(st.settings.maxsymbols, 10) << when;
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << when;
    };

    const std::string missing = v.path("missing.txt").toStdString();
    open(missing);
    EXPECT_EQ(errorof([&] { window->Spin5Change(); }), "Cannot open file " + missing);
    unchanged("missing");

    // From the width control the error reaches the default error box with its own text.
    spin->setValue(30);
    ASSERT_EQ(v.messages.size(), 1u);
    EXPECT_EQ(v.messages[0].toStdString(), "Cannot open file " + missing);
    unchanged("missing, from the control");

    // The text file turned into a folder between two reflows.
    setwidth(10);
    open(book);
    // The file has to go first, since a folder cannot be made under a name in use.
    ASSERT_TRUE(QFile::remove(QString::fromStdString(book)));
    ASSERT_TRUE(QDir().mkdir(QString::fromStdString(book)));
    EXPECT_EQ(errorof([&] { window->Spin5Change(); }), "Cannot open file " + book);
    unchanged("folder");
}

TEST_F(Reflow, WithNoTextOnlyTheCursorChanges)
{
    auto &st = v.state();
    st.textlist.append("kept");
    st.settings.maxsymbols = 77;
    st.lines[2] = "window";
    st.settings.scrolly = 123;
    // Two cursors are stacked, so taking off just one would leave the cross showing.
    QGuiApplication::setOverrideCursor(Qt::CrossCursor);
    QGuiApplication::setOverrideCursor(Qt::IBeamCursor);

    window->Spin5Change();
    EXPECT_EQ(linesof(st.textlist), (std::vector<std::string>{"kept"}));
    EXPECT_EQ(st.settings.maxsymbols, 77);
    EXPECT_EQ(st.lines[2], "window");
    EXPECT_EQ(st.settings.scrolly, 123);
    // The arrow afterwards, whatever was set before.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // 33 differs from the stored 77, so a width stored without a text would be noticed.
    spin->setValue(33); // stepping the width with no text open
    EXPECT_TRUE(v.messages.empty());
    EXPECT_EQ(st.settings.maxsymbols, 77);
    EXPECT_EQ(linesof(st.textlist), (std::vector<std::string>{"kept"}));
}

} // namespace
