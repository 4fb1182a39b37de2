// keeplines_test.cpp - KEEP LINE ENDS: off by default, a plain text's short lines run
// together; on (the menu item or keeplines=on in velmora.ini) every line end ends a line,
// the open text is broken again at its place and velmora.ini keeps the choice.
#include "panelhelpers.h"

#include "breaking.h"

#include <algorithm>

using namespace velmora;
using namespace velmora::test;

namespace {

/// Verse: 300 short lines, six of which fit one line of 60 when joined.
std::string verse()
{
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += "verse " + std::to_string(i) + "\r\n";
    return text;
}

std::vector<std::string> broken(const std::string &text, LineEnds ends, int numstrings)
{
    return linesof(breaktext(std::string(text), 60, static_cast<std::size_t>(numstrings) + 1,
                             Units::bytes, ends));
}

/// The offset of the first byte of line i (line ends left out).
std::uint64_t firstbyte(const TextList &list, std::int32_t i)
{
    return i == 0 ? 0 : list.ends()[static_cast<std::size_t>(i) - 1];
}

} // namespace

TEST(KeepLines, OffByDefaultTheShortLinesOfAPlainTextRunTogether)
{
    Viewer v;
    const std::string text = verse();
    TVELMORA1 &w = v.start({v.writefile("verse.txt", text)});
    ASSERT_TRUE(v.messages.empty());
    EXPECT_FALSE(w.item("keeplines1")->isChecked());
    EXPECT_EQ(linesof(w.state().textlist),
              broken(text, LineEnds::joined, w.state().settings.numstrings));
    EXPECT_EQ(w.state().textlist.at(0), "verse 0verse 1verse 2verse 3verse 4verse 5");
}

TEST(KeepLines, OnInVelmoraIniEveryLineEndEndsALineFromStartUp)
{
    Viewer v;
    v.writefile("velmora.ini", "keeplines=on\n");
    const std::string text = verse();
    TVELMORA1 &w = v.start({v.writefile("verse.txt", text)});
    ASSERT_TRUE(v.messages.empty());
    EXPECT_TRUE(w.item("keeplines1")->isChecked());
    EXPECT_EQ(linesof(w.state().textlist),
              broken(text, LineEnds::kept, w.state().settings.numstrings));
    EXPECT_EQ(w.state().textlist.at(0), "verse 0");
    EXPECT_EQ(w.state().textlist.at(299), "verse 299");
}

TEST(KeepLines, TheItemBreaksTheTextAgainAtItsPlaceAndIsKeptInVelmoraIni)
{
    Viewer v;
    const std::string text = verse();
    TVELMORA1 &w = v.start({v.writefile("verse.txt", text)});
    const int numstrings = w.state().settings.numstrings;
    const std::vector<std::string> joined = broken(text, LineEnds::joined, numstrings);
    const std::vector<std::string> kept = broken(text, LineEnds::kept, numstrings);
    {
        std::lock_guard lock(w.lock());
        w.state().curline = 30;
    }
    const std::uint64_t place = firstbyte(w.state().textlist, 30);

    w.item("keeplines1")->trigger();
    ASSERT_TRUE(v.messages.empty()) << v.messages.front().toStdString();
    EXPECT_TRUE(w.item("keeplines1")->isChecked());
    EXPECT_EQ(linesof(w.state().textlist), kept);
    EXPECT_EQ(v.readfile("velmora.ini"), "keeplines=on\n");
    // The line shown at the bottom holds the byte it held before.
    const TextList &list = w.state().textlist;
    const std::int32_t at = w.state().curline;
    EXPECT_LE(firstbyte(list, at), place);
    EXPECT_GT(list.ends()[static_cast<std::size_t>(at)], place);
    EXPECT_EQ(w.state().lines[static_cast<std::size_t>(numstrings)],
              kept[static_cast<std::size_t>(at)]);

    w.item("keeplines1")->trigger();
    EXPECT_FALSE(w.item("keeplines1")->isChecked());
    EXPECT_EQ(linesof(w.state().textlist), joined);
    EXPECT_EQ(v.readfile("velmora.ini"), "keeplines=off\n");
    EXPECT_EQ(w.state().curline, 30);
}

TEST(KeepLines, TheItemWithoutATextOnlyChangesTheSetting)
{
    Viewer v;
    v.writefile("velmora.ini", "smooth=on\nkeeplines=on\n");
    TVELMORA1 &w = v.start();
    EXPECT_TRUE(w.item("keeplines1")->isChecked());
    w.item("keeplines1")->trigger();
    EXPECT_TRUE(v.messages.empty());
    EXPECT_FALSE(w.item("keeplines1")->isChecked());
    EXPECT_EQ(v.readfile("velmora.ini"), "smooth=on\nkeeplines=off\n");
    // A text opened now runs its short lines together.
    const std::string text = verse();
    choosefile(w, "open2", v.writefile("verse.txt", text));
    EXPECT_EQ(linesof(w.state().textlist),
              broken(text, LineEnds::joined, w.state().settings.numstrings));
}
