// keptlines_test.cpp - the breaking with the line ends kept (a book, or a plain text with
// KEEP LINE ENDS) against the breaking that joins them, and against a reference rebuilt
// from its rules, in bytes and in UTF-8 characters, listed and streamed.
#include "breaking.h"
#include "textlist.h"
#include "utf8.h"

#include <gtest/gtest.h>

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

class Collect : public LineSink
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
    std::string s;
    for (const std::string &l : lines)
        s += l + "\n";
    return s;
}

/// The characters of s under units: single bytes, or what utf8length takes.
std::vector<std::string> charsof(std::string_view s, Units units)
{
    std::vector<std::string> chars;
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = units == Units::utf8 ? utf8length(s.data() + i, s.size() - i) : 1;
        chars.emplace_back(s.substr(i, n));
        i += n;
    }
    return chars;
}

/// The rules written out: the text up to its NUL (a UTF-8 byte order mark passed over
/// under utf8) split at CR, LF and CR LF; each line cut on its own, a rest of at most width
/// characters whole, a longer one after the last blank, else ".", ";", "," of its first
/// width characters, else those width characters; an empty line stays; one empty line
/// after the last.
std::vector<std::string> referencekept(const std::string &file, int width, Units units)
{
    std::string text = file.substr(0, file.find('\0'));
    if (units == Units::utf8 && text.starts_with("\xEF\xBB\xBF"))
        text.erase(0, 3);
    std::vector<std::string> lines;
    std::string line;
    bool open = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            lines.push_back(line);
            line.clear();
            open = false;
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            line.push_back(text[i]);
            open = true;
        }
    }
    if (open)
        lines.push_back(line);
    std::vector<std::string> out;
    const auto w = static_cast<std::size_t>(width);
    for (const std::string &l : lines) {
        std::vector<std::string> rest = charsof(l, units);
        do {
            if (rest.size() <= w) {
                std::string piece;
                for (const std::string &c : rest)
                    piece += c;
                out.push_back(piece);
                break;
            }
            std::size_t take = w;
            for (const char b : std::string_view(" .;,")) {
                std::size_t k = w;
                while (k > 0 && rest[k - 1] != std::string(1, b))
                    --k;
                if (k > 0) {
                    take = k;
                    break;
                }
            }
            std::string piece;
            for (std::size_t k = 0; k < take; ++k)
                piece += rest[k];
            out.push_back(piece);
            rest.erase(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(take));
        } while (!rest.empty());
    }
    out.emplace_back();
    return out;
}

// ---- Block sequences as a book's text gives them (one line a block, CR LF) ----

struct Blocks {
    const char *name;
    std::string text;
    int width;
    std::vector<std::string> book;      ///< UTF-8 characters, line ends kept
    std::vector<std::string> plain;     ///< bytes, line ends joined (as always)
    std::vector<std::string> plainkept; ///< bytes, KEEP LINE ENDS
};

void PrintTo(const Blocks &b, std::ostream *os)
{
    *os << b.name;
}

const std::string kCyrillic = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"; // Привет

const Blocks kBlocks[] = {
    {"TitleAuthorsHeadingParagraph",
     "Live Systems Manual\r\nThe Authors\r\n\r\nAbout\r\n\r\nAbout this manual.\r\n",
     60,
     {"Live Systems Manual", "The Authors", "", "About", "", "About this manual.", ""},
     {"Live Systems ManualThe AuthorsAbout", "About this manual.", ""},
     {"Live Systems Manual", "The Authors", "", "About", "", "About this manual.", ""}},
    {"HeadingsOneAfterTheOther",
     "1. About this manual\r\n1.1 For the impatient\r\n1.2 Terms\r\n",
     60,
     {"1. About this manual", "1.1 For the impatient", "1.2 Terms", ""},
     {"1. About this manual1.1 For the impatient1.2 Terms", ""},
     {"1. About this manual", "1.1 For the impatient", "1.2 Terms", ""}},
    {"ListItems",
     "\xE2\x80\xA2 one\r\n\xE2\x80\xA2 two\r\n  1. inner\r\n",
     60,
     {"\xE2\x80\xA2 one", "\xE2\x80\xA2 two", "  1. inner", ""},
     {"\xE2\x80\xA2 one\xE2\x80\xA2 two  1. inner", ""},
     {"\xE2\x80\xA2 one", "\xE2\x80\xA2 two", "  1. inner", ""}},
    {"Verse",
     "Song\r\n\r\none line\r\nanother\r\n\r\nthird\r\n",
     60,
     {"Song", "", "one line", "another", "", "third", ""},
     {"Songone lineanotherthird", ""},
     {"Song", "", "one line", "another", "", "third", ""}},
    {"LongParagraphCutAtTheWidth",
     "Head\r\nThe quick brown fox jumps over the lazy dog.\r\nEnd\r\n",
     16,
     {"Head", "The quick brown ", "fox jumps over ", "the lazy dog.", "End", ""},
     {"Head", "The quick ", "brown fox jumps ", "over the lazy ", "dog.End", ""},
     {"Head", "The quick brown ", "fox jumps over ", "the lazy dog.", "End", ""}},
    {"LineOfExactlyTheWidthIsWhole",
     "abcd efgh\r\nx\r\n",
     9,
     {"abcd efgh", "x", ""},
     {"abcd ", "efghx", ""},
     {"abcd efgh", "x", ""}},
    {"LongWordCutHardAndStopsInOrder",
     "abcdefghijkl\r\na,b;c.d,e\r\n",
     5,
     {"abcde", "fghij", "kl", "a,b;", "c.d,e", ""},
     {"abcde", "fghij", "kl", "a,b;", "c.", "d,e", ""},
     {"abcde", "fghij", "kl", "a,b;", "c.d,e", ""}},
    {"EmptyLinesStay",
     "a\r\n\r\n\r\nb",
     60,
     {"a", "", "", "b", ""},
     {"ab", ""},
     {"a", "", "", "b", ""}},
    {"CyrillicCountsCharactersInABook",
     kCyrillic + " " + kCyrillic + "\r\n" + kCyrillic + "\r\n",
     8,
     {kCyrillic + " ", kCyrillic, kCyrillic, ""},
     {"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2", "\xD0\xB5\xD1\x82 ", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2",
      "\xD0\xB5\xD1\x82", "\xD0\x9F\xD1\x80\xD0\xB8\xD0", "\xB2\xD0\xB5\xD1\x82", ""},
     {"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2", "\xD0\xB5\xD1\x82 ", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2",
      "\xD0\xB5\xD1\x82", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2", "\xD0\xB5\xD1\x82", ""}},
    {"LoneCrLfCrAndNoLastLineEnd",
     "a\rb\n\rc",
     60,
     {"a", "b", "", "c", ""},
     {"abc", ""},
     {"a", "b", "", "c", ""}},
    {"NulEndsTheText", "ab\r\ncd\0ef\r\n"s, 60, {"ab", "cd", ""}, {"abcd", ""}, {"ab", "cd", ""}},
    {"NoText", "", 60, {""}, {""}, {""}},
    {"WidthOne",
     "ab\r\n\r\nc",
     1,
     {"a", "b", "", "c", ""},
     {"a", "b", "", "", "", "", "c", "", ""},
     {"a", "b", "", "c", ""}},
};

class KeptLines : public ::testing::TestWithParam<Blocks>
{
};

TEST_P(KeptLines, BookPlainAndPlainWithKeepLineEnds)
{
    const Blocks &b = GetParam();
    const TextList book = breaktext(std::string(b.text), b.width, 0, Units::utf8, LineEnds::kept);
    const TextList plain = breaktext(std::string(b.text), b.width, 0, Units::bytes);
    const TextList plainkept =
        breaktext(std::string(b.text), b.width, 0, Units::bytes, LineEnds::kept);
    EXPECT_EQ(linesof(book), b.book);
    EXPECT_EQ(linesof(plain), b.plain);
    EXPECT_EQ(linesof(plainkept), b.plainkept);
    // The same bytes in the same order either way: a place is the same byte offset.
    EXPECT_EQ(book.bytes(), plain.bytes());
    EXPECT_EQ(plainkept.bytes(), plain.bytes());
    // Streamed, and with a tail, the same lines.
    Collect sink;
    ASSERT_TRUE(writebroken(b.text, b.width, sink, Units::utf8, LineEnds::kept));
    EXPECT_EQ(sink.all, withlf(b.book));
    std::vector<std::string> tailed = b.plainkept;
    tailed.insert(tailed.end(), 3, std::string());
    EXPECT_EQ(linesof(breaktext(std::string(b.text), b.width, 3, Units::bytes, LineEnds::kept)),
              tailed);
}

INSTANTIATE_TEST_SUITE_P(Table, KeptLines, ::testing::ValuesIn(kBlocks),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(KeptLines, ABookBreaksThatWayByItsOwnRules)
{
    // Every row of the table agrees with the rules written out.
    for (const Blocks &b : kBlocks) {
        EXPECT_EQ(referencekept(b.text, b.width, Units::utf8), b.book) << b.name;
        EXPECT_EQ(referencekept(b.text, b.width, Units::bytes), b.plainkept) << b.name;
    }
}

// Generated texts of short and long lines, empty lines, every line end, ill-formed UTF-8
// and NULs, long enough to cross the 64-byte blocks and to move lines far behind the text,
// at every width, in bytes and by character in both builds of the UTF-8 cutting.
class KeptBuilds : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override { allowwideutf8(GetParam()); }
    void TearDown() override { allowwideutf8(true); }
};

TEST_P(KeptBuilds, MatchTheReferenceOnGeneratedTexts)
{
    std::mt19937 rng(20270102);
    const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    const std::vector<std::string> alphabets[] = {
        {"a", "a", "a", "b", " ", ".", ";", ",", "\r\n", "\n", "\r"},
        {"a", "\r\n", "\r\n\r\n", " "},
        {"\xD0\xB0", "\xD1\x8F", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", " ", "\r\n", "x"},
        {"\x80", "\xC0\xAF", "\xED\xA0\x80", "\xE2\x82", "\xD0", "\xD0\xB0", " ", "\n", "."},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", " ", "\r\n", "\0"s, "\xD0\xB6"},
    };
    for (int round = 0; round < 2500; ++round) {
        const std::vector<std::string> &alphabet = alphabets[pick(std::size(alphabets))];
        const std::size_t count = round % 10 == 0 ? 1000 + pick(4000) : pick(300);
        std::string file = round % 11 == 0 ? "\xEF\xBB\xBF" : "";
        for (std::size_t i = 0; i < count; ++i)
            file += alphabet[pick(alphabet.size())];
        const int width =
            round % 7 == 0 ? 1 + static_cast<int>(pick(4)) : 1 + static_cast<int>(pick(kMaxWidth));
        for (const Units units : {Units::bytes, Units::utf8}) {
            const std::vector<std::string> expected = referencekept(file, width, units);
            const TextList list = breaktext(std::string(file), width, 0, units, LineEnds::kept);
            ASSERT_EQ(linesof(list), expected)
                << "width " << width << " text " << testing::PrintToString(file);
            Collect sink;
            ASSERT_TRUE(writebroken(file, width, sink, units, LineEnds::kept));
            ASSERT_EQ(sink.all, withlf(expected)) << "width " << width;
            EXPECT_EQ(list.bytes(), breaktext(std::string(file), width, 0, units).bytes());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(WideAllowed, KeptBuilds, ::testing::Bool());

} // namespace
