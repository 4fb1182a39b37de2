// utf8_test.cpp - UTF-8 characters, the recognition of UTF-8 texts, and the breaking by
// character against a plain reference rebuilt from its rules.
#include "breaking.h"
#include "textlist.h"
#include "utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

using namespace velmora;
using namespace std::string_literals;

namespace {

std::string repeat(const std::string &s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

std::vector<std::string> linesof(const TextList &list)
{
    std::vector<std::string> out;
    for (std::size_t i = 0; i < list.count(); ++i)
        out.emplace_back(list[i]);
    return out;
}

// ---- The reference: characters found by decoding and checking the code point ----

/// The length of the character at i: the sequence its lead byte announces when enough
/// continuation bytes follow and the code point it gives is in the shortest form, no
/// surrogate and at most U+10FFFF; otherwise 1.
std::size_t referencelength(const std::string &s, std::size_t i)
{
    const unsigned c = static_cast<unsigned char>(s[i]);
    std::size_t n = 0;
    char32_t cp = 0;
    char32_t least = 0;
    if ((c & 0xE0) == 0xC0) {
        n = 2, cp = c & 0x1F, least = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        n = 3, cp = c & 0x0F, least = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        n = 4, cp = c & 0x07, least = 0x10000;
    } else {
        return 1;
    }
    if (i + n > s.size())
        return 1;
    for (std::size_t k = 1; k < n; ++k) {
        const unsigned b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80)
            return 1;
        cp = cp << 6 | (b & 0x3F);
    }
    if (cp < least || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
        return 1;
    return n;
}

std::vector<std::string> referencechars(const std::string &s)
{
    std::vector<std::string> chars;
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = referencelength(s, i);
        chars.push_back(s.substr(i, n));
        i += n;
    }
    return chars;
}

/// The joined text: the text up to its first NUL without a leading byte order mark, each
/// line (ended by CR, LF or CR LF) followed by CR LF.
std::string referencejoin(const std::string &file)
{
    std::string text = file.substr(0, file.find('\0'));
    if (text.rfind("\xEF\xBB\xBF", 0) == 0)
        text.erase(0, 3);
    std::string joined;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", i);
        if (end == std::string::npos) {
            joined += text.substr(i) + "\r\n";
            break;
        }
        joined += text.substr(i, end - i) + "\r\n";
        i = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
    return joined;
}

/// The breaking by character: the window is the first min(width, left) characters; the
/// piece ends after the last occurrence of the first of CR, blank, ".", ";", "," found in
/// it, else it is the whole window; each piece loses its CRs and LFs.
std::vector<std::string> referencelines(const std::string &file, int width)
{
    const std::vector<std::string> chars = referencechars(referencejoin(file));
    std::vector<std::string> lines;
    std::size_t cut = 0;
    do {
        const std::size_t window = std::min(chars.size() - cut, static_cast<std::size_t>(width));
        std::size_t len = window;
        for (const char *b : {"\r", " ", ".", ";", ","}) {
            bool found = false;
            for (std::size_t k = window; k-- > 0;)
                if (chars[cut + k] == b) {
                    len = k + 1;
                    found = true;
                    break;
                }
            if (found)
                break;
        }
        std::string line;
        for (std::size_t k = 0; k < len; ++k)
            if (chars[cut + k] != "\r" && chars[cut + k] != "\n")
                line += chars[cut + k];
        lines.push_back(line);
        cut += len;
    } while (cut < chars.size());
    return lines;
}

class StreamedLines : public LineSink
{
public:
    bool write(const char *data, std::size_t size) override
    {
        all.append(data, size);
        return true;
    }
    std::string all;
};

std::string withlf(const std::vector<std::string> &lines)
{
    std::string out;
    for (const std::string &l : lines)
        out += l + '\n';
    return out;
}

} // namespace

TEST(Utf8Length, WellFormedSequencesAreOneCharacterAndEveryOtherByteIsItsOwn)
{
    struct Case {
        std::string bytes;
        std::size_t length;
    };
    const Case cases[] = {
        {"a", 1},
        {"\x7F", 1},
        {"\xD0\xBF", 2}, // п
        {"\xC2\x80", 2}, // U+0080, the smallest two-byte value
        {"\xDF\xBF", 2},
        {"\xE2\x82\xAC", 3}, // €
        {"\xE0\xA0\x80", 3}, // U+0800
        {"\xED\x9F\xBF", 3}, // U+D7FF, just below the surrogates
        {"\xEE\x80\x80", 3}, // U+E000, just above them
        {"\xEF\xBF\xBF", 3},
        {"\xF0\x9F\x98\x80", 4}, // 😀
        {"\xF0\x90\x80\x80", 4}, // U+10000
        {"\xF4\x8F\xBF\xBF", 4}, // U+10FFFF, the largest
        {"\x80", 1},             // a continuation byte alone
        {"\xBF\x80", 1},
        {"\xC0\xAF", 1},         // overlong
        {"\xC1\xBF", 1},         // overlong
        {"\xE0\x9F\xBF", 1},     // overlong three-byte form
        {"\xF0\x8F\xBF\xBF", 1}, // overlong four-byte form
        {"\xED\xA0\x80", 1},     // a surrogate
        {"\xED\xBF\xBF", 1},
        {"\xF4\x90\x80\x80", 1}, // above U+10FFFF
        {"\xF5\x80\x80\x80", 1},
        {"\xFF", 1},
        {"\xD0", 1}, // truncated
        {"\xD0"
         "a",
         1},
        {"\xE2\x82", 1},
        {"\xE2\x82"
         "a",
         1},
        {"\xF0\x9F\x98", 1},
        {"\xF0\x9F\x98\r", 1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(utf8length(c.bytes), c.length) << testing::PrintToString(c.bytes);
        EXPECT_EQ(referencelength(c.bytes, 0), c.length) << testing::PrintToString(c.bytes);
    }
    EXPECT_EQ(utf8length(std::string_view()), 0u);
    // A sequence is taken whole only when its bytes lie within what may be read.
    EXPECT_EQ(utf8length("\xD0\xBF", 1), 1u);
    EXPECT_EQ(utf8length("\xF0\x9F\x98\x80", 3), 1u);
}

TEST(Utf8Decode, CodePointsAndTheReplacementForStrayBytes)
{
    struct Case {
        std::string bytes;
        char32_t cp;
        std::size_t len;
    };
    const Case cases[] = {
        {"A", U'A', 1},
        {"\xD0\x9F", U'П', 2},
        {"\xE2\x82\xAC", U'€', 3},
        {"\xF0\x9F\x98\x80", U'😀', 4},
        {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
        {"\xEF\xBB\xBF", 0xFEFF, 3},
        {"\x80", kReplacementChar, 1},
        {"\xED\xA0\x80", kReplacementChar, 1},
        {"\xE2\x82", kReplacementChar, 1},
    };
    for (const Case &c : cases) {
        std::size_t len = 0;
        EXPECT_EQ(utf8decode(c.bytes, len), c.cp) << testing::PrintToString(c.bytes);
        EXPECT_EQ(len, c.len) << testing::PrintToString(c.bytes);
    }
    EXPECT_EQ(utf8count("\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, world"), 13u);
    EXPECT_EQ(utf8count("\xE2\x82\xAC\x80\xE2\x82"), 4u); // €, a stray byte, a cut €
}

TEST(RecogniseUtf8, ByteOrderMarkOrWellFormedWithAMultibyteCharacter)
{
    struct Case {
        const char *what;
        std::string file;
        bool utf8;
    };
    const Case cases[] = {
        {"byte order mark",
         "\xEF\xBB\xBF"
         "plain",
         true},
        {"byte order mark before ill-formed bytes", "\xEF\xBB\xBF\xFF\xFE", true},
        {"byte order mark alone", "\xEF\xBB\xBF", true},
        {"Cyrillic", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", true},
        {"one accent among ASCII", "caf\xC3\xA9 au lait", true},
        {"four-byte character", "\xF0\x9F\x98\x80", true},
        {"well-formed up to the NUL", "\xC3\xA9\0\xFF\xFF"s, true},
        {"pure ASCII", "plain text\r\n", false},
        {"empty", "", false},
        {"Windows-1251 Cyrillic", "\xcf\xf0\xe8\xe2\xe5\xf2", false},
        {"IBM866 Cyrillic", "\x8f\xe0\xa8\xa2\xa5\xe2", false},
        {"well-formed but one stray byte", "\xD0\x9F\xD1\x80\xD0", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"overlong", "\xC0\xAF", false},
        {"multibyte only after the NUL", "ascii\0\xC3\xA9"s, false},
        {"byte order mark after the start", "a\xEF\xBB\xBF", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(recogniseutf8(c.file), c.utf8) << c.what;
}

// ---- The breaking by character ----

struct Utf8Example {
    const char *name;
    std::string file;
    int width;
    std::vector<std::string> lines;
};

class Utf8Breaking : public ::testing::TestWithParam<Utf8Example>
{
};

// п р и в е т are two bytes each, € three, 😀 four.
const Utf8Example kUtf8Examples[] = {
    {"CutAfterWholeTwoByteCharacters",
     "\xD0\xB0\xD0\xB1\xD0\xB2\xD0\xB3\xD0\xB4",
     3,
     {"\xD0\xB0\xD0\xB1\xD0\xB2", "\xD0\xB3\xD0\xB4", ""}},
    {"CutAfterWholeThreeByteCharacters",
     "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC",
     3,
     {"\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC", "\xE2\x82\xAC", ""}},
    {"CutAfterWholeFourByteCharacters",
     "\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80",
     2,
     {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", ""}},
    {"WidthOneTakesOneCharacter", "\xD0\xB0\xE2\x82\xAC", 1, {"\xD0\xB0", "\xE2\x82\xAC", "", ""}},
    {"BlankInCyrillic",
     "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xD0\xBC\xD0\xB8\xD1\x80",
     8,
     {"\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 ", "\xD0\xBC\xD0\xB8\xD1\x80", ""}},
    {"SixtyLettersFitInWidthSixty",
     repeat("\xD0\xB6", 61),
     60,
     {repeat("\xD0\xB6", 60), "\xD0\xB6", ""}},
    {"ByteOrderMarkIsNoText",
     "\xEF\xBB\xBF"
     "ab cd",
     3,
     {"ab ", "cd", ""}},
    {"ByteOrderMarkAlone", "\xEF\xBB\xBF", 10, {""}},
    {"ByteOrderMarkThenNul", "\xEF\xBB\xBF\0abc"s, 10, {""}},
    {"ByteOrderMarkLaterIsACharacter",
     "a\xEF\xBB\xBF"
     "b",
     2,
     {"a\xEF\xBB\xBF", "b", ""}},
    {"StrayContinuationBytes", "\x80\x80\x80", 2, {"\x80\x80", "\x80", ""}},
    {"TruncatedSequenceIsOneCharacterAByte",
     "\xE2\x82"
     "a",
     2,
     {"\xE2\x82", "a", ""}},
    {"TruncatedBeforeCrLf",
     "\xD0\xB0\xD0\xB1\xD0\r\n\xD0\xB2",
     3,
     {"\xD0\xB0\xD0\xB1\xD0", "", "\xD0\xB2", ""}},
    {"SurrogateIsThreeCharacters",
     "\xED\xA0\x80"
     "ab",
     3,
     {"\xED\xA0\x80", "ab", ""}},
    {"AboveTheLastCodePoint", "\xF4\x90\x80\x80", 3, {"\xF4\x90\x80", "\x80", ""}},
    {"OverlongIsTwoCharacters",
     "\xC0\xAF"
     "x",
     2,
     {"\xC0\xAF", "x", ""}},
    {"CrLfAroundMultibyte",
     "\xD0\xB0\xD0\xB1\r\n\xD0\xB2\xD0\xB3\r\n\xD0\xB4\xD0\xB5\xD1\x91",
     10,
     {"\xD0\xB0\xD0\xB1\xD0\xB2\xD0\xB3", "\xD0\xB4\xD0\xB5\xD1\x91", ""}},
    {"LfAfterACutCrTakesAPlace",
     "\xD0\xB0\xD0\xB1\xD0\xB2\xD0\xB3\r\n\xD0\xB4\xD0\xB5\xD1\x91\xD0\xB6\xD0\xB7",
     5,
     {"\xD0\xB0\xD0\xB1\xD0\xB2\xD0\xB3", "\xD0\xB4\xD0\xB5\xD1\x91\xD0\xB6", "\xD0\xB7", ""}},
    {"LoneLfAndCrBetweenMultibyte",
     "\xE2\x82\xAC\n\xE2\x82\xAC\r\xE2\x82\xAC",
     2,
     {"\xE2\x82\xAC", "\xE2\x82\xAC", "", "\xE2\x82\xAC", "", ""}},
    {"NulEndsTheText", "\xD0\xB0\0\xD0\xB1"s, 10, {"\xD0\xB0", ""}},
    {"NoBytes", "", 10, {""}},
};

TEST_P(Utf8Breaking, LinesCountCharactersAndMatchTheReference)
{
    const Utf8Example &ex = GetParam();
    EXPECT_EQ(referencelines(ex.file, ex.width), ex.lines);
    EXPECT_EQ(linesof(breaktext(std::string(ex.file), ex.width, 0, Units::utf8)), ex.lines);
    StreamedLines sink;
    EXPECT_TRUE(writebroken(ex.file, ex.width, sink, Units::utf8));
    EXPECT_EQ(sink.all, withlf(ex.lines));
}

INSTANTIATE_TEST_SUITE_P(Table, Utf8Breaking, ::testing::ValuesIn(kUtf8Examples),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Utf8Breaking, SingleByteBreakingOfTheSameBytesCountsBytes)
{
    // Six Cyrillic letters are twelve bytes: counted in bytes, width 5 cuts letters in two,
    // as the single-byte rule always has.
    const std::string file = "\xD0\xB0\xD0\xB1\xD0\xB2\xD0\xB3\xD0\xB4\xD0\xB5";
    EXPECT_EQ(
        linesof(breaktext(std::string(file), 5)),
        (std::vector<std::string>{"\xD0\xB0\xD0\xB1\xD0", "\xB2\xD0\xB3\xD0\xB4", "\xD0\xB5", ""}));
    EXPECT_EQ(
        linesof(breaktext(std::string(file), 5, 0, Units::utf8)),
        (std::vector<std::string>{"\xD0\xB0\xD0\xB1\xD0\xB2\xD0\xB3\xD0\xB4", "\xD0\xB5", ""}));
    // A byte order mark is text under the single-byte sets.
    EXPECT_EQ(linesof(breaktext(std::string("\xEF\xBB\xBF"
                                            "a"),
                                10)),
              (std::vector<std::string>{"\xEF\xBB\xBF"
                                        "a",
                                        ""}));
}

// Generated texts mixing ASCII, long runs of two- and three-byte letters (to cross the
// blocks the breaking passes at a time), four-byte characters, ill-formed and truncated
// sequences and line ends, at every width, in both the list and the streamed form.
class Utf8Builds : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override { allowwideutf8(GetParam()); }
    void TearDown() override { allowwideutf8(true); }
};

TEST_P(Utf8Builds, MatchTheReferenceOnGeneratedTexts)
{
    std::mt19937 rng(20261221);
    const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    const std::vector<std::string> pieces[] = {
        {"\xD0\xB0", "\xD1\x8F", "\xD0\x96", " ", ".", ",", ";", "\r\n", "a"},
        {"\xE4\xB8\xAD", "\xE6\x96\x87", "\xE2\x82\xAC", "\xD0\xB6", " ", "\n", "b"},
        {"\xF0\x9F\x98\x80", "\xE0\xA0\x80", "\xED\x9F\xBF", "\xCE\xB1", " ", "\r", "c"},
        {"\x80", "\xBF", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82", "\xD0",
         "\xF0\x9F\x98", "\xFF", "\xD0\xB0", " ", "\r\n", "."},
        {"\xD0\xB0\xD0\xB1\xD0\xB2\xD0\xB3\xD0\xB4\xD0\xB5\xD1\x91\xD0\xB6", " ", "\r\n\r\n",
         "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC", "x", "\xD0", "\0"s},
    };
    for (int round = 0; round < 2000; ++round) {
        const std::vector<std::string> &alphabet = pieces[pick(std::size(pieces))];
        const std::size_t count = round % 10 == 0 ? 1000 + pick(3000) : pick(200);
        std::string file = round % 13 == 0 ? "\xEF\xBB\xBF" : "";
        for (std::size_t i = 0; i < count; ++i)
            file += alphabet[pick(alphabet.size())];
        const int width =
            round % 7 == 0 ? 1 + static_cast<int>(pick(4)) : 1 + static_cast<int>(pick(kMaxWidth));

        const std::vector<std::string> expected = referencelines(file, width);
        const TextList list = breaktext(std::string(file), width, 0, Units::utf8);
        ASSERT_EQ(linesof(list), expected)
            << "width " << width << " text " << testing::PrintToString(file);
        StreamedLines sink;
        ASSERT_TRUE(writebroken(file, width, sink, Units::utf8));
        ASSERT_EQ(sink.all, withlf(expected)) << "width " << width;
        for (const std::string &line : expected)
            EXPECT_LE(referencechars(line).size(), static_cast<std::size_t>(width));
    }
}

// Both builds of the UTF-8 breaking (the one for AVX2, BMI2 and popcnt is taken only where
// the processor has them).
INSTANTIATE_TEST_SUITE_P(WideAllowed, Utf8Builds, ::testing::Bool());

TEST(Utf8Breaking, UnitsFollowTheCharset)
{
    EXPECT_EQ(unitsof(kCharsetUtf8), Units::utf8);
    EXPECT_EQ(kCharsetUtf8, 253);
    for (const int charset : {0, 204, 255, 161, 254})
        EXPECT_EQ(unitsof(charset), Units::bytes) << charset;
}
