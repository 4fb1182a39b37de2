// platform_test.cpp - the platform layer: spin edit, file list, buttons, colours, fonts,
// handler entry and guard.
#include "testenv.h"

#include "colors.h"
#include "errors.h"
#include "filelistbox.h"
#include "fonts.h"
#include "guards.h"
#include "priority.h"
#include "spinedit.h"
#include "vbutton.h"

#include <QDir>
#include <QFile>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStyleOptionSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace velmora;

namespace {

// sendEvent runs the widget's handlers before it returns, so a test can check the result on the
// next line. The event stays on this stack frame because sendEvent takes no ownership. Only the
// handlers see a focus change: the application's own focus widget is untouched, so no active
// window is needed.
void focus(QWidget *w, QEvent::Type type, Qt::FocusReason reason)
{
    QFocusEvent e(type, reason);
    QCoreApplication::sendEvent(w, &e);
}

// Reaches the inner editor as a child of the spin edit, so tests can set, clear or select text
// without going through setValue and its clamp. The callers use the pointer at once, so the child
// must exist.
QLineEdit *editof(SpinEdit &s)
{
    return s.findChild<QLineEdit *>();
}

/// A spin edit as the layout makes them.
struct Spin {
    // The bounds go in before the value because setValue clamps against them. Signals raised while
    // this runs are counted by no test, since the spies are connected afterwards.
    Spin(int min, int max, int value, bool typed, int maxlength = 0)
    {
        s.resize(121, 30);
        s.setMinValue(min);
        s.setMaxValue(max);
        s.setValue(value);
        s.setTyped(typed);
        s.setMaxLength(maxlength);
    }
    SpinEdit s;
};

} // namespace

// ---- SpinEdit ----

TEST(SpinEditTest, ValueIsTheIntegerInTheTextOrTheMinimum)
{
    // The second number is what value() must return in a field with range 10 to 200. Text that
    // reads as no int falls back to the minimum: 2147483648 is one above INT_MAX, so it gives 10.
    // "$1F" is hexadecimal, 1*16 + 15 = 31. A leading blank is accepted and a trailing one is not.
    const std::pair<const char *, int> cases[] = {
        {"5", 5},
        {"250", 250},
        {"", 10},
        {"abc", 10},
        {"-3", -3},
        {"+7", 7},
        {" 42", 42},
        {"42 ", 10},
        {"$1F", 31},
        {"4x", 10},
        {"-", 10},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        {"2147483648", 10},
        {"99999999999", 10},
    };
    Spin sp(10, 200, 10, true);
    for (auto [text, value] : cases) {
        // Setting the text directly passes by the clamp of setValue, so 250 and -3 come back as
        // they stand although they lie outside 10 to 200.
        editof(sp.s)->setText(QString::fromLatin1(text));
        EXPECT_EQ(sp.s.value(), value) << '"' << text << '"';
    }
}

TEST(SpinEditTest, SetValueClampsIntoTheRangeAndRaisesChangeOnlyOnNewText)
{
    const struct {
        int min, max, set;
        const char *shown;
    } cases[] = {
        {10, 200, 5, "10"},   {10, 200, 250, "200"},  {10, 200, 100, "100"},
        {0, 1000, -1, "0"},   {0, 0, 12345, "12345"}, // equal bounds: no range
        {1, 100, 100, "100"},
    };
    // Each case starts at its own minimum, so the text before setValue is known. The limit of 2
    // characters must not cut "200" or "12345".
    for (const auto &c : cases) {
        Spin sp(c.min, c.max, c.min, true, 2); // the length limit is for typing only
        QSignalSpy changed(&sp.s, &SpinEdit::changed);
        sp.s.setValue(c.set);
        EXPECT_EQ(sp.s.text(), QLatin1String(c.shown)) << c.set;
        // The count follows from the text: with range 10 to 200, setting 5 clamps to "10", which
        // is already shown, so no signal comes. Setting 250 shows "200" and raises one.
        EXPECT_EQ(changed.count(), sp.s.text() == QString::number(c.min) ? 0 : 1) << c.set;
    }
}

TEST(SpinEditTest, TypedValueArrivesAsTypedAndIsPulledIntoRangeOnFocusOut)
{
    Spin sp(10, 200, 10, true, 3);
    std::vector<int> seen;
    // The value is read inside the signal, so the vector holds what a listener would see at that
    // moment, not just the final state.
    QObject::connect(&sp.s, &SpinEdit::changed, [&] { seen.push_back(sp.s.value()); });
    // With "10" selected, the typed 5 replaces it. Without this the digit would join the old text.
    editof(sp.s)->selectAll();
    QTest::keyClick(&sp.s, Qt::Key_5);
    EXPECT_EQ(seen, std::vector<int>({5}));
    focus(&sp.s, QEvent::FocusOut, Qt::TabFocusReason);
    EXPECT_EQ(sp.s.text(), QStringLiteral("10"));
    EXPECT_EQ(seen, std::vector<int>({5, 10})); // the pull raises the event once more

    // Clearing reads as the minimum; leaving an empty field keeps it empty.
    editof(sp.s)->clear();
    EXPECT_EQ(sp.s.value(), 10);
    focus(&sp.s, QEvent::FocusOut, Qt::TabFocusReason);
    EXPECT_EQ(sp.s.text(), QString());

    // At most maxLength characters can be typed.
    QTest::keyClicks(&sp.s, QStringLiteral("12345"));
    // 123 lies within 10 to 200, so the focus-out that follows has nothing to pull and the text
    // stays.
    EXPECT_EQ(sp.s.text(), QStringLiteral("123"));
    focus(&sp.s, QEvent::FocusOut, Qt::TabFocusReason);
    EXPECT_EQ(sp.s.text(), QStringLiteral("123"));
}

TEST(SpinEditTest, NotTypedFieldStepsOnlyByOneWithKeysAndButtons)
{
    struct Step {
        int key;
        Qt::KeyboardModifiers mods;
        int expect;
    };
    // The rows form one sequence on one widget: expect is the running value, so reordering or
    // removing a row shifts those after it. Digits, Backspace and the Page keys leave the value
    // alone, and Ctrl with Up moves by one, where a plain Qt spin box would take a larger step.
    const Step steps[] = {
        {Qt::Key_7, {}, 1},        {Qt::Key_Backspace, {}, 1},
        {Qt::Key_Up, {}, 2},       {Qt::Key_Up, Qt::ControlModifier, 3},
        {Qt::Key_PageUp, {}, 3},   {Qt::Key_Down, {}, 2},
        {Qt::Key_PageDown, {}, 2}, {Qt::Key_Down, {}, 1},
        {Qt::Key_Down, {}, 1}, // at the minimum
    };
    Spin sp(1, 100, 1, false, 2);
    QSignalSpy changed(&sp.s, &SpinEdit::changed);
    int changes = 0, last = 1;
    for (const Step &st : steps) {
        QTest::keyClick(&sp.s, static_cast<Qt::Key>(st.key), st.mods);
        EXPECT_EQ(sp.s.value(), st.expect) << st.key;
        // The comparison adds 0 or 1, so changes is the number of signals due so far. The values
        // 1, 1, 2, 3, 3, 2, 2, 1, 1 give four in the end; a key that moves nothing must raise
        // none.
        changes += st.expect != last;
        last = st.expect;
        EXPECT_EQ(changed.count(), changes) << st.key;
    }
    sp.s.setValue(99);
    QTest::keyClick(&sp.s, Qt::Key_Up);
    EXPECT_EQ(sp.s.text(), QStringLiteral("100")); // three digits although two can be typed
    QTest::keyClick(&sp.s, Qt::Key_Up);
    EXPECT_EQ(sp.s.value(), 100);

    // The buttons.
    sp.s.setValue(50);
    QStyleOptionSpinBox opt;
    // initFrom fills only the general fields, such as the rectangle and state. The fields
    // particular to a spin box are set by hand below.
    opt.initFrom(&sp.s);
    opt.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown | QStyle::SC_SpinBoxFrame |
                      QStyle::SC_SpinBoxEditField;
    opt.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
    // The second expectation builds on the first: 50 goes up to 51, then down to 50. The click
    // points come from the widget's style, so they follow the button layout of whichever style is
    // in use.
    for (auto [sub, expect] : {std::pair{QStyle::SC_SpinBoxUp, 51}, {QStyle::SC_SpinBoxDown, 50}}) {
        const QPoint at =
            sp.s.style()->subControlRect(QStyle::CC_SpinBox, &opt, sub, &sp.s).center();
        QTest::mousePress(&sp.s, Qt::LeftButton, {}, at);
        QTest::mouseRelease(&sp.s, Qt::LeftButton, {}, at);
        EXPECT_EQ(sp.s.value(), expect);
    }
}

TEST(SpinEditTest, EntrySelectsTheTextUnlessTurnedOff)
{
    Spin typed(10, 200, 10, true, 3);
    focus(&typed.s, QEvent::FocusIn, Qt::TabFocusReason);
    EXPECT_EQ(editof(typed.s)->selectedText(), QStringLiteral("10"));

    Spin spin3(1, 100, 45, false, 2);
    spin3.s.setAutoSelect(false);
    // The focus-out at the end of each pass makes the next focus-in a fresh entry. Both reasons
    // must leave the text unselected.
    for (Qt::FocusReason reason : {Qt::TabFocusReason, Qt::OtherFocusReason}) {
        focus(&spin3.s, QEvent::FocusIn, reason);
        EXPECT_FALSE(editof(spin3.s)->hasSelectedText()) << reason;
        focus(&spin3.s, QEvent::FocusOut, Qt::TabFocusReason);
    }
}

// ---- ListBox ----

TEST(ListBoxTest, EntrySelectsNothingAndEveryChangeRaisesTheClickOnce)
{
    ListBox box;
    box.resize(122, 123);
    box.addItems({"clBlack", "clMaroon", "clGreen"});
    box.show();
    // A signal raised with nothing selected would be recorded as an empty string, so it would show
    // up as an extra entry in the final comparison.
    QStringList seen;
    QObject::connect(&box, &ListBox::selectionclicked,
                     [&] { seen << (box.selected() ? box.selected()->text() : QString()); });
    focus(&box, QEvent::FocusIn, Qt::TabFocusReason);
    EXPECT_EQ(box.selected(), nullptr);
    QTest::keyClick(&box, Qt::Key_Down); // the first entry, not the second
    QTest::keyClick(&box, Qt::Key_Down);
    QTest::keyClick(&box, Qt::Key_Up);
    // visualItemRect gives viewport coordinates, which is why the mouse events below go to the
    // viewport and not to the box.
    const QPoint third = box.visualItemRect(box.item(2)).center();
    QTest::mouseClick(box.viewport(), Qt::LeftButton, {}, third);
    QTest::mouseClick(box.viewport(), Qt::LeftButton, {}, third); // no change: no click
    // Ctrl with a click or Space does not take the selection away.
    QTest::mouseClick(box.viewport(), Qt::LeftButton, Qt::ControlModifier, third);
    QTest::keyClick(&box, Qt::Key_Space, Qt::ControlModifier);
    // Down, Down, Up and the first click give the four entries. The repeated click, the Ctrl click
    // and Ctrl with Space add none.
    EXPECT_EQ(seen, QStringList({"clBlack", "clMaroon", "clBlack", "clGreen"}));
    EXPECT_EQ(box.selected(), box.item(2));
}

// ---- FileListBox ----

namespace {

// Gives each test its own folder of files and a list with an edit attached. The list's
// setDirectory changes the current folder of the whole process, so TearDown goes back to the
// starting one. That happens before the temporary folder is removed with the fixture's members.
class FileListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here ends SetUp, and the test body is then not run, so no test works on
        // a folder that was not made.
        ASSERT_TRUE(dir.isValid());
        for (const char *name :
             {"b.TXT", "a.txt", "c.sav", ".hidden.txt", "e.txt.bak", "F.Txt", "ro.cfg"})
            touch(name);
        // A folder whose name matches *.txt, which the list must leave out just as it does
        // .hidden.txt.
        QDir(dir.path()).mkdir(QStringLiteral("d.txt"));
        // With no write permission set, ro.cfg is the one file that the read-only attribute filter
        // should find.
        QFile::setPermissions(dir.filePath("ro.cfg"), QFile::ReadOwner | QFile::ReadGroup);
        list.setDirectory(bytes(dir.path()));
        list.setFileEdit(&edit);
    }
    void TearDown() override { QDir::setCurrent(startfolder); }
    // Creates an empty file, closed when f goes out of scope. The fatal check needs a void
    // function and returns from this one only, so a caller carries on after a failure.
    void touch(const char *name) const
    {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // The list takes and returns paths as bytes in the file system's encoding, so the tests
    // convert their paths the same way before comparing.
    static std::string bytes(const QString &path) { return QFile::encodeName(path).toStdString(); }
    QStringList names() const
    {
        QStringList out;
        for (int i = 0; i < list.count(); ++i)
            out << list.item(i)->text();
        return out;
    }

    // Set while the fixture is constructed, before SetUp changes the current folder, so it holds
    // the folder to return to.
    QString startfolder = QDir::currentPath();
    QTemporaryDir dir;
    FileListBox list;
    QLineEdit edit;
};

} // namespace

TEST_F(FileListTest, MasksMatchRegularFilesWithoutRegardToCaseSortedByName)
{
    // Masks are separated by semicolons and an empty piece matches nothing, so "*.txt;" equals
    // "*.txt" and ";" gives an empty list. Results of several masks are sorted together: c.sav
    // stands between b.TXT and F.Txt. In plain byte order F.Txt would come first, so these lists
    // also check that sorting ignores case.
    const std::pair<const char *, QStringList> cases[] = {
        {"*.txt", {"a.txt", "b.TXT", "F.Txt"}},
        {"*.txt;", {"a.txt", "b.TXT", "F.Txt"}},
        {"*.SAV;*.txt", {"a.txt", "b.TXT", "c.sav", "F.Txt"}},
        {"?.sav", {"c.sav"}},
        {"*.txt*", {"a.txt", "b.TXT", "e.txt.bak", "F.Txt"}},
        {"*", {"a.txt", "b.TXT", "c.sav", "e.txt.bak", "F.Txt", "ro.cfg"}},
        {"", {}},
        {";", {}},
        {"*.cfg", {"ro.cfg"}},
    };
    for (const auto &[mask, expect] : cases) {
        list.setMask(QString::fromLatin1(mask));
        EXPECT_EQ(names(), expect) << '"' << mask << '"';
        EXPECT_EQ(edit.text(), QString::fromLatin1(mask)); // nothing selected: the mask
        EXPECT_EQ(edit.selectedText(), edit.text());
        EXPECT_TRUE(list.selectedItems().isEmpty());
    }
}

TEST_F(FileListTest, FolderBecomesCurrentAndReReadsOnlyOnChange)
{
    // The current folder is reported with symbolic links resolved, so the temporary path must be
    // made canonical before the two can be compared.
    EXPECT_EQ(QDir::currentPath(), QDir(dir.path()).canonicalPath());
    EXPECT_EQ(list.directory(), bytes(QDir::currentPath()));
    list.setCurrentRow(0);
    ASSERT_EQ(list.fileName(), bytes(QDir(QDir::currentPath()).filePath("a.txt")));
    // This file is the probe: it would sort between a.txt and b.TXT, so its absence below shows
    // that none of the three calls read the folder again. The mask set there is expected to be the
    // one already in force. The selected a.txt must survive as well.
    touch("aa.txt");
    list.setDirectory(bytes(dir.path())); // the same folder: no re-read
    list.setDirectory(std::string());     // empty: nothing
    list.setMask(QStringLiteral("*.txt"));
    EXPECT_EQ(names(), QStringList({"a.txt", "b.TXT", "F.Txt"}));
    EXPECT_EQ(edit.text(), QStringLiteral("a.txt"));

    // A change of the attribute filter re-reads, and the re-read selects nothing.
    list.setAttributeFilter(FileListBox::ReadOnlyFiles);
    list.setMask(QStringLiteral("*"));
    EXPECT_EQ(names(), QStringList({"ro.cfg"}));
    list.setMask(QStringLiteral("*.txt"));
    // This re-read finally picks up aa.txt and drops the selection, so the edit goes back to
    // showing the mask.
    list.setAttributeFilter(FileListBox::NormalFiles);
    EXPECT_EQ(names(), QStringList({"a.txt", "aa.txt", "b.TXT", "F.Txt"}));
    EXPECT_EQ(list.fileName(), std::string());
    EXPECT_EQ(edit.text(), QStringLiteral("*.txt"));

    QTemporaryDir other;
    list.setDirectory(bytes(other.path()));
    EXPECT_EQ(QDir::currentPath(), QDir(other.path()).canonicalPath());
    EXPECT_TRUE(names().isEmpty());
    // Leaves the second temporary folder before its object goes out of scope and removes it, which
    // happens ahead of TearDown.
    QDir::setCurrent(startfolder);
}

TEST_F(FileListTest, KeysAndClicksRaiseTheirEventsAndWriteTheBareName)
{
    list.setMask(QStringLiteral("*.txt"));
    list.resize(133, 85);
    list.show();
    // Holds the selected file as it was when each key-down signal arrived, which shows the order
    // of the signal and the move.
    std::vector<std::string> atkeydown;
    int clicks = 0;
    QObject::connect(&list, &FileListBox::keydown,
                     [&](int, Qt::KeyboardModifiers) { atkeydown.push_back(list.fileName()); });
    QObject::connect(&list, &FileListBox::selectionclicked, [&] { ++clicks; });

    // Entering the list selects nothing; the first Down selects the first file.
    focus(&list, QEvent::FocusIn, Qt::TabFocusReason);
    EXPECT_EQ(clicks, 0);
    QTest::keyClick(&list, Qt::Key_Down);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(edit.text(), QStringLiteral("a.txt"));
    EXPECT_EQ(edit.selectedText(), QStringLiteral("a.txt"));
    QTest::keyClick(&list, Qt::Key_Down);
    EXPECT_EQ(edit.text(), QStringLiteral("b.TXT"));
    QTest::keyClick(&list, Qt::Key_Return); // moves nothing
    EXPECT_EQ(clicks, 2);
    // The key-down event comes before the list moves its selection.
    const std::string here = bytes(QDir::currentPath()) + '/';
    // Three keys give three entries, each one step behind the selection: nothing before the first
    // Down, a.txt before the second, b.TXT before Return. fileName() gives the full path, while
    // the edit gets only the name.
    EXPECT_EQ(atkeydown, (std::vector<std::string>{"", here + "a.txt", here + "b.TXT"}));

    const QRect third = list.visualItemRect(list.item(2));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, third.center());
    EXPECT_EQ(clicks, 3);
    EXPECT_EQ(edit.text(), QStringLiteral("F.Txt"));
    EXPECT_EQ(list.fileName(), here + "F.Txt");
    EXPECT_FALSE(list.item(0)->icon().isNull()); // a file glyph before each name
}

// ---- Priority ----

TEST(PriorityTest, EveryThreadOfTheProcessTakesTheNiceValue)
{
    // A second thread that waits, as the timer thread does. Lowering the priority needs no
    // right, so the test runs as any user.
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::thread other([&] {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return done; });
    });
    // Three steps above the present nice value, with 19 as the ceiling because it is the lowest
    // priority there is: 0 becomes 3, 18 becomes 19. Nothing sets it back, so later tests in this
    // process run at the lowered priority.
    const int nice = std::min(::getpriority(PRIO_PROCESS, 0) + 3, 19);
    velmora::raiseallthreads(nice);
    // Must be read while the second thread still waits. Once done is set that thread may end, and
    // its value would be missing from the list.
    const std::vector<int> nices = velmora::test::threadnices();
    {
        // Setting the flag under the mutex keeps the wake-up from being lost between the thread's
        // check of done and its wait.
        std::lock_guard lock(m);
        done = true;
    }
    cv.notify_all();
    // The join comes before the fatal check: an early return with a joinable std::thread would
    // terminate the whole program.
    other.join();
    ASSERT_GE(nices.size(), 2u);
    for (int n : nices)
        EXPECT_EQ(n, nice);
}

// ---- VButton ----

TEST(VButtonTest, EnterReturnAndSpaceEachClickOnce)
{
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        // A new button and spy for each key, so every count starts at zero.
        VButton b;
        QSignalSpy clicked(&b, &QAbstractButton::clicked);
        QTest::keyClick(&b, key);
        EXPECT_EQ(clicked.count(), 1) << key;
    }
    VButton b;
    QSignalSpy clicked(&b, &QAbstractButton::clicked);
    QTest::keyClick(&b, Qt::Key_A);
    EXPECT_EQ(clicked.count(), 0);
}

// ---- Colours ----

TEST(ColorsTest, ValuesBecomeColours)
{
    // With the top bit clear, the bytes from low to high are red, green and blue: 0x0220407F gives
    // 7F = 127, 40 = 64, 20 = 32, and the 02 is dropped. With the top bit set, the low byte is a
    // number into the system colours: 0x8000010F has low byte 0F and so equals clBtnFace. Numbers
    // from 25 (0x19) up give black.
    const std::pair<std::uint32_t, QColor> cases[] = {
        {0x000000FF, QColor(255, 0, 0)},
        {0x0000FF00, QColor(0, 255, 0)},
        {0x00FF0000, QColor(0, 0, 255)},
        {0x00800080, QColor(128, 0, 128)},
        {0x01FF0000, QColor(0, 0, 255)},     // other high bytes are ignored
        {0x1FFFFFFF, QColor(255, 255, 255)}, // clNone
        {0x0220407F, QColor(127, 64, 32)},
        {0x8000000F, QColor(240, 240, 240)}, // clBtnFace
        {0x80000005, QColor(255, 255, 255)}, // clWindow
        {0x80000008, QColor(0, 0, 0)},       // clWindowText
        {0x80000012, QColor(0, 0, 0)},       // clBtnText
        {0x80000019, QColor(0, 0, 0)},       // number 25 does not exist
        {0x8000001F, QColor(0, 0, 0)},       // nor 31 and above
        {0x8000002E, QColor(0, 0, 0)},
        {0x8000010F, QColor(240, 240, 240)}, // the number is the low byte
        {0xFF00000F, QColor(240, 240, 240)},
    };
    for (auto [value, colour] : cases)
        EXPECT_EQ(colorfromvalue(static_cast<std::int32_t>(value)), colour) << std::hex << value;
}

TEST(ColorsTest, TableHasTheFortyTwoNamesInOrderAndEnumeratesThem)
{
    QStringList names;
    enumcolornames([&](const QString &n) { names << n; });
    // 42 is 16 fixed colours, 25 system colours and clNone. The check is fatal because the lines
    // below index into the list.
    ASSERT_EQ(names.size(), 42);
    const QStringList fixed = {"clBlack", "clMaroon",  "clGreen",  "clOlive", "clNavy", "clPurple",
                               "clTeal",  "clGray",    "clSilver", "clRed",   "clLime", "clYellow",
                               "clBlue",  "clFuchsia", "clAqua",   "clWhite"};
    const std::uint32_t values[] = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080,
                                    0x808000, 0x808080, 0xC0C0C0, 0x0000FF, 0x00FF00, 0x00FFFF,
                                    0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
    EXPECT_EQ(names.mid(0, 16), fixed);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(colorvalue(names[i]), static_cast<std::int32_t>(values[i])) << i;
    EXPECT_EQ(names[16], QStringLiteral("clScrollBar"));
    EXPECT_EQ(names[31], QStringLiteral("clBtnFace"));
    EXPECT_EQ(names[40], QStringLiteral("clInfoBk"));
    // System colour n stands at position 16 + n: clBtnFace at 31 is n = 15, so its value is
    // 0x8000000F.
    for (int n = 0; n < 25; ++n)
        EXPECT_EQ(colorvalue(names[16 + n]), static_cast<std::int32_t>(0x80000000u + n)) << n;
    EXPECT_EQ(names[41], QStringLiteral("clNone"));
    // Lookup ignores case. An unknown name gives no value instead of 0, because 0 is the value of
    // clBlack.
    EXPECT_EQ(colorvalue(QStringLiteral("CLNONE")), 0x1FFFFFFF);
    EXPECT_EQ(colorvalue(QStringLiteral("clred")), 0x0000FF);
    EXPECT_EQ(colorvalue(QStringLiteral("clOrange")), std::nullopt);
}

// ---- Fonts ----

TEST(FontsTest, EnumFontProcTakesTheFaceUpToTheFirstZero)
{
    LogFont lf;
    // Twelve bytes are the three letters, the zero, the seven letters of the rest and the
    // literal's own terminator. Only "Abc" may reach the list.
    std::memcpy(lf.facename, "Abc\0garbage", 12);
    QStringList list;
    EXPECT_EQ(enumfontproc(&lf, nullptr, 0, &list), 1);
    std::memset(lf.facename, 'x', sizeof lf.facename); // no terminator: the field's 32 bytes
    EXPECT_EQ(enumfontproc(&lf, nullptr, 4, &list), 1);
    EXPECT_EQ(list, QStringList({"Abc", QString(32, QLatin1Char('x'))}));
}

TEST(FontsTest, EnumFontsWalksTheFamiliesInOrderUntilTheCallbackStops)
{
    QStringList list;
    EXPECT_EQ(enumfonts(enumfontproc, &list), 1);
    QStringList expect;
    // A name over 31 bytes in UTF-8 becomes an empty placeholder, which keeps both lists aligned
    // by index. For those only the length is checked below.
    for (const QString &f : QFontDatabase::families())
        expect << (f.toUtf8().size() <= 31 ? f : QString()); // long ones are cut
    ASSERT_EQ(list.size(), expect.size());
    ASSERT_FALSE(list.isEmpty());
    for (int i = 0; i < list.size(); ++i)
        if (!expect[i].isEmpty())
            EXPECT_EQ(list[i], expect[i]);
        else
            EXPECT_LE(list[i].toUtf8().size(), 31);

    int calls = 0;
    // The lambda captures nothing, so it can serve as a plain function pointer, and the counter
    // travels through data. Returning 0 must stop the walk after one family, and enumfonts passes
    // that 0 back.
    auto stop = [](const LogFont *, const TextMetric *, std::uint32_t, void *data) {
        ++*static_cast<int *>(data);
        return 0;
    };
    EXPECT_EQ(enumfonts(stop, &calls), 0);
    EXPECT_EQ(calls, 1);
}

TEST(FontsTest, FaceFieldCutsLongNamesAtACharacterBoundary)
{
    // The field is 32 bytes with the last kept for the zero, leaving 31. An é takes two bytes:
    // after 30 letters it would end at byte 32, so it is dropped whole; after 29 it ends exactly
    // at 31 and stays, while the second one is cut.
    const std::pair<QString, QByteArray> cases[] = {
        {QStringLiteral("DejaVu Sans"), "DejaVu Sans"},
        {QString(40, QLatin1Char('a')), QByteArray(31, 'a')},
        {QString(30, QLatin1Char('a')) + QStringLiteral("éé"), QByteArray(30, 'a')},
        {QString(29, QLatin1Char('a')) + QStringLiteral("éé"), QByteArray(29, 'a') + "\xc3\xa9"},
    };
    for (const auto &[name, bytes] : cases) {
        LogFont lf;
        setfacename(lf, name);
        EXPECT_EQ(QByteArray(lf.facename), bytes) << name.toStdString();
        EXPECT_EQ(lf.facename[31], '\0');
    }
}

// ---- Handler entry and guard ----

TEST(GuardsTest, EntryShowsTheErrorsOwnTextGuardShowsItsMessage)
{
    // entrytext is what entry() must show, and is null for the handler that succeeds, where it is
    // never read.
    struct Case {
        std::function<void()> handler;
        bool ok;
        const char *entrytext;
    };
    const Case cases[] = {
        {[] {}, true, nullptr},
        {[] { throwcannotopen("/x/velmora.sav"); }, false, "Cannot open file /x/velmora.sav"},
        {[] { throwreaderror(); }, false, "Stream read error"},
        {[] { throw std::out_of_range("List index out of bounds (5)"); }, false,
         "List index out of bounds (5)"},
        {[] { throw std::bad_alloc(); }, false, "Out of memory"},
        {[] { throw 42; }, false, "Unknown error"},
    };
    for (const Case &c : cases) {
        std::vector<QString> shown;
        // Both entry and guarded get this sink, so for a failing handler shown[0] is entry's text
        // and shown[1] is the guard's fixed message. The handler runs twice per case, once under
        // each.
        const MessageSink sink = [&](const QString &t) { shown.push_back(t); };
        // Becomes true only if the handler returns normally, which proves that a throw skips the
        // rest of the body given to entry.
        bool after = false;
        EXPECT_EQ(entry(sink,
                        [&] {
                            c.handler();
                            after = true;
                        }),
                  c.ok);
        EXPECT_EQ(after, c.ok);
        EXPECT_EQ(guarded(sink, c.handler), c.ok);
        if (c.ok) {
            EXPECT_TRUE(shown.empty());
        } else {
            ASSERT_EQ(shown.size(), 2u);
            EXPECT_EQ(shown[0], QString::fromUtf8(c.entrytext));
            EXPECT_EQ(shown[1], QStringLiteral("ОШИБОЧКА !!! (ERROR)"));
        }
    }
}
