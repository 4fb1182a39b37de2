// window_test.cpp - the window can be built in a test environment.
#include "testenv.h"

#include <QAction>
#include <QApplication>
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
    struct Case {
        Qt::Key key;
        bool towindow;
    };
    for (const Case c :
         {Case{Qt::Key_Return, false}, Case{Qt::Key_Escape, false}, Case{Qt::Key_Return, true},
          Case{Qt::Key_Escape, true}, Case{Qt::Key_Enter, true}}) {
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
