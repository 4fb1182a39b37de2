// window_test.cpp - the window can be built in a test environment.
#include "messagebox.h"
#include "testenv.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWindow>

using velmora::test::Viewer;

TEST(WindowTest, BuildsWithTheMenuAndAllPanelsHidden)
{
    Viewer v;
    auto &w = v.create();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("0"));
    ASSERT_NE(w.item("open2"), nullptr);
    EXPECT_EQ(w.item("open2")->text(), QStringLiteral("OPEN  TEXT"));
    for (const char *name :
         {"Panel5", "Panel1", "Panel2", "box3", "Panel3", "Panel4", "Panel6", "Panel7"}) {
        QWidget *panel = w.findChild<QWidget *>(QLatin1String(name));
        ASSERT_NE(panel, nullptr) << name;
        EXPECT_TRUE(panel->isHidden()) << name;
    }
}

/// A key that closes the error box: sent where the keyboard's focus is (the box), or to the
/// window itself (a compositor may leave the keyboard there).
struct CloseKey {
    Qt::Key key;
    bool towindow;
};
constexpr CloseKey kCloseKeys[] = {{Qt::Key_Return, false},
                                   {Qt::Key_Escape, false},
                                   {Qt::Key_Return, true},
                                   {Qt::Key_Escape, true},
                                   {Qt::Key_Enter, true}};

/// The program's error box on the screen, nullptr when none is shown.
QMessageBox *shownbox()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows)
        if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible())
            return box;
    return nullptr;
}

TEST(WindowTest, TheProgramsErrorBoxIsTheWindowsChildAndClosesByReturnOrEscape)
{
    Viewer v;
    auto &w = v.start();
    v.settext(100, 32);
    w.show();
    w.activateWindow();
    w.setFocus();
    Viewer::processevents();
    // The message sink of the running program, not the tests' recorder.
    const velmora::VelmoraEnv real = velmora::VelmoraEnv::real(nullptr, {});
    // The keys reach the box itself, or the window that keeps the keyboard (a compositor
    // may not give it to the box): a Down there first does nothing.
    for (const CloseKey c : kCloseKeys) {
        const std::int32_t curline = v.state().curline;
        QWidget *parent = nullptr;
        QWindow *transient = nullptr;
        QString text;
        bool closed = false;
        QTimer::singleShot(0, &w, [&] {
            QMessageBox *box = shownbox();
            ASSERT_NE(box, nullptr);
            parent = box->parentWidget();
            transient = box->windowHandle() ? box->windowHandle()->transientParent() : nullptr;
            text = box->text();
            if (c.towindow) {
                QTest::keyClick(w.windowHandle(), Qt::Key_Down);
                QTest::mouseClick(w.windowHandle(), Qt::LeftButton, {}, QPoint(10, 10));
                Viewer::processevents();
                EXPECT_TRUE(box->isVisible());
                QTest::keyClick(w.windowHandle(), c.key);
            } else {
                QTest::keyClick(box, c.key);
            }
            Viewer::processevents();
            closed = !box->isVisible();
            if (!closed)
                box->done(0); // no hang when the key missed
        });
        real.showmessage(QStringLiteral("F5 went wrong"));
        EXPECT_EQ(parent, &w) << c.key << c.towindow;
        EXPECT_EQ(transient, w.windowHandle()) << c.key << c.towindow;
        EXPECT_EQ(text, QStringLiteral("F5 went wrong")) << c.key << c.towindow;
        EXPECT_TRUE(closed) << c.key << c.towindow;
        EXPECT_EQ(v.state().curline, curline) << "a key of the window ran while the box was open";
        EXPECT_EQ(v.state().scrolling, 0) << "a press of the window ran while the box was open";
    }
    EXPECT_EQ(velmora::mainwindow(), &w);
    // With the box gone, the window has its keys again.
    QTest::keyClick(w.windowHandle(), Qt::Key_Down);
    EXPECT_EQ(v.state().curline, 33);
}

/// The program's error box drawn inside the window, nullptr when none is shown.
QMessageBox *panelbox(QWidget &window)
{
    for (QMessageBox *box : window.findChildren<QMessageBox *>())
        if (box->isVisible())
            return box;
    return nullptr;
}

// As on Wayland: the box is a panel of the window, centred in it, with the keyboard; the
// rest of the window gets nothing while it is open, and the window stays full screen.
TEST(WindowTest, TheErrorBoxInsideTheWindowIsCentredTakesTheKeysAndBlocksTheRest)
{
    velmora::setboxesinwindow(true);
    Viewer v;
    auto &w = v.start();
    v.settext(100, 32);
    w.showFullScreen();
    w.activateWindow();
    w.setFocus();
    Viewer::processevents();
    const Qt::WindowStates state = w.windowState();
    ASSERT_TRUE(state & Qt::WindowFullScreen);
    const int windows = static_cast<int>(QApplication::topLevelWidgets().size());
    const velmora::VelmoraEnv real = velmora::VelmoraEnv::real(nullptr, {});
    std::vector<CloseKey> keys(std::begin(kCloseKeys), std::end(kCloseKeys));
    keys.push_back({Qt::Key_Space, false}); // the box's focused button, as in a box of its own
    for (const CloseKey c : keys) {
        const std::int32_t curline = v.state().curline;
        QString text;
        QRect panel;
        bool looks = false;
        bool focused = false;
        bool tabbedout = false;
        bool clickedout = false;
        int shown = 0;
        bool closed = false;
        QTimer::singleShot(0, &w, [&] {
            QMessageBox *box = panelbox(w);
            ASSERT_NE(box, nullptr);
            text = box->text();
            panel = box->parentWidget()->geometry();
            EXPECT_EQ(box->parentWidget()->parentWidget(), &w);
            focused = box->isAncestorOf(QApplication::focusWidget());
            // The text in the toolkit's colour and font, as a box of its own has it, not in
            // the window's.
            const auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
            looks = label &&
                    label->palette().color(QPalette::WindowText) ==
                        QApplication::palette("QMessageBox").color(QPalette::WindowText) &&
                    label->font() == QApplication::font("QMessageBox");
            shown = 0;
            for (QWidget *top : QApplication::topLevelWidgets())
                shown += top->isVisible() ? 1 : 0;
            // Tab keeps the keyboard in the box; a key and a press on the window do nothing.
            QTest::keyClick(w.windowHandle(), Qt::Key_Tab);
            tabbedout = !box->isAncestorOf(QApplication::focusWidget());
            QTest::keyClick(w.windowHandle(), Qt::Key_Down);
            QTest::mouseClick(w.windowHandle(), Qt::LeftButton, {}, QPoint(10, 10));
            Viewer::processevents();
            EXPECT_TRUE(box->isVisible());
            clickedout = !box->isAncestorOf(QApplication::focusWidget());
            if (c.towindow) {
                w.setFocus(); // the key sent to the window itself
                QTest::keyClick(&w, c.key);
            } else {
                QTest::keyClick(w.windowHandle(), c.key);
            }
            Viewer::processevents();
            closed = panelbox(w) == nullptr;
            if (!closed)
                box->done(0); // no hang when the key missed
        });
        real.showmessage(QStringLiteral("F5 went wrong"));
        EXPECT_EQ(text, QStringLiteral("F5 went wrong")) << c.key << c.towindow;
        EXPECT_TRUE(looks) << "the box takes the window's colours or font";
        EXPECT_TRUE(focused) << "the box has not the keyboard";
        EXPECT_FALSE(tabbedout) << "Tab took the keyboard out of the box";
        EXPECT_FALSE(clickedout) << "a press on the window took the keyboard out of the box";
        EXPECT_EQ(shown, 1) << "a window of its own beside the viewer's";
        EXPECT_LE(std::abs(panel.center().x() - w.rect().center().x()), 1) << panel.x();
        EXPECT_LE(std::abs(panel.center().y() - w.rect().center().y()), 1) << panel.y();
        EXPECT_GE(panel.width(), 100);
        EXPECT_TRUE(closed) << c.key << c.towindow;
        EXPECT_EQ(v.state().curline, curline) << "a key of the window ran while the box was open";
        EXPECT_EQ(v.state().scrolling, 0) << "a press of the window ran while the box was open";
        EXPECT_EQ(w.windowState(), state);
    }
    velmora::resetboxesinwindow();
    EXPECT_EQ(static_cast<int>(QApplication::topLevelWidgets().size()), windows);
    EXPECT_EQ(w.findChildren<QMessageBox *>().size(), 0) << "the box's panel is left behind";
    // With the box gone, the window has its keys again.
    w.setFocus();
    QTest::keyClick(w.windowHandle(), Qt::Key_Down);
    EXPECT_EQ(v.state().curline, 33);
}

// As on Wayland, over an open panel whose edit has the keyboard (the file chooser's name
// after an OK that failed): the box is drawn above the panel and takes the keyboard, what
// is typed or pressed on the edit does nothing, and once Return closes the box the panel
// is still open with the keyboard back in its edit.
TEST(WindowTest, TheErrorBoxInsideTheWindowOverAPanelGivesTheKeyboardBackToItsEdit)
{
    velmora::setboxesinwindow(true);
    Viewer v;
    auto &w = v.start();
    w.showFullScreen();
    w.activateWindow();
    auto *chooser = w.findChild<QWidget *>(QStringLiteral("Panel5"));
    auto *edit = w.findChild<QLineEdit *>(QStringLiteral("Edit4"));
    ASSERT_NE(chooser, nullptr);
    ASSERT_NE(edit, nullptr);
    chooser->show();
    edit->setText(QStringLiteral("missing.txt"));
    edit->setFocus();
    Viewer::processevents();
    ASSERT_EQ(QApplication::focusWidget(), edit);
    const velmora::VelmoraEnv real = velmora::VelmoraEnv::real(nullptr, {});
    bool above = false;
    bool focused = false;
    bool closed = false;
    QTimer::singleShot(0, &w, [&] {
        QMessageBox *box = panelbox(w);
        ASSERT_NE(box, nullptr);
        const QWidget *face = box->parentWidget();
        const QWidget *top = w.childAt(face->geometry().center());
        above = top == face || face->isAncestorOf(top);
        focused = box->isAncestorOf(QApplication::focusWidget());
        QTest::keyClicks(edit, QStringLiteral("ab"));
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::mouseClick(edit, Qt::LeftButton);
        Viewer::processevents();
        EXPECT_TRUE(box->isVisible());
        focused = focused && box->isAncestorOf(QApplication::focusWidget());
        QTest::keyClick(w.windowHandle(), Qt::Key_Return);
        Viewer::processevents();
        closed = panelbox(w) == nullptr;
        if (!closed)
            box->done(0); // no hang when the key missed
    });
    real.showmessage(QStringLiteral("ОШИБОЧКА !!! (ERROR)"));
    velmora::resetboxesinwindow();
    EXPECT_TRUE(above) << "the box is not drawn above the panel";
    EXPECT_TRUE(focused) << "the box has not the keyboard";
    EXPECT_TRUE(closed);
    EXPECT_EQ(edit->text(), QStringLiteral("missing.txt")) << "keys reached the edit under the box";
    EXPECT_TRUE(chooser->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), edit) << "the keyboard is not back in the edit";
}
