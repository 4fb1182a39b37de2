// breaking_test.cpp - joining, cutting and stripping, and the whole breaking against a
// literal reference on generated texts.
#include "breaking.h"
#include "errors.h"
#include "textlist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

using namespace velmora;
using namespace std::string_literals;

namespace {

std::vector<std::string> linesof(const TextList &list)
{
    std::vector<std::string> out;
    for (std::size_t i = 0; i < list.count(); ++i)
        out.emplace_back(list[i]);
    return out;
}

/// The pieces that cutpiece takes off the joined text one after the other.
std::vector<std::string> piecesof(const std::string &joined, int width)
{
    std::vector<std::string> pieces;
    std::string_view rest(joined);
    do {
        const std::string_view piece = cutpiece(rest, kBreaks, static_cast<std::uint8_t>(width));
        pieces.emplace_back(piece);
        rest.remove_prefix(piece.size());
    } while (!rest.empty());
    return pieces;
}

/// The breaking written out as literally as it is stated: the joined text cut piece by
/// piece, each piece stripped.
std::vector<std::string> referencelines(const std::string &joined, int width)
{
    std::vector<std::string> lines;
    for (const std::string &piece : piecesof(joined, width))
        lines.push_back(piece.empty() ? std::string() : stripbreaks(piece));
    return lines;
}

/// The joined text built byte by byte: lines end at CR, LF or CR LF; NUL ends the text.
std::string referencejoin(const std::string &bytes)
{
    std::string text = bytes.substr(0, bytes.find('\0'));
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            lines.push_back(line);
            line.clear();
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            line.push_back(text[i]);
        }
    }
    if (!text.empty() && text.back() != '\r' && text.back() != '\n')
        lines.push_back(line);
    std::string joined;
    for (const std::string &l : lines)
        joined += l + "\r\n";
    return joined;
}

struct Example {
    const char *name;
    std::string file;
    int width;
    std::vector<std::string> pieces;
    std::vector<std::string> lines;
};

class WorkedExample : public ::testing::TestWithParam<Example>
{
};

const Example kExamples[] = {
    {"ShortLinesJoinAndLfTakesAPlace",
     "ab\r\ncd\r\nefghijklmnop",
     10,
     {"ab\r\ncd\r", "\nefghijklm", "nop\r", "\n"},
     {"abcd", "efghijklm", "nop", ""}},
    {"BlanksStayAtTheEnd",
     "The quick brown fox jumps",
     10,
     {"The quick ", "brown fox ", "jumps\r", "\n"},
     {"The quick ", "brown fox ", "jumps", ""}},
    {"EarlyBlankBeatsLaterStop",
     "abc def.ghijkl",
     12,
     {"abc ", "def.ghijkl\r", "\n"},
     {"abc ", "def.ghijkl", ""}},
    {"ParagraphsGlued",
     "Para one.\r\n\r\nPara two.",
     60,
     {"Para one.\r\n\r\nPara two.\r", "\n"},
     {"Para one.Para two.", ""}},
    {"LongWordCutHard",
     "abcdefghijklmnopqrstuvwxyz",
     10,
     {"abcdefghij", "klmnopqrst", "uvwxyz\r", "\n"},
     {"abcdefghij", "klmnopqrst", "uvwxyz", ""}},
    {"TwoBlanks",
     "Hello  world",
     6,
     {"Hello ", " ", "world\r", "\n"},
     {"Hello ", " ", "world", ""}},
    {"LoneCrAndLf",
     "ab\ncd\ref",
     3,
     {"ab\r", "\ncd", "\r", "\nef", "\r", "\n"},
     {"ab", "cd", "", "ef", "", ""}},
    {"LfCrIsTwoLineEnds", "a\n\rb", 10, {"a\r\n\r\nb\r", "\n"}, {"ab", ""}},
    {"NulEndsTheText", "xy\0zz\r\nmore"s, 10, {"xy\r", "\n"}, {"xy", ""}},
    {"NoBytes", "", 10, {""}, {""}},
    {"NoBytesWidthOne", "", 1, {""}, {""}},
    {"NulFirst", "\0abc\r\n"s, 10, {""}, {""}},
};

TEST_P(WorkedExample, PiecesAndLinesComeOutByteForByte)
{
    const Example &ex = GetParam();
    const std::string joined = jointext(ex.file);
    EXPECT_EQ(piecesof(joined, ex.width), ex.pieces);
    EXPECT_EQ(referencelines(joined, ex.width), ex.lines);
    EXPECT_EQ(linesof(breaktext(std::string(ex.file), ex.width)), ex.lines);

    // The empty tail follows the lines; the copying form appends to what a list holds.
    std::vector<std::string> withtail = ex.lines;
    withtail.insert(withtail.end(), 16, std::string());
    EXPECT_EQ(linesof(breaktext(std::string(ex.file), ex.width, 16)), withtail);
    TextList appended;
    appended.append("before");
    breaktext(std::string_view(ex.file), ex.width, appended);
    std::vector<std::string> expected{"before"};
    expected.insert(expected.end(), ex.lines.begin(), ex.lines.end());
    EXPECT_EQ(linesof(appended), expected);
}

INSTANTIATE_TEST_SUITE_P(Table, WorkedExample, ::testing::ValuesIn(kExamples),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(JoinText, LineEndsBecomeCrLf)
{
    struct Case {
        std::string file;
        std::string joined;
    };
    const Case cases[] = {
        {"", ""},
        {"\0abc"s, ""},
        {"abc", "abc\r\n"},
        {"abc\r\n", "abc\r\n"}, // a line end at the end adds no empty line
        {"abc\n", "abc\r\n"},
        {"abc\r", "abc\r\n"},
        {"a\r\nb", "a\r\nb\r\n"}, // CR LF is one line end
        {"a\rb\nc", "a\r\nb\r\nc\r\n"},
        {"a\n\rb", "a\r\n\r\nb\r\n"}, // LF CR is two
        {"\r\n\r\n", "\r\n\r\n"},
        {"\n\n\r", "\r\n\r\n\r\n"},
        {"ab\r\0\ncd"s, "ab\r\n"}, // the CR before the NUL ends alone
    };
    for (const Case &c : cases)
        EXPECT_EQ(jointext(c.file), c.joined) << testing::PrintToString(c.file);
}

TEST(CutPiece, FirstBreakCharacterInOrderDecides)
{
    struct Case {
        std::string rest;
        int width;
        std::string piece;
    };
    const Case cases[] = {
        {"", 10, ""},
        {"a,b;c.d e", 9, "a,b;c.d "},      // blank over full stop, semicolon, comma
        {"a,b;c.d", 9, "a,b;c."},          // full stop over semicolon and comma
        {"a,b;cd", 9, "a,b;"},             // semicolon over comma
        {"a,bcd", 9, "a,"},                // comma
        {"ab cd\r\nef gh", 20, "ab cd\r"}, // a CR anywhere wins over everything
        {"x\ry\rz w", 7, "x\ry\r"},        // the last CR of the window
        {"abcdef ghi", 6, "abcdef"},       // a blank just outside the window is not seen
        {"abc", 200, "abc"},               // the window is no longer than the rest
        {"\n\rx", 1, "\n"},                // LF is no break character
    };
    for (const Case &c : cases)
        EXPECT_EQ(cutpiece(c.rest, kBreaks, static_cast<std::uint8_t>(c.width)), c.piece)
            << testing::PrintToString(c.rest) << " width " << c.width;
}

TEST(StripBreaks, RemovesEveryCrAndLfOnly)
{
    EXPECT_EQ(stripbreaks("\r\na\rb\nc \r\n.;,\0"s), "abc .;,\0"s);
    EXPECT_EQ(stripbreaks("\r\n"), "");
}

TEST(BreakText, WidthOutsideItsRangeIsARangeError)
{
    for (const int width : {0, -1, 256}) {
        try {
            breaktext(std::string("abc"), width);
            ADD_FAILURE() << "width " << width << " accepted";
        } catch (const VelmoraError &e) {
            EXPECT_STREQ(e.what(), "Range check error");
        }
    }
    EXPECT_EQ(breaktext(std::string("abc"), 255).count(), 2u);
}

TEST(BreakText, BytesAfterTheNulNeverAppear)
{
    std::string file(100000, 'a');
    file[10] = '\0';
    const TextList list = breaktext(std::move(file), 60);
    EXPECT_EQ(linesof(list), (std::vector<std::string>{"aaaaaaaaaa", ""}));
    EXPECT_EQ(list.bytes(), "aaaaaaaaaa");
}

// Generated texts full of the bytes that matter, long enough to cross the 64-byte blocks
// of the scan and to move lines far behind the text, at every width.
TEST(BreakText, MatchesTheLiteralReferenceOnGeneratedTexts)
{
    std::mt19937 rng(20261220);
    const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    // Weighted alphabet: letters most of the time, every tricky byte often enough.
    const std::string alphabets[] = {
        std::string("aaaaaaaabbbcccxyz  \r\n.;,\0"s),
        std::string("ab\r\n"),
        std::string("a \r\n\r\n"),
        std::string("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa .,;"),
        std::string("\r\n\r\n\r\r\n\nab"),
    };
    int checked = 0;
    for (int round = 0; round < 3000; ++round) {
        const std::string &alphabet = alphabets[pick(std::size(alphabets))];
        const std::size_t length = round % 10 == 0 ? 2000 + pick(6000) : pick(400);
        std::string file;
        for (std::size_t i = 0; i < length; ++i)
            file.push_back(alphabet[pick(alphabet.size())]);
        if (pick(4) != 0) // mostly without a NUL, so that the text runs to the end
            file.erase(std::remove(file.begin(), file.end(), '\0'), file.end());
        const int width =
            round % 7 == 0 ? 1 + static_cast<int>(pick(4)) : 1 + static_cast<int>(pick(kMaxWidth));

        const std::string joined = referencejoin(file);
        ASSERT_EQ(jointext(file), joined) << testing::PrintToString(file);
        const std::vector<std::string> expected = referencelines(joined, width);
        const TextList list = breaktext(std::string(file), width);
        ASSERT_EQ(linesof(list), expected)
            << "width " << width << " text " << testing::PrintToString(file);

        // What the rules promise about every result.
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(expected.back(), "");
        std::size_t total = 0;
        for (std::size_t i = 0; i < list.count(); ++i) {
            EXPECT_LE(list[i].size(), static_cast<std::size_t>(width));
            total += list[i].size();
        }
        EXPECT_EQ(list.bytes().size(), total);
        ++checked;
    }
    EXPECT_EQ(checked, 3000);
}

TEST(BreakText, LineAfterACutAtACrHoldsAtMostWidthMinusOne)
{
    // Width 5: "abcd" ends at its CR; the LF then takes one of the next piece's places.
    const std::string file = "abcd\r\nefghijkl";
    const std::vector<std::string> pieces = piecesof(jointext(file), 5);
    ASSERT_GE(pieces.size(), 2u);
    EXPECT_EQ(pieces[0], "abcd\r");
    EXPECT_EQ(pieces[1], "\nefgh");
    EXPECT_EQ(linesof(breaktext(std::string(file), 5)),
              (std::vector<std::string>{"abcd", "efgh", "ijkl", ""}));
}

TEST(TextList, ReadsPastTheEndThrowAndBytesStayContiguous)
{
    TextList list = breaktext(std::string("one two\r\nthree"), 4);
    EXPECT_EQ(linesof(list), (std::vector<std::string>{"one ", "two", "thr", "ee", ""}));
    EXPECT_EQ(list.bytes(), "one twothree");
    EXPECT_EQ(list.ends(), (std::vector<std::uint64_t>{4, 7, 10, 12, 12}));
    try {
        list.at(5);
        ADD_FAILURE() << "no error";
    } catch (const VelmoraError &e) {
        EXPECT_STREQ(e.what(), "List index out of bounds (5)");
    }
    EXPECT_THROW(list.at(-1), VelmoraError);
    EXPECT_THROW(list.assign(std::string("ab"), {1, 3}), std::invalid_argument);
}

} // namespace
