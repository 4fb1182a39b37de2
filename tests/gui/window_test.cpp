// window_test.cpp - the window can be built in a test environment.
#include "testenv.h"

#include <QAction>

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
