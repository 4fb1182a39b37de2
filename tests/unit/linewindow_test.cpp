// linewindow_test.cpp - loadstrings, loadline and the position indicator.
#include "linewindow.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace velmora {
namespace {

// Tests the window of text lines and its position indicator. loadstrings fills the slots anew from
// curline, loadline moves them up by one line, and percentvalue and roundhalfeven are checked for
// the number shown. Slot numstrings is the bottom one and holds line curline, so slot k holds line
// curline - numstrings + k. makestate writes "old" into the slots and the indicator, which makes
// visible what a call left alone. Several loadline tests call loadstrings first, because loadline
// shifts whatever the slots already hold.
constexpr std::int32_t kBasey = 768;

/// textlist L0..L(count-1), numstrings 3, every slot marked "old", indicator "old".
ViewerState makestate(int count, int numstrings = 3)
{
    ViewerState st;
    for (int i = 0; i < count; ++i)
        st.textlist.append("L" + std::to_string(i));
    st.settings.numstrings = numstrings;
    st.basey = kBasey;
    // Differs from kBasey, so that a test can see loadstrings set scrolly back to basey.
    st.settings.scrolly = 5;
    for (auto &slot : st.lines)
        slot = "old";
    st.percenttext = "old";
    return st;
}

std::vector<std::string> slots(const ViewerState &st, int upto)
{
    // The slot upto is included, hence the + 1: upto 3 gives the four slots 0 to 3.
    return std::vector<std::string>(st.lines.begin(), st.lines.begin() + upto + 1);
}

using Slots = std::vector<std::string>;

struct RefillCase {
    const char *name;
    int count;
    std::int32_t curline;
    // With numstrings 3 these are all the slots in use, top line first.
    Slots slots; // slots 0..3 after the refill
    std::string percent;
};

void PrintTo(const RefillCase &c, std::ostream *os)
{
    *os << "curline " << c.curline << " of " << c.count;
}

class LoadstringsTest : public ::testing::TestWithParam<RefillCase>
{
};

TEST_P(LoadstringsTest, FillsFromTheBottomAsFarAsTheLinesExist)
{
    const RefillCase &c = GetParam();
    ViewerState st = makestate(c.count);
    st.curline = c.curline;
    // This flag and scrolling get a value other than 0, so that a refill which cleared them would
    // be noticed.
    st.foundflag = 1;
    st.scrolling = 1;
    loadstrings(st);
    EXPECT_EQ(slots(st, 3), c.slots);
    EXPECT_EQ(st.percenttext, c.percent);
    EXPECT_EQ(st.settings.scrolly, kBasey);
    EXPECT_EQ(st.curline, c.curline);
    EXPECT_EQ(st.foundflag, 1);
    EXPECT_EQ(st.scrolling, 1);
    EXPECT_EQ(st.lines[4], "old") << "slots above the bottom slot are never touched";
}

INSTANTIATE_TEST_SUITE_P(
    TenLines, LoadstringsTest,
    ::testing::Values(RefillCase{"Middle", 10, 5, {"L2", "L3", "L4", "L5"}, "50%"},
                      RefillCase{"LastLine", 10, 9, {"L6", "L7", "L8", "L9"}, "100%"},
                      RefillCase{"OneBeforeLast", 10, 8, {"L5", "L6", "L7", "L8"}, "80%"},
                      RefillCase{"ExactlyFull", 10, 3, {"L0", "L1", "L2", "L3"}, "30%"},
                      RefillCase{
                          "PartialKeepsTopAndIndicator", 10, 2, {"old", "L0", "L1", "L2"}, "old"},
                      RefillCase{"PartialFirstLine", 10, 0, {"old", "old", "old", "L0"}, "old"},
                      RefillCase{"BeyondTheEnd", 10, 12, {"old", "old", "old", "old"}, "old"},
                      RefillCase{"JustBeyondTheEnd", 10, 10, {"old", "old", "old", "old"}, "old"},
                      RefillCase{"Negative", 10, -1, {"old", "old", "old", "old"}, "old"},
                      RefillCase{"MostNegative",
                                 10,
                                 std::numeric_limits<std::int32_t>::min(),
                                 {"old", "old", "old", "old"},
                                 "old"},
                      RefillCase{"Largest",
                                 10,
                                 std::numeric_limits<std::int32_t>::max(),
                                 {"old", "old", "old", "old"},
                                 "old"},
                      RefillCase{"EmptyList", 0, 0, {"old", "old", "old", "old"}, "old"},
                      RefillCase{"EmptyListNegative", 0, -1, {"old", "old", "old", "old"}, "old"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(LoadstringsTest, SingleSlotWindowFillsSlotZero)
{
    // With numstrings 0, slot 0 is the top and the bottom at once.
    ViewerState st = makestate(10, 0);
    st.curline = 4;
    loadstrings(st);
    EXPECT_EQ(st.lines[0], "L4");
    EXPECT_EQ(st.lines[1], "old");
    EXPECT_EQ(st.percenttext, "40%");
}

TEST(LoadstringsTest, FullWindowOfHundredAndOneSlots)
{
    ViewerState st = makestate(300, 100);
    st.curline = 150;
    loadstrings(st);
    EXPECT_EQ(st.lines[100], "L150");
    EXPECT_EQ(st.lines[0], "L50");
    EXPECT_EQ(st.percenttext, "50%");
}

TEST(LoadstringsTest, NumstringsOutsideTheSlotsNeverIndexesOutside)
{
    // A numstrings of 5000 fills the same slots as 100 would, and the -7 further down acts like 0.
    ViewerState st = makestate(300, 5000);
    st.curline = 150;
    loadstrings(st);
    EXPECT_EQ(st.lines[100], "L150");
    EXPECT_EQ(st.lines[0], "L50");

    st = makestate(10, -7);
    st.curline = 4;
    loadstrings(st);
    EXPECT_EQ(st.lines[0], "L4");
}

struct PercentCase {
    // Wider than the viewer's own line number, and it may be negative, for which the value is 0.
    std::int64_t curline;
    std::size_t count;
    long long value;
};

void PrintTo(const PercentCase &c, std::ostream *os)
{
    *os << c.curline << " of " << c.count;
}

class PercentTest : public ::testing::TestWithParam<PercentCase>
{
};

TEST_P(PercentTest, RoundsHalvesToEven)
{
    const PercentCase &c = GetParam();
    EXPECT_EQ(percentvalue(c.curline, c.count), c.value) << c.curline << " of " << c.count;
}

// The ties tell this rounding from others: rounding halves up would turn 0.5 into 1, and cutting
// off the fraction would turn 1.5 into 1.
INSTANTIATE_TEST_SUITE_P(Quotients, PercentTest,
                         ::testing::Values(PercentCase{1, 200, 0},      // 0.5 -> 0
                                           PercentCase{3, 200, 2},      // 1.5 -> 2
                                           PercentCase{5, 200, 2},      // 2.5 -> 2
                                           PercentCase{7, 200, 4},      // 3.5 -> 4
                                           PercentCase{25, 200, 12},    // 12.5 -> 12
                                           PercentCase{150, 200, 75},   // 75
                                           PercentCase{199, 200, 100},  // 99.5 -> 100
                                           PercentCase{998, 1000, 100}, // 99.8 -> 100
                                           PercentCase{994, 1000, 99},  // 99.4 -> 99
                                           PercentCase{1, 3, 33},       // 33.33...
                                           PercentCase{2, 3, 67},       // 66.66...
                                           PercentCase{0, 1, 0},
                                           PercentCase{-1, 200, 0}, // -0.5 -> 0
                                           PercentCase{-3, 200, 0}, // -1.5: never below 0
                                           PercentCase{-2147483647, 10, 0},
                                           // 21474837 * 100 leaves the 32-bit range.
                                           PercentCase{21474837, 42949674, 50},
                                           PercentCase{2147483646, 2147483647, 100}));

TEST(PercentTest, IndicatorOfLongTextsDoesNotOverflow)
{
    // A text longer than a hundredth of the int32 range: curline * 100 > 2^31.
    ViewerState st = makestate(0);
    st.textlist.appendempty(30000000);
    // 25000000 * 100 is 2500000000, more than the 2147483647 a signed 32-bit number can hold;
    // divided by 30000000 lines it gives 83.33, shown as 83%.
    st.curline = 25000000;
    loadstrings(st);
    EXPECT_EQ(st.percenttext, "83%");
}

TEST(RoundTest, HalfToEvenWhateverTheSign)
{
    EXPECT_EQ(roundhalfeven(0.5), 0);
    EXPECT_EQ(roundhalfeven(1.5), 2);
    EXPECT_EQ(roundhalfeven(2.5), 2);
    // Only an exact half goes to the even neighbour; the slightest excess rounds up as usual.
    EXPECT_EQ(roundhalfeven(2.5000001), 3);
    EXPECT_EQ(roundhalfeven(2.4999999), 2);
    EXPECT_EQ(roundhalfeven(-0.5), 0);
    // Here the result does go below 0, so the floor at 0 for -3 of 200 belongs to percentvalue and
    // not to the rounding.
    EXPECT_EQ(roundhalfeven(-1.5), -2);
    EXPECT_EQ(roundhalfeven(-2.5), -2);
    EXPECT_EQ(roundhalfeven(32.5), 32);
    EXPECT_EQ(roundhalfeven(45.0), 45);
}

TEST(LoadlineTest, AdvancesOneLineAndStopsAtTheLast)
{
    ViewerState st = makestate(10);
    st.curline = 7;
    loadstrings(st);
    // Set after loadstrings, which would otherwise overwrite it with basey.
    st.settings.scrolly = 3;
    st.scrolling = 1;

    EXPECT_FALSE(loadline(st));
    // The extra parentheses keep the macro from taking the commas in the braces as separators of
    // its own arguments.
    EXPECT_EQ(slots(st, 3), (Slots{"L5", "L6", "L7", "L8"}));
    EXPECT_EQ(st.curline, 8);
    EXPECT_EQ(st.percenttext, "80%");

    EXPECT_TRUE(loadline(st)) << "the last line entered the bottom slot";
    EXPECT_EQ(slots(st, 3), (Slots{"L6", "L7", "L8", "L9"}));
    EXPECT_EQ(st.curline, 9);
    EXPECT_EQ(st.percenttext, "100") << "no percent sign at the end of scrolling";
    EXPECT_EQ(st.scrolling, 1);
    EXPECT_EQ(st.settings.scrolly, 3) << "loadline leaves scrolly to the tick";
    EXPECT_EQ(st.lines[4], "old");
}

TEST(LoadlineTest, MovesTheLinesInsteadOfCopyingThem)
{
    // Lines longer than the small-string buffer live on the heap: a move keeps the buffer.
    ViewerState st;
    for (int i = 0; i < 10; ++i)
        st.textlist.append(std::string(40, static_cast<char>('a' + i)));
    // This state is built by hand because makestate's short lines would lie inside the string
    // objects, where even a move gives the text a new address.
    st.settings.numstrings = 3;
    st.curline = 5;
    loadstrings(st);
    const char *buffers[4];
    for (int k = 0; k < 4; ++k)
        buffers[k] = st.lines[static_cast<std::size_t>(k)].data();

    ASSERT_FALSE(loadline(st));
    // After the move slot k owns the buffer that slot k + 1 had before; a copy would have left
    // that buffer where it was.
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(st.lines[static_cast<std::size_t>(k)].data(), buffers[k + 1]) << "slot " << k;
    EXPECT_EQ(st.lines[3], std::string(40, 'g'));
}

TEST(LoadlineTest, BottomSlotZeroTakesEveryLine)
{
    ViewerState st = makestate(3, 0);
    st.curline = 0;
    EXPECT_FALSE(loadline(st));
    EXPECT_EQ(st.lines[0], "L1");
    EXPECT_EQ(st.percenttext, "33%");
    EXPECT_TRUE(loadline(st));
    EXPECT_EQ(st.lines[0], "L2");
    EXPECT_EQ(st.lines[1], "old");
}

TEST(LoadlineTest, AWindowAboveTheFirstLineReadsZeroWhileEmptyLinesComeIn)
{
    // A position line below 0 (a hostile position file, or fewer lines after a hit among
    // the first ones): empty lines scroll in until the text begins, the indicator at 0%.
    ViewerState st = makestate(12);
    // The three calls bring in lines -2, -1 and 0. The first two are empty and the third is L0,
    // and the "old" left in slot 0 is the one that began in slot 3.
    st.curline = -3;
    for (const char *expected : {"0%", "0%", "0%"}) {
        EXPECT_FALSE(loadline(st));
        EXPECT_EQ(st.percenttext, expected) << "curline " << st.curline;
    }
    EXPECT_EQ(st.curline, 0);
    EXPECT_EQ(slots(st, 3), (Slots{"old", "", "", "L0"}));
    EXPECT_FALSE(loadline(st));
    EXPECT_EQ(st.percenttext, "8%");
}

TEST(LoadlineTest, WithoutANextLineItThrowsAndChangesNothing)
{
    ViewerState st = makestate(10);
    st.curline = 9;
    loadstrings(st);
    EXPECT_ANY_THROW(loadline(st));
    EXPECT_EQ(st.curline, 9);
    EXPECT_EQ(slots(st, 3), (Slots{"L6", "L7", "L8", "L9"}));
    // Still the text from loadstrings; a loadline that had reached the last line would have
    // written "100" without the sign.
    EXPECT_EQ(st.percenttext, "100%");
}

} // namespace
} // namespace velmora
