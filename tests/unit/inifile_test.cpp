// inifile_test.cpp - velmora.ini: what is read, what is kept and what is written back.
#include "inifile.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

using namespace velmora;

// Feeds settings text to IniFile through parse or read, then checks the lookups, the rebuilt text
// and the bytes written to disk. Each case starts from a new object, so nothing carries over
// between them.
TEST(IniFileTest, UnknownKeysAreKeptInOrderAndDamagedLinesDropped)
{
    IniFile ini;
    ini.parse("smooth=off\r\n"
              "# a remark\n"
              "=nokey\n"
              "bad key=1\n"
              "future.thing = some value \n"
              "noequals\n"
              "smooth=on\n"
              "empty=");
    EXPECT_EQ(ini.get("smooth"), "on"); // the last line of a key wins, in its first place
    EXPECT_EQ(ini.get("future.thing"), "some value");
    EXPECT_EQ(ini.get("empty"), "");
    EXPECT_FALSE(ini.get("bad key"));
    // The last input line has no line end but gains one here, while the CR and the blanks around
    // key and value are gone.
    EXPECT_EQ(ini.text(), "smooth=on\nfuture.thing=some value\nempty=\n");
}

TEST(IniFileTest, FlagsFallBackOnMissingOrOtherValues)
{
    // The on and off rows carry the opposite fallback, so merely returning the fallback would fail
    // them.
    struct Case {
        const char *text;
        bool fallback;
        bool expected;
    } cases[] = {
        {"smooth=on", false, true}, {"smooth=off", true, false},
        {"smooth=yes", true, true}, {"smooth=ON", false, false},
        {"", true, true},           {"", false, false},
    };
    for (const Case &c : cases) {
        IniFile ini;
        ini.parse(c.text);
        EXPECT_EQ(ini.flag("smooth", c.fallback), c.expected) << c.text << " " << c.fallback;
    }
}

TEST(IniFileTest, SetReplacesInPlaceAndAValueCannotBreakALine)
{
    IniFile ini;
    ini.parse("a=1\nb=2\n");
    // Kept as it is, the line feed would split the value into two lines; it comes back as a space.
    ini.set("a", "x\ny");
    ini.setflag("c", true);
    ini.erase("b");
    EXPECT_EQ(ini.text(), "a=x y\nc=on\n");
}

TEST(IniFileTest, WrittenFileReadsBackAndAMissingFileIsEmpty)
{
    // The process id keeps test processes running at once out of each other's directory.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("velmora-ini-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "velmora.ini").string();

    IniFile ini;
    ini.read(path);
    EXPECT_TRUE(ini.entries().empty());

    ini.set("guide", "3,middle,40");
    ini.setflag("mirror", false);
    ini.write(path);
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
              "guide=3,middle,40\nmirror=off\n");

    IniFile back;
    back.read(path);
    EXPECT_EQ(back.entries(), ini.entries());
    // A failed EXPECT does not leave the test, so this still runs then.
    std::filesystem::remove_all(dir);
}
