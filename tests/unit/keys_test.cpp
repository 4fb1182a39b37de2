// keys_test.cpp - navigation targets, bookmark keys and speed steps.
#include "keys.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <ostream>

namespace velmora {
namespace {

// Tests how key codes become actions of the reader. navigationtarget gives the line a key leads
// to, or nothing; isnavigationkey and bookmarkofkey sort the keys; speedkey tells the keypad's
// plus and minus from the main ones; speedup and speeddown move a value by one step. Navigation
// runs as a table of named cases, the rest as plain checks and loops. The tests share no state,
// because every input is passed as an argument.
constexpr std::int32_t kNone = INT_MIN; // the key does nothing

struct NavCase {
    const char *name;
    int key;
    // May lie outside the list on purpose, up to INT_MAX and down to INT_MIN, to show that a stale
    // position does not overflow the arithmetic.
    std::int32_t curline;
    // Plays two parts: it is the length of a page step, and also the line Home leads to and at
    // which Up stops.
    std::int32_t numstrings;
    // The last line is count - 1, so an empty list makes End lead to -1.
    std::int64_t count;
    // INT_MIN can stand for "no target" because -1 is a real result, and the lowest target in the
    // table is INT_MIN + 1.
    std::int32_t expected; // kNone: no target
};

std::ostream &operator<<(std::ostream &os, const NavCase &c)
{
    return os << c.name;
}

class NavigationTest : public ::testing::TestWithParam<NavCase>
{
};

TEST_P(NavigationTest, LeadsToTheLineOrDoesNothing)
{
    const NavCase &c = GetParam();
    // Page steps are cut off at both ends: Next from 110 would reach 142 and ends at 132, Prior
    // from 50 would reach 18 and ends at 32. From 133, one past the last line, Next still comes
    // back to 132, but from 134 it does nothing.
    const std::optional<std::int32_t> target =
        navigationtarget(c.key, c.curline, c.numstrings, c.count);
    if (c.expected == kNone) {
        EXPECT_FALSE(target.has_value()) << "went to " << target.value_or(0);
    } else {
        // Stops the test here when there is no target, since the next line reads the optional's
        // value.
        ASSERT_TRUE(target.has_value());
        EXPECT_EQ(*target, c.expected);
    }
}

// numstrings 32, a text of 100 lines and its empty tail of 33: count 133, last line 132.
INSTANTIATE_TEST_SUITE_P(
    Table, NavigationTest,
    ::testing::Values(NavCase{"DownMovesOne", vk::Down, 50, 32, 133, 51},
                      NavCase{"DownToTheLast", vk::Down, 131, 32, 133, 132},
                      NavCase{"DownAtTheLastDoesNothing", vk::Down, 132, 32, 133, kNone},
                      NavCase{"DownBeyondTheEndDoesNothing", vk::Down, 500, 32, 133, kNone},
                      NavCase{"UpMovesOne", vk::Up, 50, 32, 133, 49},
                      NavCase{"UpAtNumstringsDoesNothing", vk::Up, 32, 32, 133, kNone},
                      NavCase{"UpAboveTheTopDoesNothing", vk::Up, 5, 32, 133, kNone},
                      NavCase{"PageDownByNumstrings", vk::Next, 50, 32, 133, 82},
                      NavCase{"PageDownEndsAtTheLast", vk::Next, 110, 32, 133, 132},
                      NavCase{"PageDownWithNumstringsMinusOneLeft", vk::Next, 101, 32, 133, 132},
                      NavCase{"PageDownAtTheLastStays", vk::Next, 132, 32, 133, 132},
                      NavCase{"PageDownFromCountComesBack", vk::Next, 133, 32, 133, 132},
                      NavCase{"PageDownBeyondCountDoesNothing", vk::Next, 134, 32, 133, kNone},
                      NavCase{"PageUpByNumstrings", vk::Prior, 100, 32, 133, 68},
                      NavCase{"PageUpAtTwiceNumstrings", vk::Prior, 64, 32, 133, 32},
                      NavCase{"PageUpBelowTwiceEndsAtNumstrings", vk::Prior, 50, 32, 133, 32},
                      NavCase{"PageUpAtNumstrings", vk::Prior, 32, 32, 133, 32},
                      NavCase{"PageUpAboveTheTopDoesNothing", vk::Prior, 5, 32, 133, kNone},
                      NavCase{"HomeFromBelow", vk::Home, 100, 32, 133, 32},
                      NavCase{"HomeFromAboveTheTop", vk::Home, 5, 32, 133, 32},
                      NavCase{"EndGoesToTheLast", vk::End, 40, 32, 133, 132},
                      NavCase{"EndWithAnEmptyList", vk::End, 32, 32, 0, -1},
                      NavCase{"HomeWithAnEmptyList", vk::Home, -1, 32, 0, 32},
                      NavCase{"NumstringsZeroPageDown", vk::Next, 10, 0, 133, 10},
                      NavCase{"StaleHugeCurlinePageUp", vk::Prior, INT_MAX, 100, 133,
                              INT_MAX - 100},
                      NavCase{"StaleNegativeCurlineDown", vk::Down, INT_MIN, 32, 133, INT_MIN + 1},
                      NavCase{"SpaceIsNoNavigation", vk::Space, 50, 32, 133, kNone},
                      NavCase{"F1IsNoNavigation", vk::F1, 50, 32, 133, kNone}),
    [](const ::testing::TestParamInfo<NavCase> &info) { return std::string(info.param.name); });

TEST(KeysTest, NavigationKeysAreTheSixArrowsAndPageKeys)
{
    for (int key : {vk::Down, vk::Up, vk::Next, vk::Prior, vk::Home, vk::End})
        EXPECT_TRUE(isnavigationkey(key)) << key;
    for (int key : {vk::Space, vk::Apps, vk::Add, vk::Subtract, vk::F1, vk::F5, vk::F8, 0, 187})
        EXPECT_FALSE(isnavigationkey(key)) << key;
}

TEST(KeysTest, F1ToF3NameTheThreeBookmarks)
{
    // Bookmarks count from 1, which leaves 0 free to mean that the key is no bookmark key.
    EXPECT_EQ(bookmarkofkey(vk::F1), 1);
    EXPECT_EQ(bookmarkofkey(vk::F2), 2);
    EXPECT_EQ(bookmarkofkey(vk::F3), 3);
    // F4 comes directly after F3 and so catches a range check that reaches one key too far.
    for (int key : {vk::F5, vk::F8, vk::F12, 115 /* F4 */, vk::Space})
        EXPECT_EQ(bookmarkofkey(key), 0) << key;
}

TEST(KeysTest, SpeedStepsStopAtTheBounds)
{
    EXPECT_EQ(speedup(145), 146);
    EXPECT_EQ(speedup(199), 200);
    EXPECT_EQ(speedup(200), 200);
    EXPECT_EQ(speeddown(145), 144);
    EXPECT_EQ(speeddown(6), 5);
    EXPECT_EQ(speeddown(5), 5);
    // A file may bring values outside 5..200: each step only looks at its own bound.
    EXPECT_EQ(speedup(300), 300);
    EXPECT_EQ(speeddown(300), 299);
    // A value below the lower bound climbs by one and is not lifted to 5; likewise 300 above goes
    // down to 299 and not to 200.
    EXPECT_EQ(speedup(1), 2);
    EXPECT_EQ(speeddown(1), 1);
}

TEST(KeysTest, SpeedKeysAreTheKeypadsPlusAndMinusByKeysymOrByTheKeypadFlag)
{
    // A plain loop over local cases lets the names be free text, which the names of parameterized
    // tests may not be.
    struct Case {
        const char *name;
        KeySign sign;
        bool keypad;
        std::uint32_t keysym;
        // The key code of the speed key, or 0 when the key is not one.
        int expected;
    };
    // Two ways lead to a speed key. The keypad's keysym is enough alone, even with KeySign::None;
    // without it, the sign and the keypad flag are needed together. Main plus has the sign but no
    // flag, and keypad multiply has the flag but no sign, so both give 0.
    const Case cases[] = {
        {"Wayland keypad plus: keysym, no flag", KeySign::Plus, false, keysym::KP_Add, vk::Add},
        {"Wayland keypad minus", KeySign::Minus, false, keysym::KP_Subtract, vk::Subtract},
        {"X11 keypad plus: keysym and flag", KeySign::Plus, true, keysym::KP_Add, vk::Add},
        {"X11 keypad minus", KeySign::Minus, true, keysym::KP_Subtract, vk::Subtract},
        {"keypad flag alone (no keysym)", KeySign::Plus, true, 0, vk::Add},
        {"keypad flag alone, minus", KeySign::Minus, true, 0, vk::Subtract},
        {"a layout's other key text on KP_Add", KeySign::None, false, keysym::KP_Add, vk::Add},
        {"main plus", KeySign::Plus, false, 0x2B, 0},
        {"main minus", KeySign::Minus, false, 0x2D, 0},
        {"main plus, no keysym", KeySign::Plus, false, 0, 0},
        {"main equal", KeySign::None, false, 0x3D, 0},
        {"keypad multiply", KeySign::None, true, 0xFFAA, 0},
        {"keypad enter", KeySign::None, true, 0xFF8D, 0},
    };
    // The name in the message tells which row failed, and the loop goes on to the remaining rows.
    for (const Case &c : cases)
        EXPECT_EQ(speedkey(c.sign, c.keypad, c.keysym), c.expected) << c.name;
}

} // namespace
} // namespace velmora
