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

TEST(WindowTest, TheProgramsErrorBoxIsTheWindowsChildAndClosesByReturnOrEscape)
{
    Viewer v;
    auto &w = v.start();
    w.show();
    Viewer::processevents();
    // The message sink of the running program, not the tests' recorder.
    const velmora::VelmoraEnv real = velmora::VelmoraEnv::real(nullptr, {});
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        QWidget *parent = nullptr;
        QWindow *transient = nullptr;
        QString text;
        bool closed = false;
        QTimer::singleShot(0, &w, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            parent = box->parentWidget();
            transient = box->windowHandle() ? box->windowHandle()->transientParent() : nullptr;
            text = box->text();
            QTest::keyClick(box, key);
            closed = !box->isVisible();
            if (!closed)
                box->done(0); // no hang when the key missed
        });
        real.showmessage(QStringLiteral("F5 went wrong"));
        EXPECT_EQ(parent, &w) << key;
        EXPECT_EQ(transient, w.windowHandle()) << key;
        EXPECT_EQ(text, QStringLiteral("F5 went wrong")) << key;
        EXPECT_TRUE(closed) << key;
    }
    EXPECT_EQ(velmora::mainwindow(), &w);
}
