// layout_test.cpp - the window's layout: controls, looks, menu, placement and dragging.
#include "testenv.h"

#include "colors.h"
#include "fonts.h"
#include "spinedit.h"

#include <QAbstractButton>
#include <QAction>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>

using velmora::TVELMORA1;
using velmora::test::Viewer;

namespace {

// Checks the main window against fixed tables: which controls it holds, how they look, how its
// menu is built, where its panels stand and how they are dragged. Each test builds its own window
// through a Viewer, either with create(), which builds it without placing the panels, or with
// start(), and then finds controls by object name and compares what Qt reports with a table row.
// The drag tests share a fixture that places the panels, counts the presses reaching the window,
// and sends mouse events straight to the widgets. Tests that read focus or the visible stacking
// show the window first.
QWidget *control(TVELMORA1 &w, const char *name)
{
    // findChild() searches the whole tree below the window, so a control inside a panel is found
    // as easily as the panel itself. The match is case-sensitive (Spin5 is not spin5) and the
    // result is nullptr for an unknown name. The window is not its own child, so its own name
    // finds nothing here.
    return w.findChild<QWidget *>(QLatin1String(name));
}

/// The caption a control shows: a label's or button's text, an edit's text, a group's title.
QString caption(const QWidget *c)
{
    if (auto *l = qobject_cast<const QLabel *>(c))
        return l->text();
    if (auto *b = qobject_cast<const QAbstractButton *>(c))
        return b->text();
    if (auto *e = qobject_cast<const QLineEdit *>(c))
        return e->text();
    if (auto *g = qobject_cast<const QGroupBox *>(c))
        return g->title();
    // A kind with no caption, such as a plain QFrame, ends here with a null string. Qt counts a
    // null QString equal to an empty one, so it matches the "" such rows have in the table.
    return {};
}

// One expected control. The geometry is in the parent's coordinates; how much of it is compared
// depends on the kind of control, as the test using the table decides.
struct ControlCase {
    const char *name;
    const char *parent;
    // The exact class name from the meta object, with its namespace.
    const char *kind;
    QRect geometry;
    const char *caption;
};

// For the rows whose parent is VELMORA1 the 0, 0 position is only a filler, since just their size
// is compared. A label's 0 by 0 size sets no minimum of its own: the label must then simply be
// large enough for its text.
const ControlCase kControls[] = {
    {"Panel5", "VELMORA1", "QFrame", {0, 0, 157, 185}, ""},
    {"Label13", "Panel5", "QLabel", {12, 8, 56, 16}, "Label13"},
    {"FLB", "Panel5", "velmora::FileListBox", {11, 24, 133, 85}, ""},
    {"Edit4", "Panel5", "QLineEdit", {12, 120, 133, 24}, "*.txt"},
    {"btn11", "Panel5", "velmora::VButton", {11, 156, 45, 21}, "OK"},
    {"btn12", "Panel5", "velmora::VButton", {100, 156, 45, 22}, "exit"},
    {"Panel1", "VELMORA1", "QFrame", {0, 0, 288, 317}, ""},
    {"Label1", "Panel1", "QLabel", {23, 2, 0, 0}, "name"},
    {"Label3", "Panel1", "QLabel", {162, 2, 0, 0}, "size"},
    {"Label4", "Panel1", "QLabel", {220, 2, 0, 0}, "interval"},
    {"Label5", "Panel1", "QLabel", {172, 64, 0, 0}, "number of strings"},
    {"Label2", "Panel1", "QLabel", {165, 126, 0, 0}, "color"},
    {"box1", "Panel1", "velmora::ListBox", {3, 27, 138, 243}, ""},
    {"box2", "Panel1", "velmora::ListBox", {161, 146, 122, 123}, ""},
    {"spin1", "Panel1", "velmora::SpinEdit", {144, 27, 68, 34}, ""},
    {"spin2", "Panel1", "velmora::SpinEdit", {217, 27, 66, 34}, ""},
    {"spin3", "Panel1", "velmora::SpinEdit", {172, 85, 111, 37}, ""},
    {"rb1", "Panel1", "QRadioButton", {211, 127, 19, 17}, ""},
    {"rb2", "Panel1", "QRadioButton", {239, 127, 16, 17}, ""},
    {"btn1", "Panel1", "velmora::VButton", {213, 288, 68, 25}, "exit"},
    {"Panel2", "VELMORA1", "QFrame", {0, 0, 279, 187}, ""},
    {"Label6", "Panel2", "QLabel", {9, 6, 0, 0}, "SHIFT TO HORIZONTAL"},
    {"Label8", "Panel2", "QLabel", {159, 6, 0, 0}, "SHIFT TO VERTICAL"},
    {"Label7", "Panel2", "QLabel", {72, 64, 0, 0}, "SYMBOLS IN STRING, AT MOST:"},
    {"spin4", "Panel2", "velmora::SpinEdit", {10, 25, 121, 30}, ""},
    {"spin6", "Panel2", "velmora::SpinEdit", {151, 25, 121, 30}, ""},
    {"Spin5", "Panel2", "velmora::SpinEdit", {88, 81, 121, 30}, ""},
    {"btn4", "Panel2", "velmora::VButton", {198, 157, 75, 25}, "EXIT"},
    {"Label24", "Panel2", "QLabel", {9, 112, 0, 0}, "READING GUIDE: LINES, AT, DIM %"},
    {"spin7", "Panel2", "velmora::SpinEdit", {10, 129, 55, 26}, ""},
    {"combo1", "Panel2", "QComboBox", {69, 129, 80, 26}, ""},
    {"spin8", "Panel2", "velmora::SpinEdit", {153, 129, 70, 26}, ""},
    {"spin9", "Panel2", "velmora::SpinEdit", {227, 129, 47, 26}, ""},
    {"box3", "VELMORA1", "QGroupBox", {0, 0, 251, 81}, "FIND TEXT"},
    {"Edit1", "box3", "QLineEdit", {10, 20, 228, 24}, ""},
    {"btn13", "box3", "velmora::VButton", {12, 54, 62, 20}, "find"},
    {"btn14", "box3", "velmora::VButton", {183, 55, 54, 19}, "exit"},
    {"Panel3", "VELMORA1", "QFrame", {0, 0, 275, 83}, ""},
    {"Label9", "Panel3", "QLabel", {7, 11, 48, 16}, "Label9"},
    {"btn15", "Panel3", "velmora::VButton", {95, 55, 75, 25}, "OK"},
    {"Panel4", "VELMORA1", "QFrame", {0, 0, 278, 168}, ""},
    {"Label16", "Panel4", "QLabel", {8, 3, 56, 16}, "Label16"},
    {"Label15", "Panel4", "QLabel", {8, 22, 56, 16}, "Label15"},
    {"Label10", "Panel4", "QLabel", {8, 43, 56, 16}, "Label10"},
    {"Label11", "Panel4", "QLabel", {8, 63, 56, 16}, "Label11"},
    {"Label12", "Panel4", "QLabel", {8, 92, 56, 16}, "Label12"},
    {"Label14", "Panel4", "QLabel", {8, 112, 56, 16}, "Label14"},
    {"btn16", "Panel4", "velmora::VButton", {211, 137, 58, 25}, "exit"},
    {"Panel6", "VELMORA1", "QFrame", {0, 0, 485, 409}, ""},
    {"Memo1", "Panel6", "QPlainTextEdit", {11, 11, 454, 356}, ""},
    {"btn17", "Panel6", "velmora::VButton", {391, 377, 75, 25}, "EXIT"},
    {"Panel7", "VELMORA1", "QFrame", {0, 0, 217, 73}, ""},
    {"Label19", "Panel7", "QLabel", {41, 5, 135, 16}, "VELMORA    ver. 1.2"},
    {"Label18", "Panel7", "QLabel", {8, 21, 28, 16}, ""},
    {"Button1", "Panel7", "velmora::VButton", {162, 47, 50, 21}, "exit"},
};

} // namespace

TEST(LayoutTest, EveryControlHasItsKindPlaceSizeAndCaption)
{
    Viewer v;
    auto &w = v.create();
    EXPECT_EQ(w.objectName(), QStringLiteral("VELMORA1"));
    for (const ControlCase &c : kControls) {
        SCOPED_TRACE(c.name);
        QWidget *widget = control(w, c.name);
        // An ASSERT leaves the whole test, so nothing after a missing control is checked. It is
        // needed because the lines below dereference the pointer.
        ASSERT_NE(widget, nullptr);
        // The name is that of the widget's own class, so a subclass fails here although
        // qobject_cast would accept it.
        EXPECT_STREQ(widget->metaObject()->className(), c.kind);
        ASSERT_NE(widget->parentWidget(), nullptr);
        EXPECT_EQ(widget->parentWidget()->objectName(), QLatin1String(c.parent));
        EXPECT_EQ(caption(widget), QString::fromUtf8(c.caption));
        if (qobject_cast<QLabel *>(widget)) {
            // Labels stand at their place and are at least as large as the layout says
            // and as their text needs.
            EXPECT_EQ(widget->pos(), c.geometry.topLeft());
            EXPECT_GE(widget->width(), c.geometry.width());
            EXPECT_GE(widget->height(), c.geometry.height());
            EXPECT_GE(widget->width(), widget->sizeHint().width());
        } else if (widget->parentWidget() != &w) {
            // Controls inside a panel must match exactly, in position and size: btn11 has to be at
            // (11, 156) and measure 45 by 21 within Panel5.
            EXPECT_EQ(widget->geometry(), c.geometry);
        } else {
            EXPECT_EQ(widget->size(), c.geometry.size()); // panels: start-up places them
        }
    }
}

namespace {

/// The panels from the lowest to the topmost (the order of the window's children).
std::string stacking(const TVELMORA1 &w)
{
    // Qt keeps sibling widgets in the children list in stacking order, and raise() moves a widget
    // to the end of it. Reading the list from the front therefore gives the lowest panel first.
    // Windows of their own, such as popup menus, are also children but take no part in this
    // stacking, so they are skipped.
    QStringList order;
    for (QObject *child : w.children())
        if (auto *panel = qobject_cast<QWidget *>(child); panel && !panel->isWindow())
            order << panel->objectName();
    return order.join(QLatin1Char(' ')).toStdString();
}

// Names are separated by single blanks, the form stacking() returns; the first test below also
// splits the string to get the panel names.
const std::string kStacking = "Panel5 Panel1 Panel2 box3 Panel3 Panel4 Panel6 Panel7 Panel8";

} // namespace

TEST(LayoutTest, PanelsAreHiddenAndOverlapInLayoutOrder)
{
    Viewer v;
    auto &w = v.create();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("0"));
    EXPECT_TRUE(w.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(w.geometry(), QRect(0, 0, 1024, 768));
    EXPECT_EQ(stacking(w), kStacking);
    // isHidden() reads the panel's own state. !isVisible() would prove less, because a child of a
    // window that is not shown is invisible in any case.
    for (const QString &name : QString::fromStdString(kStacking).split(QLatin1Char(' ')))
        EXPECT_TRUE(control(w, name.toLatin1().constData())->isHidden()) << name.toStdString();
}

TEST(LayoutTest, ShowingAPanelNeverChangesTheStackingOrder)
{
    Viewer v;
    auto &w = v.start();
    w.show();
    {
        // The inner block ends the hold on w.lock() before the commands below run, so none of them
        // can be made to wait for a lock this thread still has.
        std::lock_guard guard(w.lock());
        w.state().textname.assign("t.txt"); // an open text without the pattern: a miss
    }
    // Every command that shows a panel, one after the other, all left open.
    for (const char *item : {"HELP1", "ABOUT1", "info1", "FIND1", "open2", "savepos", "loadpos",
                             "LOADCONFIGURATION1", "SAVECONFIG1", "FONT1", "format1"}) {
        w.item(QLatin1String(item))->trigger();
        // Compared after each command and not once at the end, so that a failure names the command
        // that raised a panel, and a later command cannot put the order right again unnoticed.
        EXPECT_EQ(stacking(w), kStacking) << "after " << item;
    }
    // The open text is only a name with no such pattern in it, so the search started by btn13 must
    // fail and bring up the notice in Panel3, a panel the menu commands above are not checked for.
    static_cast<QLineEdit *>(control(w, "Edit1"))->setText(QStringLiteral("zzz"));
    QTest::mouseClick(control(w, "btn13"), Qt::LeftButton);
    ASSERT_FALSE(control(w, "Panel3")->isHidden()) << "the miss notice is shown";
    EXPECT_EQ(stacking(w), kStacking) << "after the miss notice";
    // The miss has to be told by Panel3 alone, without a message being recorded by the Viewer.
    EXPECT_TRUE(v.messages.empty());
}

TEST(LayoutTest, ALaterPanelStaysAboveTheFindBoxShownAfterIt)
{
    // FIND TEXT, then HELP (or ABOUT): the help text (the about panel) covers the find box.
    for (const auto &[later, panel] : {std::pair{"HELP1", "Panel6"}, {"ABOUT1", "Panel7"}}) {
        SCOPED_TRACE(later);
        Viewer v;
        auto &w = v.start();
        w.show();
        w.item(QStringLiteral("FIND1"))->trigger();
        w.item(QLatin1String(later))->trigger();
        w.item(QStringLiteral("FIND1"))->trigger(); // shown once more: still below
        QWidget *top = control(w, panel);
        // Both rectangles are in window coordinates, as both panels are direct children of the
        // window. At (0, 0), where the placement table has it, Panel7 with its 217 by 73 pixels
        // would not reach box3 at (386, 344), so an overlap also shows that ABOUT1 has moved it.
        const QRect both = control(w, "box3")->geometry().intersected(top->geometry());
        ASSERT_FALSE(both.isEmpty());
        // childAt() gives the deepest visible widget at the point, which may be the panel itself
        // or something inside it, such as the help text. That is why an ancestor of the widget
        // found is accepted too.
        QWidget *seen = w.childAt(both.center());
        EXPECT_TRUE(seen == top || top->isAncestorOf(seen))
            << (seen ? seen->objectName().toStdString() : "nothing");
    }
}

TEST(LayoutTest, SpinEditsHaveTheirRangesValuesAndTyping)
{
    struct Case {
        const char *name;
        int min, max, value, maxlength;
        bool typed, autoselect;
    };
    // Spin5 is the only one of these that starts away from its minimum, at 60 in a range of 1 to
    // 200. The maximum length is a setting apart from the range: spin3 has 2 although its maximum,
    // 100, has three digits.
    const Case cases[] = {
        {"spin1", 10, 200, 10, 3, true, true}, {"spin2", 10, 250, 10, 3, true, true},
        {"spin3", 1, 100, 1, 2, false, false}, {"spin4", 0, 1000, 0, 0, false, true},
        {"spin6", 0, 1000, 0, 0, false, true}, {"Spin5", 1, 200, 60, 0, false, true},
    };
    Viewer v;
    auto &w = v.create();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto *spin = w.findChild<velmora::SpinEdit *>(QLatin1String(c.name));
        // The typed findChild() gives nullptr for a wrong name and also for a widget of another
        // class, so this line covers both.
        ASSERT_NE(spin, nullptr);
        EXPECT_EQ(spin->minValue(), c.min);
        EXPECT_EQ(spin->maxValue(), c.max);
        EXPECT_EQ(spin->value(), c.value);
        // The number and the text shown are stored apart from the caller's view; comparing them
        // both ensures that the starting value has really reached the display.
        EXPECT_EQ(spin->text(), QString::number(c.value));
        EXPECT_EQ(spin->maxLength(), c.maxlength);
        EXPECT_EQ(spin->typed(), c.typed);
        EXPECT_EQ(spin->autoSelect(), c.autoselect);
    }
    EXPECT_EQ(w.findChild<QLineEdit *>("Edit1")->maxLength(), 32);
    // The mask is read as a property by name. An absent property would turn into an empty string
    // and fail here. The same pattern is the starting text of Edit4.
    EXPECT_EQ(w.findChild<QListWidget *>("FLB")->property("mask").toString(), "*.txt");
    EXPECT_TRUE(w.findChild<QPlainTextEdit *>("Memo1")->isReadOnly());
    EXPECT_EQ(w.findChild<QPlainTextEdit *>("Memo1")->verticalScrollBarPolicy(),
              Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(w.findChild<QLabel *>("Label18")->alignment(), Qt::AlignCenter);
    // Unsorted lists keep items in the order they are added. The colour test further down relies
    // on this when it compares box2 row by row with the colour table.
    EXPECT_FALSE(w.findChild<QListWidget *>("box1")->isSortingEnabled());
    EXPECT_FALSE(w.findChild<QListWidget *>("box2")->isSortingEnabled());
}

TEST(LayoutTest, LongNamesInTheListsAreCutAndHideNoRow)
{
    // A long name is cut at the list's edge; every row stays visible (the chooser's list
    // shows five rows of 16 pixels).
    struct Case {
        const char *panel;
        const char *list;
        int rows;
    };
    // The row counts follow from the heights in the layout. FLB has 85 pixels, which hold five
    // rows of 16 (80); box1 has 243, which hold 18 rows of 13 (234); box2 has 123, which hold 9
    // rows of 13 (117). The few pixels left over are all there is for a frame, so a horizontal
    // scroll bar would cost a row.
    const Case cases[] = {{"Panel5", "FLB", 5}, {"Panel1", "box1", 18}, {"Panel1", "box2", 9}};
    Viewer v;
    auto &w = v.start();
    w.show();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.list);
        control(w, c.panel)->show();
        auto *list = static_cast<QListWidget *>(control(w, c.list));
        // Thirty items are more than any of the three lists can show, so the lists are measured
        // while overfull, and each text is too wide for its list.
        for (int i = 0; i < 30; ++i)
            list->addItem(QStringLiteral("a name much longer than the list is wide %1.txt").arg(i));
        // Pending layout and paint events must be handled before measuring, or the scroll bars and
        // the viewport could still have their old state.
        Viewer::processevents();
        EXPECT_EQ(list->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
        const int rowheight = list->visualItemRect(list->item(0)).height();
        // Integer division counts whole rows only: a viewport of 81 pixels with rows of 16 gives
        // 5, and one of 79 gives 4.
        EXPECT_GE(list->viewport()->height() / rowheight, c.rows);
    }
}

TEST(LayoutTest, FontsAndColoursFollowTheLayout)
{
    struct Case {
        const char *name;
        int pixels;
        bool bold;
        const char *color; // text colour by table name
    };
    // A control with a font of its own has its own colour, the window-text colour unless
    // named; the others take the window's green font (box3's controls take box3's).
    const Case cases[] = {
        {"VELMORA1", 11, false, "clGreen"},    {"Label13", 15, true, "clRed"},
        {"FLB", 15, false, "clBlack"},         {"Edit4", 15, false, "clBlack"},
        {"btn11", 15, false, "clBlack"},       {"btn12", 15, false, "clBlack"},
        {"Label1", 16, false, "clWindowText"}, {"Label2", 16, false, "clWindowText"},
        {"box1", 11, false, "clGreen"},        {"box2", 11, false, "clGreen"},
        {"spin1", 19, true, "clWindowText"},   {"spin3", 19, true, "clWindowText"},
        {"btn1", 15, true, "clWindowText"},    {"Label6", 11, false, "clGreen"},
        {"Label7", 11, false, "clGreen"},      {"spin4", 16, true, "clWindowText"},
        {"Spin5", 16, true, "clWindowText"},   {"btn4", 12, true, "clWindowText"},
        {"box3", 15, true, "clWindowText"},    {"Edit1", 15, true, "clWindowText"},
        {"btn13", 15, true, "clWindowText"},   {"btn14", 15, true, "clWindowText"},
        {"Label9", 15, true, "clMaroon"},      {"btn15", 11, false, "clGreen"},
        {"Label16", 15, true, "clGreen"},      {"Label14", 15, true, "clGreen"},
        {"btn16", 15, true, "clWindowText"},   {"Memo1", 15, false, "clWindowText"},
        {"btn17", 15, true, "clWindowText"},   {"Label19", 13, true, "clWindowText"},
        {"Label18", 13, true, "clMaroon"},     {"Button1", 13, false, "clWindowText"},
    };
    Viewer v;
    auto &w = v.create();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The search by name covers only the window's children, so the window's own row needs this
        // special case.
        QWidget *widget =
            QLatin1String(c.name) == QLatin1String("VELMORA1") ? &w : control(w, c.name);
        ASSERT_NE(widget, nullptr);
        const QFont font = widget->QWidget::font(); // the window's font() is the text font
        EXPECT_EQ(font.pixelSize(), c.pixels);
        EXPECT_EQ(font.bold(), c.bold);
        // The result of the lookup is dereferenced unchecked, so every colour name in the cases
        // must be one the colour table knows.
        const QColor want = velmora::colorfromvalue(*velmora::colorvalue(QLatin1String(c.color)));
        // The palette role that carries the text colour depends on the kind of widget. Lists,
        // edits and spin edits use Text, and so does box3, because a group box is neither a label
        // nor a button.
        const QPalette::ColorRole role =
            qobject_cast<QLabel *>(widget) || widget == &w ? QPalette::WindowText
            : qobject_cast<QAbstractButton *>(widget)      ? QPalette::ButtonText
                                                           : QPalette::Text;
        EXPECT_EQ(widget->palette().color(role), want);
    }
    // Backgrounds: two coloured panels, the others in the panel colour.
    const QColor btnface = velmora::colorfromvalue(static_cast<std::int32_t>(0x8000000Fu));
    for (const char *name : {"Panel5", "Panel1", "Panel2", "Panel3", "Panel4", "Panel6"}) {
        EXPECT_TRUE(control(w, name)->autoFillBackground()) << name;
        EXPECT_EQ(control(w, name)->palette().color(QPalette::Window), btnface) << name;
    }
    EXPECT_EQ(control(w, "box3")->palette().color(QPalette::Window), QColor(0, 128, 0));
    EXPECT_EQ(control(w, "Panel7")->palette().color(QPalette::Window), QColor(0, 255, 0));
}

TEST(LayoutTest, LayoutFacesResolveToInstalledSubstitutes)
{
    Viewer v;
    auto &w = v.create();
    // QFontInfo tells the family really used for drawing, whereas QFont would only repeat the name
    // that was asked for.
    const QString sans = QFontInfo(w.QWidget::font()).family();
    const QString serif = QFontInfo(control(w, "Label1")->font()).family();
    EXPECT_TRUE(sans.contains("Sans")) << sans.toStdString();
    // The second condition is needed because a sans face may be called "Sans Serif" and would pass
    // a test for "Serif" alone.
    EXPECT_TRUE(serif.contains("Serif") && !serif.contains("Sans")) << serif.toStdString();
    // The text font's default face, in lower case, finds the same substitute.
    EXPECT_EQ(QFontInfo(QFont(QStringLiteral("ms sans serif"))).family(), sans);
}

TEST(LayoutTest, ListsHaveTheirItemHeights)
{
    Viewer v;
    auto &w = v.create();
    for (auto [name, height] : {std::pair{"box1", 13}, {"box2", 13}, {"FLB", 16}}) {
        auto *list = w.findChild<QListWidget *>(QLatin1String(name));
        list->addItem(QStringLiteral("Item"));
        // Measures the item just added, whatever the list already held. These heights are the ones
        // the row counts of 18, 9 and 5 in the long-names test are built on.
        EXPECT_EQ(list->sizeHintForRow(list->count() - 1), height) << name;
    }
}

TEST(LayoutTest, SettextSizesALabelToItsText)
{
    Viewer v;
    auto &w = v.create();
    auto *label = w.findChild<QLabel *>("Label9");
    velmora::settext(label, QStringLiteral("A MUCH LONGER TEXT THAN THE LABEL'S NAME"));
    const int wide = label->width();
    EXPECT_EQ(label->size(), label->sizeHint());
    // 48 is the width Label9 has in the layout table, so the label must have grown beyond it.
    EXPECT_GT(wide, 48);
    velmora::settext(label, QStringLiteral("X"));
    // Shrinking matters as much as growing: a label that kept its old width would still pass the
    // checks above.
    EXPECT_LT(label->width(), wide);
    EXPECT_EQ(label->pos(), QPoint(7, 11));
}

TEST(LayoutTest, ColourEnumerationThroughGetcolorstringFillsTheColourList)
{
    Viewer v;
    auto &w = v.create();
    auto *box2 = w.findChild<QListWidget *>("box2");
    ASSERT_EQ(box2->count(), 0);
    // The enumeration calls back once for each name, and getcolorstring() adds that name to box2.
    // The list must be empty beforehand, or the count and the row numbers below would be shifted.
    velmora::enumcolornames([&](const QString &name) { w.getcolorstring(name); });
    ASSERT_EQ(box2->count(), 42);
    int i = 0;
    // The index runs alongside the table, so this checks the order of the names as well as their
    // presence. With 42 entries the last row is 41.
    for (const velmora::NamedColor &c : velmora::colortable())
        EXPECT_EQ(box2->item(i++)->text(), QLatin1String(c.name));
    EXPECT_EQ(box2->item(0)->text(), QStringLiteral("clBlack"));
    EXPECT_EQ(box2->item(41)->text(), QStringLiteral("clNone"));
    EXPECT_TRUE(box2->selectedItems().isEmpty());
}

TEST(LayoutTest, HidingAPanelThatHoldsTheFocusGivesItBackToTheWindowDirectly)
{
    Viewer v;
    auto &w = v.start();
    w.show();
    // A widget reports the focus only while its window is the active one, so the window is
    // activated and the events are handled before any focus check.
    w.activateWindow();
    Viewer::processevents();
    struct FocusCounter : QObject {
        int focusins = 0;
        bool eventFilter(QObject *, QEvent *e) override
        {
            focusins += e->type() == QEvent::FocusIn;
            // Returning false passes the event on; the filter only counts and must not change how
            // the focus moves.
            return false;
        }
    } counter;
    // The information panel, later in the focus chain, is shown too: the focus must not
    // stop at its button on the way back.
    control(w, "Panel4")->show();
    QWidget *other = control(w, "btn16");
    other->installEventFilter(&counter);
    control(w, "Panel2")->show();
    QWidget *exit = control(w, "btn4");
    exit->setFocus();
    ASSERT_TRUE(exit->hasFocus());
    // The key goes to the button that has the focus and activates it, so the panel is hidden at a
    // moment when the focus is inside it. Left to itself, Qt would hand the focus to the next
    // widget in the chain, here possibly btn16.
    QTest::keyClick(exit, Qt::Key_Space);
    EXPECT_TRUE(control(w, "Panel2")->isHidden());
    EXPECT_TRUE(w.hasFocus());
    EXPECT_EQ(counter.focusins, 0);
    other->removeEventFilter(&counter);

    // A panel without the focus leaves it where it is.
    QWidget *spin = control(w, "spin1");
    control(w, "Panel1")->show();
    spin->setFocus();
    control(w, "Panel2")->show();
    // click() runs the button's action without a mouse press, so it does not itself take the focus
    // away from spin1, which would spoil the check.
    w.findChild<QAbstractButton *>("btn4")->click();
    EXPECT_TRUE(spin->hasFocus());
}

// ---- The popup menu ----

namespace {

// One expected menu item. The depth is 0 for the popup's own items and grows by one with each
// submenu.
struct MenuCase {
    int depth;
    const char *name;
    const char *caption;
    bool checkable;
    /// Checked as the window is built (only SMOOTH MOTION, on until velmora.ini says off).
    bool checked = false;
};

// The rows must stand in the order flatten() walks the tree, each submenu right after its parent:
// bookmrk at 0, GO1 at 1, Bookmark11 at 2. Blanks inside and after captions count. Captions may
// repeat, as Bookmark1 does under GO1 and SET1, so only the names tell such items apart.
const MenuCase kMenu[] = {
    {0, "open1", "OPEN", false},
    {1, "open2", "OPEN  TEXT", false},
    {0, "save", "SAVE", false},
    {1, "savepos", "SAVE POSITION", false},
    {0, "load", "LOAD", false},
    {1, "loadpos", "LOAD POSITION", false},
    {0, "RECENT1", "RECENT", false},
    {0, "scrollspeed", "SCROLL SPEED", false},
    {1, "INCREASE", "INCREASE    ", false},
    {1, "DECREASE", "DECREASE  ", false},
    {1, "SMOOTH1", "SMOOTH MOTION", true, true},
    {0, "CHARSET1", "CHARSET", false},
    {1, "OEM1", "OEM(DOS charset)", true},
    {1, "ANSI1", "ANSI(WINDOWS charset)", true},
    {1, "RUSSIAN1", "RUSSIAN charset", true},
    {1, "UTF81", "UTF-8(UNICODE charset)", true},
    {0, "FONT1", "FONT...", false},
    {0, "format1", "FORMATING...", false},
    {0, "CONFIGURATION1", "CONFIGURATION", false},
    {1, "LOADCONFIGURATION1", "LOAD CONFIG.", false},
    {1, "SAVECONFIG1", "SAVE CONFIG.", false},
    {1, "keeplines1", "KEEP LINE ENDS", true},
    {0, "FIND1", "FIND TEXT", false},
    {0, "info1", "INFORMATION", false},
    {0, "REMOTE1", "REMOTE", true},
    {0, "MIRROR1", "MIRROR", false},
    {1, "MIRRORH1", "HORIZONTAL", true},
    {1, "MIRRORB1", "BOTH", true},
    {0, "bookmrk", "BOOKMARKS", false},
    {1, "GO1", "GO", false},
    {2, "Bookmark11", "Bookmark1", true},
    {2, "Bookmark21", "Bookmark2", true},
    {2, "Bookmark31", "Bookmark3", true},
    {1, "SET1", "SET", false},
    {2, "Bookmark12", "Bookmark1", true},
    {2, "Bookmark22", "Bookmark2", true},
    {2, "Bookmark32", "Bookmark3", true},
    {0, "HELP1", "HELP", false},
    {0, "ABOUT1", "ABOUT", false},
    {0, "EXIT1", "EXIT", false},
    {1, "EXITOFPROGRAM1", "EXIT OF PROGRAM", false},
};

/// The menu tree, depth first, one line per item: depth, name, caption, checkable, checked.
void flatten(const QMenu *menu, int depth, std::vector<std::string> &out)
{
    // SMOOTH1 becomes "1|SMOOTH1|SMOOTH MOTION|cX" and open1 becomes "0|open1|OPEN|--". A
    // separator is an action too and would add a line, so the comparison also fails if one is put
    // in.
    for (const QAction *a : menu->actions()) {
        out.push_back(std::to_string(depth) + "|" + a->objectName().toStdString() + "|" +
                      a->text().toStdString() + "|" + (a->isCheckable() ? "c" : "-") +
                      (a->isChecked() ? "X" : "-"));
        if (a->menu())
            flatten(a->menu(), depth + 1, out);
    }
}

} // namespace

TEST(LayoutTest, MenuTreeHasExactCaptionsNamesAndCheckableItemsAsBuilt)
{
    Viewer v;
    auto &w = v.create();
    ASSERT_NE(w.popupmenu(), nullptr);
    EXPECT_EQ(w.popupmenu()->objectName(), QStringLiteral("mymenu"));
    std::vector<std::string> want, got;
    for (const MenuCase &m : kMenu) {
        want.push_back(std::to_string(m.depth) + "|" + m.name + "|" + m.caption + "|" +
                       (m.checkable ? "c" : "-") + (m.checked ? "X" : "-"));
        // Other tests trigger items through item(), so each name must lead to an action there as
        // well as appear in the tree.
        ASSERT_NE(w.item(QLatin1String(m.name)), nullptr) << m.name;
        EXPECT_EQ(w.item(QLatin1String(m.name))->objectName(), QLatin1String(m.name));
    }
    flatten(w.popupmenu(), 0, got);
    // Whole lists are compared, so an extra, absent or moved item fails just like a wrong caption.
    EXPECT_EQ(got, want);
    // The window opens the menu by code only.
    EXPECT_NE(w.contextMenuPolicy(), Qt::ActionsContextMenu);
}

TEST(LayoutTest, UncheckedItemsShowNoMarkCheckedOnesDo)
{
    // Each checkable item of the charset and bookmark menus, drawn unchecked, looks exactly
    // like the same item that cannot be checked; drawn checked it shows its mark.
    Viewer v;
    auto &w = v.create();
    for (const char *menuname : {"CHARSET1menu", "GO1menu", "SET1menu"}) {
        auto *menu = w.findChild<QMenu *>(QLatin1String(menuname));
        ASSERT_NE(menu, nullptr) << menuname;
        // The menu is not opened here, so it gets its natural size by hand before the places of
        // its items are asked for.
        menu->resize(menu->sizeHint());
        for (QAction *a : menu->actions()) {
            SCOPED_TRACE(a->objectName().toStdString());
            ASSERT_TRUE(a->isCheckable());
            // One rectangle serves all three pictures, so they have the same size and can be
            // compared pixel by pixel.
            const QRect r = menu->actionGeometry(a);
            auto look = [&] { return menu->grab(r).toImage(); };
            const QImage unchecked = look();
            a->setCheckable(false);
            const QImage plain = look();
            // The item is made checkable again before it is checked, since the mark belongs only
            // to an item that can be checked. Clearing it afterwards leaves the menu unmarked for
            // the next item.
            a->setCheckable(true);
            a->setChecked(true);
            const QImage checked = look();
            a->setChecked(false);
            EXPECT_TRUE(unchecked == plain) << "an unchecked item shows a mark";
            EXPECT_FALSE(checked == plain) << "a checked item shows none";
        }
    }
}

TEST(LayoutTest, FindBoxIsDrawnAsAGroupBox)
{
    // A frame all round, its top line through the middle of the caption, which stands a
    // few pixels in on the box's colour.
    Viewer v;
    auto &w = v.create();
    auto *box = static_cast<QGroupBox *>(control(w, "box3"));
    const QImage look = box->grab().toImage();
    const QColor green(0, 128, 0);
    auto isgreen = [&](int x, int y) { return look.pixelColor(x, y) == green; };
    const QFontMetrics fm(box->font());
    const int caption = fm.height();
    const int top = caption / 2; // the frame's top line
    int leftedge = 0, rightedge = 0, bottomedge = 0;
    // Two pixels are left out at each end to keep clear of the corners. The rows run from top + 2
    // to height - 3, which makes height - 4 - top of them: with a height of 81 and top at 9, rows
    // 11 to 78, or 68. The expected counts below follow the same sum.
    for (int y = top + 2; y < look.height() - 2; ++y) {
        leftedge += !isgreen(0, y);
        rightedge += !isgreen(look.width() - 1, y);
    }
    for (int x = 2; x < look.width() - 2; ++x)
        bottomedge += !isgreen(x, look.height() - 1);
    EXPECT_EQ(leftedge, look.height() - 4 - top) << "left edge";
    EXPECT_EQ(rightedge, look.height() - 4 - top) << "right edge";
    EXPECT_EQ(bottomedge, look.width() - 4) << "bottom edge";
    // The caption's ink: its leftmost and rightmost columns in the caption's rows.
    int left = look.width(), right = -1;
    for (int y = 0; y < caption; ++y)
        for (int x = 2; x < look.width() - 2; ++x)
            if (look.pixelColor(x, y).lightness() < 40) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    ASSERT_GE(right, 0) << "no caption drawn";
    EXPECT_GE(left, 6) << "the caption stands a few pixels in";
    EXPECT_LE(left, 14);
    // The ink is usually a little narrower or wider than the text's advance, which includes the
    // space beside the outer letters, hence the tolerance.
    EXPECT_NEAR(right - left + 1, fm.horizontalAdvance(box->title()), 3);
    // The frame runs along the top on both sides of the caption, and is broken under it.
    int before = 0, after = 0;
    // Stops three columns short of the ink to leave room for the gap. With left at 9 the columns
    // are 2 to 5, four in all, which is left - 5. On the other side, with right at 80 and a width
    // of 251, they are 84 to 248, or 165, which is width - 6 - right.
    for (int x = 2; x < left - 3; ++x)
        before += !isgreen(x, top);
    for (int x = right + 4; x < look.width() - 2; ++x)
        after += !isgreen(x, top);
    EXPECT_EQ(before, left - 5) << "top edge before the caption";
    EXPECT_EQ(after, look.width() - 6 - right) << "top edge after the caption";
    // Under the caption only the box's green and the caption's black (and their blends).
    for (int x = left - 1; x <= right + 1; ++x) {
        const QColor c = look.pixelColor(x, top);
        // Blends of this green with black have no red and no blue, so any trace of either means
        // that the frame's line runs on behind the letters.
        EXPECT_TRUE(c.red() == 0 && c.blue() == 0) << "the frame under the caption, column " << x;
    }
}

TEST(LayoutTest, ExitOfProgramClosesTheWindow)
{
    Viewer v;
    auto &w = v.create();
    struct CloseCounter : QObject {
        int closes = 0;
        bool eventFilter(QObject *, QEvent *e) override
        {
            closes += e->type() == QEvent::Close;
            return false;
        }
    } counter;
    w.installEventFilter(&counter);
    w.show();
    w.item("EXITOFPROGRAM1")->trigger();
    // Exactly one close event: the command must go through closing the window, not merely hide it,
    // and must not close it twice.
    EXPECT_EQ(counter.closes, 1);
    EXPECT_FALSE(w.isVisible());
    w.removeEventFilter(&counter);
}

// ---- Placement ----

namespace {

struct PlaceCase {
    QSize screen;
    const char *panel;
    QPoint at;
};

// GoogleTest finds this function by the type of its argument and uses it to print a parameter in
// messages, in place of the raw bytes.
void PrintTo(const PlaceCase &c, std::ostream *os)
{
    *os << c.panel << " on " << c.screen.width() << "x" << c.screen.height();
}

class PlacementTest : public ::testing::TestWithParam<PlaceCase>
{
};

} // namespace

TEST_P(PlacementTest, CentresWithHalvesToEven)
{
    const PlaceCase &c = GetParam();
    Viewer v(c.screen);
    auto &w = v.create();
    w.placepanels();
    QWidget *panel = control(w, c.panel);
    // The place is half the space left over, and a half goes to the even neighbour. Panel5, 157 by
    // 185 on 1024 by 768, gets 433.5 and 291.5, which become 434 and 292. Panel2, 279 by 187, gets
    // 372.5 and 290.5, which become 372 and 290. Plain rounding up would give 373 and 291.
    EXPECT_EQ(panel->pos(), c.at);
    panel->show(); // showing does not move it
    EXPECT_EQ(panel->pos(), c.at);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, PlacementTest,
    ::testing::Values(
        PlaceCase{{1024, 768}, "Panel5", {434, 292}}, PlaceCase{{1024, 768}, "Panel1", {368, 226}},
        PlaceCase{{1024, 768}, "Panel2", {372, 290}}, PlaceCase{{1024, 768}, "Panel3", {374, 342}},
        PlaceCase{{1024, 768}, "Panel4", {373, 300}}, PlaceCase{{1024, 768}, "box3", {386, 344}},
        PlaceCase{{1024, 768}, "Panel6", {270, 180}},
        PlaceCase{{1024, 768}, "Panel7", {0, 0}}, // not placed at start-up
        PlaceCase{{1920, 1080}, "Panel5", {882, 448}},
        PlaceCase{{1920, 1080}, "Panel6", {718, 336}}, PlaceCase{{1920, 1080}, "box3", {834, 500}},
        PlaceCase{{1366, 768}, "Panel5", {604, 292}}, PlaceCase{{1366, 768}, "Panel2", {544, 290}}),
    [](const ::testing::TestParamInfo<PlaceCase> &info) {
        // Test names may hold only letters, digits and underscores and must differ from each
        // other; this gives names such as 1024x768_Panel5.
        return std::to_string(info.param.screen.width()) + "x" +
               std::to_string(info.param.screen.height()) + "_" + info.param.panel;
    });

// ---- Dragging ----

namespace {

/// Counts the presses that reach the window itself.
struct PressCounter : QObject {
    int presses = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        // Qt can deliver the second of two quick presses as a double click instead of a press, so
        // both kinds count.
        presses +=
            e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick;
        return false;
    }
};

class DragTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        w = &v.create();
        w->placepanels();
        w->installEventFilter(&counter);
    }
    // The filter comes off while window and counter both exist. The counter is declared after the
    // Viewer and is therefore destroyed before it.
    void TearDown() override { w->removeEventFilter(&counter); }

    QWidget *show(const char *name)
    {
        QWidget *p = control(*w, name);
        p->show();
        return p;
    }
    /// Presses at pos (in target's coordinates), moves the pointer by delta (window
    /// coordinates), releases. Events go to target and then to the panel, as the pointer's
    /// grab sends them.
    void drag(QWidget *target, QWidget *panel, QPoint pos, QPoint delta,
              Qt::MouseButton button = Qt::LeftButton)
    {
        // Taken before the press, while the panel still stands at its old place. The path is kept
        // in window coordinates because the panel's own coordinates shift as it moves.
        const QPoint start = target->mapTo(w, pos);
        QTest::mousePress(target, button, {}, pos);
        for (int step = 1; step <= 2; ++step) {
            const QPoint p = start + delta * step / 2;
            // Mapped anew for each step, since the step before may have moved the panel. The
            // pointer goes half the way first and then the whole way, so a drag that added up its
            // distances wrongly would miss the goal.
            QTest::mouseMove(panel, panel->mapFrom(w, p));
        }
        QTest::mouseRelease(panel, button, {}, panel->mapFrom(w, start + delta));
    }

    Viewer v;
    TVELMORA1 *w = nullptr;
    PressCounter counter;
};

} // namespace

TEST_F(DragTest, PressOnAPanelSurfaceMovesItWithThePointer)
{
    struct Case {
        const char *panel;
        QPoint free; // a point of the panel's surface, on no control
        Qt::MouseButton button;
    };
    const Case cases[] = {
        {"Panel5", {78, 166}, Qt::LeftButton},   {"Panel1", {100, 290}, Qt::LeftButton},
        {"Panel1", {100, 290}, Qt::RightButton}, {"Panel2", {20, 170}, Qt::LeftButton},
        {"box3", {120, 70}, Qt::MiddleButton},   {"Panel7", {100, 60}, Qt::LeftButton},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.panel) + " button " + std::to_string(int(c.button)));
        QWidget *panel = show(c.panel);
        // Makes sure the point is bare surface, so that a changed layout fails here and not as a
        // puzzling drag error. In Panel5, (78, 166) lies between btn11, which ends at x 55, and
        // btn12, which begins at 100.
        ASSERT_EQ(panel->childAt(c.free), nullptr);
        // Read afresh for each case, because Panel1 comes twice and starts its second drag where
        // the first one left it.
        const QPoint before = panel->pos();
        drag(panel, panel, c.free, {-40, 25}, c.button);
        EXPECT_EQ(panel->pos(), before + QPoint(-40, 25));
        EXPECT_EQ(counter.presses, 0); // a right press opens no menu: the window never sees it
        // Moves after the release do not drag any more.
        QTest::mouseMove(panel, c.free + QPoint(30, 30));
        EXPECT_EQ(panel->pos(), before + QPoint(-40, 25));
    }
}

TEST_F(DragTest, PressesOnControlsAndOnFixedPanelsMoveNothing)
{
    struct Case {
        const char *panel;
        const char *target; // the widget pressed
        QPoint at;
    };
    const Case cases[] = {
        {"Panel1", "Label1", {5, 5}}, // a label passes its press on to the panel
        {"Panel5", "Label13", {5, 5}},  {"Panel1", "box1", {20, 20}}, // a list takes its own press
        {"Panel2", "spin4", {10, 10}},  {"Panel4", "Panel4", {150, 120}}, // fixed panels
        {"Panel4", "Label10", {3, 3}},  {"Panel3", "Panel3", {200, 20}},
        {"Panel6", "Panel6", {5, 400}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.panel) + "/" + c.target);
        QWidget *panel = show(c.panel);
        QWidget *target =
            QLatin1String(c.target) == QLatin1String(c.panel) ? panel : control(*w, c.target);
        const QPoint before = panel->pos();
        // The right button makes this the stricter check: a press that slipped through the panel
        // to the window would be counted, as well as any movement.
        drag(target, panel, c.at, {60, 60}, Qt::RightButton);
        EXPECT_EQ(panel->pos(), before);
        EXPECT_EQ(counter.presses, 0);
    }
    // The help text takes its own presses.
    QWidget *memo = control(*w, "Memo1");
    // A text edit receives its mouse events on the viewport inside it, so the presses are sent
    // there.
    QWidget *text = static_cast<QPlainTextEdit *>(memo)->viewport();
    QTest::mousePress(text, Qt::LeftButton, {}, {5, 5});
    QTest::mouseRelease(text, Qt::LeftButton, {}, {5, 5});
    EXPECT_EQ(control(*w, "Panel6")->pos(), QPoint(270, 180));
}

TEST_F(DragTest, PointerIsHeldInsideTheWindowAndThePlaceIsKept)
{
    QWidget *panel = show("Panel5");
    const QPoint press(78, 166);
    const QPoint pointer = panel->mapTo(w, press); // (512, 458)
    drag(panel, panel, press, QPoint(-2000, 2000));
    // The pointer stops at the window's edge: x 0, y 767.
    EXPECT_EQ(panel->pos(), QPoint(434, 292) + QPoint(0 - pointer.x(), 767 - pointer.y()));
    const QPoint moved = panel->pos();
    panel->hide();
    panel->show();
    // Hiding and showing must not centre the panel again; the place it was dragged to remains.
    EXPECT_EQ(panel->pos(), moved);
}
