// bookmarks_test.cpp - the three bookmarks through their menu items and the key entry points.
#include "testenv.h"

#include <QAction>

#include <mutex>

using velmora::test::Viewer;

namespace {

/// A started viewer holding the lines "L0".."L99" and the empty tail, at curline 50, with
/// a red search mark standing.
struct Marked {
    // v must stay declared before w: members are built in declaration order, and w is bound to
    // what v.start() returns.
    Viewer v;
    velmora::TVELMORA1 &w;
    Marked() : w(v.start())
    {
        std::lock_guard guard(w.lock());
        auto &st = v.state();
        st.textname.assign("t.txt");
        st.textlist.clear();
        for (int i = 0; i < 100; ++i)
            st.textlist.append("L" + std::to_string(i));
        // The window has slots 0 to numstrings, so numstrings + 1 empty lines let the last text
        // line travel through all of it.
        st.textlist.appendempty(static_cast<std::size_t>(st.settings.numstrings) + 1);
        st.curline = 50;
        w.loadstrings();
        st.foundflag = 1;
    }
    velmora::ViewerState &st() { return v.state(); }
    bool checked(const QString &name) { return w.item(name)->isChecked(); }
    void trigger(const QString &name) { w.item(name)->trigger(); }
    // Any n other than 1 or 2 reads bookmark3, so callers keep to 1..3.
    std::int32_t value(int n)
    {
        const auto &s = st().settings;
        return n == 1 ? s.bookmark1 : n == 2 ? s.bookmark2 : s.bookmark3;
    }
    // The last slot, index numstrings, shows the line at curline: "L50" as the fixture starts.
    std::string bottom()
    {
        std::lock_guard guard(w.lock());
        return st().lines[static_cast<std::size_t>(st().settings.numstrings)];
    }
};

QString goitem(int n)
{
    // The final digit is appended after arg() because "%11" inside the literal would be read as
    // place marker 11. Item 2 gives "Bookmark21" here and "Bookmark22" in setitem.
    return QStringLiteral("Bookmark%1").arg(n) + QLatin1Char('1');
}
QString setitem(int n)
{
    return QStringLiteral("Bookmark%1").arg(n) + QLatin1Char('2');
}

TEST(BookmarksTest, SetStoresTheLineAndMarksBothItemsAgainClears)
{
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        // A fresh viewer for each n, so the checks on the other two bookmarks can't see marks from
        // an earlier round.
        Marked m;
        const auto window = m.st().lines;
        m.trigger(setitem(n));
        EXPECT_EQ(m.value(n), 50);
        EXPECT_TRUE(m.checked(goitem(n)));
        EXPECT_TRUE(m.checked(setitem(n)));
        EXPECT_EQ(m.st().lines, window) << "setting a bookmark never moves the window";
        EXPECT_EQ(m.st().curline, 50);
        for (int other = 1; other <= 3; ++other)
            if (other != n) {
                EXPECT_FALSE(m.checked(goitem(other)));
                EXPECT_EQ(m.value(other), 0);
            }

        // The same item works as a toggle: the second trigger puts the value back to 0 and
        // unchecks both items.
        m.trigger(setitem(n));
        EXPECT_EQ(m.value(n), 0);
        EXPECT_FALSE(m.checked(goitem(n)));
        EXPECT_FALSE(m.checked(setitem(n)));
        EXPECT_EQ(m.st().foundflag, 1);
    }
}

TEST(BookmarksTest, GoJumpsByTheMarkWithTheValueUnchanged)
{
    struct Case {
        const char *name;
        bool marked;
        std::int32_t value;
        std::int32_t curline; // afterwards
        const char *bottom;   // afterwards; nullptr: the window as it was
    };
    // The check mark, not the value, decides whether a jump happens: 20 without a mark is ignored,
    // while 0 with a mark goes to "L0". Values outside the list still reach curline, but the
    // window keeps its old lines.
    const Case cases[] = {
        {"unmarked does nothing", false, 20, 50, nullptr},
        {"marked line", true, 20, 20, "L20"},
        {"marked with value 0", true, 0, 0, "L0"},
        {"beyond the text", true, 500, 500, nullptr},
        {"negative", true, -3, -3, nullptr},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        Marked m;
        if (k.marked) {
            m.w.togglebookmark(2); // the key's entry point marks both items
            ASSERT_TRUE(m.checked(goitem(2)));
        }
        // Overwrites the 50 that togglebookmark stored; the mark stays, so the jump has to use
        // this value.
        m.st().settings.bookmark2 = k.value;
        const auto window = m.st().lines;
        // A recognisable offset: the unmarked case must keep the 3, and a jump to an existing line
        // must end with scrolly equal to basey.
        m.st().settings.scrolly = 3;
        m.trigger(goitem(2));
        EXPECT_EQ(m.st().curline, k.curline);
        EXPECT_EQ(m.value(2), k.value);
        if (k.bottom) {
            EXPECT_EQ(m.bottom(), k.bottom);
            EXPECT_EQ(m.st().settings.scrolly, m.st().basey) << "the line starts afresh";
        } else if (!k.marked) {
            EXPECT_EQ(m.st().lines, window);
            EXPECT_EQ(m.st().settings.scrolly, 3);
        } else {
            EXPECT_EQ(m.st().lines, window);
        }
        EXPECT_EQ(m.st().foundflag, 1) << "a jump leaves the red mark";
        EXPECT_EQ(m.st().scrolling, 0);
    }
}

TEST(BookmarksTest, KeysAndMenuShareTheMarks)
{
    Marked m;
    m.w.togglebookmark(3);
    EXPECT_TRUE(m.checked(setitem(3)));
    {
        std::lock_guard guard(m.w.lock());
        m.st().curline = 70;
        m.w.loadstrings();
    }
    m.trigger(goitem(3));
    EXPECT_EQ(m.st().curline, 50);
    m.w.gobookmark(3);
    EXPECT_EQ(m.bottom(), "L50");
    m.trigger(setitem(3)); // clears what the key set
    EXPECT_FALSE(m.checked(goitem(3)));
    EXPECT_EQ(m.value(3), 0);
    // With the mark gone the key does nothing. Had it followed the cleared value, curline would be
    // 0 instead of 50.
    m.w.gobookmark(3);
    EXPECT_EQ(m.st().curline, 50);
}

} // namespace
