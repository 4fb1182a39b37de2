// oom_test.cpp - memory that runs out while a text is opened. The binary's operator new
// refuses, while a test asks it to, every request above a size: opening a text larger than
// that size then meets the failure that a text too large for the machine meets.
#include "testenv.h"

#include "spinedit.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <ostream>
#include <string>

namespace {

/// Requests above this many bytes fail; 0: none fails.
std::atomic<std::size_t> refuseabove{0};

} // namespace

void *operator new(std::size_t size)
{
    const std::size_t limit = refuseabove.load(std::memory_order_relaxed);
    if (limit != 0 && size > limit)
        throw std::bad_alloc();
    if (void *p = std::malloc(size != 0 ? size : 1))
        return p;
    throw std::bad_alloc();
}

// The library's temporary buffers (std::stable_sort) come from the nothrow form and go back
// through plain delete: both forms must take the same heap.
void *operator new(std::size_t size, const std::nothrow_t &) noexcept
{
    const std::size_t limit = refuseabove.load(std::memory_order_relaxed);
    if (limit != 0 && size > limit)
        return nullptr;
    return std::malloc(size != 0 ? size : 1);
}

void operator delete(void *p) noexcept
{
    std::free(p);
}
void operator delete(void *p, const std::nothrow_t &) noexcept
{
    std::free(p);
}
void operator delete(void *p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

using velmora::test::Viewer;

/// The memory of the machine ends at 1 MiB (or at limit bytes) for the time it lives.
class ScarceMemory
{
public:
    explicit ScarceMemory(std::size_t limit = std::size_t{1} << 20) { refuseabove = limit; }
    ~ScarceMemory() { refuseabove = 0; }
    ScarceMemory(const ScarceMemory &) = delete;
    ScarceMemory &operator=(const ScarceMemory &) = delete;
};

/// A text of 4 MiB: more than the memory left.
const std::string &bigtext()
{
    static const std::string text = Viewer::textbytes(80000);
    return text;
}

struct OpenCase {
    const char *name;
    /// Opens the big text big.txt in a started viewer that shows small.txt.
    std::function<void(Viewer &)> open;
    const char *message;
};

std::ostream &operator<<(std::ostream &os, const OpenCase &c)
{
    return os << c.name;
}

class OutOfMemoryTest : public ::testing::TestWithParam<OpenCase>
{
};

TEST_P(OutOfMemoryTest, ShowsOutOfMemoryAndKeepsTheOldText)
{
    Viewer v;
    const QString small = v.writetext("small.txt", 100);
    velmora::TVELMORA1 &w = v.start({small});
    ASSERT_TRUE(v.messages.empty());
    const std::size_t count = v.state().textlist.count();
    const auto window = v.state().lines;
    const std::int32_t width = v.state().settings.maxsymbols;
    v.writefile("big.txt", bigtext());

    {
        const ScarceMemory scarce;
        GetParam().open(v);
    }
    ASSERT_EQ(v.messages.size(), 1u);
    EXPECT_EQ(v.messages[0], QString::fromUtf8(GetParam().message));
    EXPECT_EQ(v.state().textlist.count(), count);
    EXPECT_EQ(v.state().lines, window);
    EXPECT_EQ(v.state().settings.maxsymbols, width);
    EXPECT_TRUE(v.clock.running(w.painttimerid()));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, OutOfMemoryTest,
    ::testing::Values(
        // The width control breaks the text again; the text has grown meanwhile.
        OpenCase{"Reflow",
                 [](Viewer &v) {
                     v.writefile("small.txt", bigtext());
                     v.window().findChild<velmora::SpinEdit *>("Spin5")->setValue(30);
                 },
                 "Out of memory"},
        // The chooser's guard shows its own message; the old text stays all the same.
        OpenCase{"Chooser",
                 [](Viewer &v) {
                     QDir::setCurrent(v.exepath());
                     v.window().item(QStringLiteral("open2"))->trigger();
                     auto *edit = v.window().findChild<QLineEdit *>("Edit4");
                     edit->setText(QStringLiteral("big.txt"));
                     QTest::mouseClick(v.window().findChild<QPushButton *>("btn11"),
                                       Qt::LeftButton);
                 },
                 "ОШИБОЧКА !!! (ERROR)"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(OutOfMemoryStartTest, ATextTooLargeOnTheCommandLineLeavesTheBanner)
{
    Viewer v;
    const QString big = v.writefile("big.txt", bigtext());
    {
        const ScarceMemory scarce;
        v.start({big});
    }
    EXPECT_EQ(v.messages, std::vector<QString>{QStringLiteral("Out of memory")});
    EXPECT_EQ(v.state().lines[0], velmora::kBanner);
    EXPECT_TRUE(v.clock.running(v.window().painttimerid()));
}

/// The state the paint tick draws, set by hand after start-up (purple on black, 400 x
/// 300): three lines above a bottom line of 200 letters.
void paintstate(Viewer &v, char letter)
{
    velmora::TVELMORA1 &w = v.window();
    std::lock_guard lock(w.lock());
    velmora::ViewerState &st = v.state();
    st.basey = 300;
    st.settings.numstrings = 3;
    st.settings.interval = 24;
    st.settings.scrolly = 200;
    st.settings.srcright = 400;
    st.settings.srcbottom = 300;
    st.lines[0] = "top";
    st.lines[1] = "second";
    st.lines[2] = "third";
    st.lines[3] = std::string(200, letter);
    st.percenttext = "50%";
}

TEST(OutOfMemoryPaintTest, AFrameThatCouldNotBeComposedIsHandedOverByTheNextTick)
{
    Viewer v(QSize(400, 300));
    velmora::TVELMORA1 &w = v.start();
    paintstate(v, 'A');
    w.painttick();
    w.painttick();
    const velmora::Frame before = w.latestframe();

    // A new bottom line: its layout needs memory that is not there, so the tick ends in
    // bad_alloc (the timer service swallows it) having taken the new line.
    paintstate(v, 'B');
    bool failed = false;
    {
        const ScarceMemory scarce(64);
        try {
            w.painttick();
        } catch (const std::bad_alloc &) {
            failed = true;
        }
    }
    ASSERT_TRUE(failed) << "the tick did not meet the failure";
    EXPECT_EQ(w.latestframe().number, before.number) << "nothing was handed over";

    // The next tick finds nothing new in the state, yet hands over the new picture: the
    // one a window that never met the failure shows.
    w.painttick();
    const velmora::Frame after = w.latestframe();
    EXPECT_GT(after.number, before.number);
    Viewer fresh(QSize(400, 300));
    velmora::TVELMORA1 &other = fresh.start();
    paintstate(fresh, 'B');
    other.painttick();
    EXPECT_NE(after.image, before.image);
    EXPECT_EQ(after.image, other.latestframe().image);
}

} // namespace
