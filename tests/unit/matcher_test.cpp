// matcher_test.cpp - the approximate search: tolerance, worked cases, and a randomized
// comparison against a step-by-step transcription of the restart search.
#include "matcher.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

using namespace velmora;

namespace {

TextList makelist(const std::vector<std::string> &lines)
{
    TextList list;
    for (const std::string &l : lines)
        list.append(l);
    return list;
}

/// The search of one line exactly as the viewer's rule states it: compare forward from a
/// start, spend the error budget on mismatches, and on the first mismatch beyond it
/// restart one character further right against the pattern's first character. Characters
/// are the elements of s and p: bytes, or the decoded characters of UTF-8.
template <class Seq> bool restartsearch(const Seq &s, const Seq &p)
{
    const int m = static_cast<int>(p.size());
    const int n = static_cast<int>(s.size());
    const int t = static_cast<int>(std::nearbyint(m * 20.0 / 100.0));
    int i = 0;
    int j = 0;
    int budget = t;
    int matches = 0;
    int restarts = 0;
    for (;;) {
        i += 1;
        j += 1;
        if (s[i - 1] == p[j - 1]) {
            matches += 1;
        } else {
            budget -= 1;
            if (budget >= 0) {
                matches += 1;
            } else {
                budget = t;
                matches = 0;
                restarts += 1;
                i = restarts;
                j = 0;
            }
        }
        if (matches == m)
            return true;
        if (!(i < n))
            return false;
    }
}

std::int32_t restartfind(const std::vector<std::string> &lines, std::string_view p, int start)
{
    for (int l = start; l < static_cast<int>(lines.size()); ++l)
        if (!lines[l].empty() && restartsearch(std::string_view(lines[l]), p))
            return l;
    return -1;
}

/// UTF-8 decoded from the definition: a lead byte's high bits give the length, the
/// continuation bytes carry six bits each, and the value must need that length (shortest
/// form), lie outside the surrogates and not above U+10FFFF. A byte that starts no such
/// sequence stands for itself, as a value above every code point.
std::vector<std::uint32_t> decodeutf8(std::string_view s)
{
    constexpr std::uint32_t kByteOfItsOwn = 0x110000;
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i < s.size();) {
        const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
        std::size_t n = 0;
        std::uint32_t cp = 0;
        if (b(0) < 0x80) {
            n = 1;
            cp = b(0);
        } else if ((b(0) & 0xE0) == 0xC0) {
            n = 2;
            cp = b(0) & 0x1Fu;
        } else if ((b(0) & 0xF0) == 0xE0) {
            n = 3;
            cp = b(0) & 0x0Fu;
        } else if ((b(0) & 0xF8) == 0xF0) {
            n = 4;
            cp = b(0) & 0x07u;
        }
        bool wellformed = n > 0 && i + n <= s.size();
        for (std::size_t k = 1; wellformed && k < n; ++k) {
            wellformed = (b(k) & 0xC0) == 0x80;
            cp = cp << 6 | (b(k) & 0x3Fu);
        }
        const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        wellformed =
            wellformed && cp >= least[n] && !(cp >= 0xD800 && cp <= 0xDFFF) && cp <= 0x10FFFF;
        if (wellformed) {
            out.push_back(cp);
            i += n;
        } else {
            out.push_back(kByteOfItsOwn + b(0));
            i += 1;
        }
    }
    return out;
}

bool utf8reference(std::string_view line, std::string_view p)
{
    return !line.empty() && !p.empty() && restartsearch(decodeutf8(line), decodeutf8(p));
}

std::int32_t utf8restartfind(const std::vector<std::string> &lines, std::string_view p, int start)
{
    for (int l = start; l < static_cast<int>(lines.size()); ++l)
        if (utf8reference(lines[l], p))
            return l;
    return -1;
}

TEST(MatcherTolerance, OneInFiveRoundedToNearest)
{
    struct Band {
        int from, to, t;
    };
    for (const Band band : {Band{1, 2, 0}, Band{3, 7, 1}, Band{8, 12, 2}, Band{13, 17, 3},
                            Band{18, 22, 4}, Band{23, 27, 5}, Band{28, 32, 6}})
        for (int m = band.from; m <= band.to; ++m) {
            EXPECT_EQ(tolerance(m), band.t) << "m = " << m;
            EXPECT_EQ(tolerance(m), static_cast<int>(std::nearbyint(m * 20.0 / 100.0)));
        }
}

struct FindCase {
    const char *name;
    std::string pattern;
    std::vector<std::string> lines;
    std::int32_t start;
    std::int32_t expected;
};

void PrintTo(const FindCase &c, std::ostream *os)
{
    *os << c.name;
}

class MatcherCases : public ::testing::TestWithParam<FindCase>
{
};

TEST_P(MatcherCases, FirstHitLine)
{
    const FindCase &c = GetParam();
    EXPECT_EQ(findtext(makelist(c.lines), c.pattern, c.start), c.expected);
    EXPECT_EQ(restartfind(c.lines, c.pattern, c.start), c.expected) << "reference disagrees";
}

const std::vector<std::string> kGreek = {"alpha", "beta", "gamma", "delta", "", "", ""};

INSTANTIATE_TEST_SUITE_P(
    Worked, MatcherCases,
    ::testing::Values(
        FindCase{"OneMismatchAfterTwoFailedStarts", "cat", {"a bat sat"}, 0, 0},
        FindCase{"EveryStartFails", "cat", {"dog"}, 0, -1},
        FindCase{"LineShorterThanPattern", "cat", {"ca"}, 0, -1},
        FindCase{"TwoBytesExact", "ab", {"xaby"}, 0, 0},
        FindCase{"TwoBytesNoTolerance", "ab", {"xacy"}, 0, -1},
        FindCase{"CaseCountsOnce", "Cat", {"cat"}, 0, 0},
        FindCase{"CaseCountsThrice", "CAT", {"cat"}, 0, -1},
        FindCase{"LongerLine", "heart", {"hearts"}, 0, 0},
        FindCase{"LastByteDiffers", "heart", {"heard"}, 0, 0},
        FindCase{"TooShort", "heart", {"hear"}, 0, -1},
        FindCase{"InsertionShiftsTheRest", "heart", {"he art"}, 0, -1},
        FindCase{"NoHitAcrossLines", "cat", {"the ca", "cow"}, 0, -1},
        FindCase{"SecondLineRegardless", "a", {"the the", "mat"}, 0, 1},
        FindCase{"EmptyLinesSkipped", "a", {"", "", "a"}, 0, 2},
        FindCase{"FromFindline", "gamma", kGreek, 0, 2},
        FindCase{"AfterTheHit", "gamma", kGreek, 3, -1},
        FindCase{"StartAtCount", "gamma", kGreek, 7, -1},
        FindCase{"StartBeyondCount", "gamma", kGreek, 100, -1},
        FindCase{"TwoHitsOneLineThenNext", "ab", {"abab", "xx", "ab"}, 1, 2},
        FindCase{"HighBytesAsBytes", "\xe0\xe1\xe2\xe3", {"\x80\x81", "x\xe0\xe1\xe5\xe3y"}, 0, 1},
        FindCase{"HighByteNeverFoldsWithLow", "\xe1", {"a", "\x61", "\xe1"}, 0, 2},
        FindCase{"EmptyList", "a", {}, 0, -1},
        FindCase{"ThirtyTwoBytesSixMismatches",
                 "abcdefghijklmnopqrstuvwxyz012345",
                 {"--XbcXefXhiXklXnoXqrstuvwxyz012345--"},
                 0,
                 0},
        FindCase{"ThirtyTwoBytesSevenMismatches",
                 "abcdefghijklmnopqrstuvwxyz012345",
                 {"XbcXefXhiXklXnoXqrXtuvwxyz012345"},
                 0,
                 -1}),
    [](const ::testing::TestParamInfo<FindCase> &info) { return std::string(info.param.name); });

TEST(MatcherEdges, EmptyPatternFindsNothing)
{
    EXPECT_EQ(findtext(makelist({"abc"}), "", 0), -1);
    EXPECT_FALSE(linehits("abc", ""));
}

struct RandomShape {
    int trials;
    int minlines, maxlines; // lines per list
    int maxextra;           // a line holds up to maxextra bytes more than the pattern
};

void PrintTo(const RandomShape &r, std::ostream *os)
{
    *os << r.trials << " lists of " << r.minlines << ".." << r.maxlines << " lines";
}

/// The comparison against the reference, over small alphabets and planted near-hits with
/// exactly t and t + 1 mismatches, for every pattern length the edit admits. Lists of many
/// short lines put line ends, empty lines among them, inside every stretch of the scan.
class MatcherRandomized : public ::testing::TestWithParam<RandomShape>
{
};

TEST_P(MatcherRandomized, AgreesWithTheRestartSearch)
{
    const RandomShape shape = GetParam();
    std::mt19937 rng(20261220u + static_cast<unsigned>(shape.maxlines));
    const std::vector<std::string> alphabets = {"ab",
                                                "abc",
                                                "abcd",
                                                "etaoin shrdlu",
                                                std::string("\x00\x01\xff\x80", 4),
                                                "\xe0\xe1\xe2\xe3\xe4 .,"};
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    int hits = 0;
    int lineschecked = 0;
    for (int trial = 0; trial < shape.trials; ++trial) {
        const std::string &alpha = alphabets[static_cast<std::size_t>(trial) % alphabets.size()];
        auto letter = [&] {
            return alpha[static_cast<std::size_t>(pick(0, static_cast<int>(alpha.size()) - 1))];
        };
        const int m = 1 + trial % 32;
        const int t = tolerance(m);
        std::string pattern;
        for (int j = 0; j < m; ++j)
            pattern.push_back(letter());
        std::vector<std::string> lines(
            static_cast<std::size_t>(pick(shape.minlines, shape.maxlines)));
        for (std::string &line : lines) {
            const int n = pick(0, m + shape.maxextra);
            for (int k = 0; k < n; ++k)
                line.push_back(letter());
            if (n >= m && pick(0, 1) == 1) {
                // Plant the pattern with t or t + 1 changed positions.
                std::string planted = pattern;
                const int changes = t + pick(0, 1);
                for (int c = 0; c < changes; ++c) {
                    const auto at = static_cast<std::size_t>(pick(0, m - 1));
                    planted[at] = static_cast<char>(planted[at] ^ (1 + pick(0, 3)));
                }
                line.replace(static_cast<std::size_t>(pick(0, n - m)), planted.size(), planted);
            }
        }
        for (const std::string &line : lines) {
            const bool want =
                !line.empty() && restartsearch(std::string_view(line), std::string_view(pattern));
            ASSERT_EQ(linehits(line, pattern), want)
                << "m = " << m << " line '" << line << "' pattern '" << pattern << "'";
            hits += want;
            ++lineschecked;
        }
        const TextList list = makelist(lines);
        for (int k = 0; k < 3; ++k) {
            const int start = k == 0 ? 0 : pick(0, static_cast<int>(lines.size()));
            ASSERT_EQ(findtext(list, pattern, start), restartfind(lines, pattern, start))
                << "m = " << m << " start " << start << " trial " << trial;
        }
    }
    // The planted stretches make both outcomes common; a run that found no hits, or only
    // hits, would not have compared anything worth comparing.
    EXPECT_GT(hits, lineschecked / 20);
    EXPECT_LT(hits, lineschecked * 19 / 20);
}

INSTANTIATE_TEST_SUITE_P(Shapes, MatcherRandomized,
                         ::testing::Values(RandomShape{6000, 1, 8, 2 * 32 + 4},
                                           RandomShape{1500, 50, 200, 6},
                                           RandomShape{800, 20, 60, 120}));

// The search under UTF-8: characters, not bytes, are compared and counted.

class Utf8MatcherCases : public ::testing::TestWithParam<FindCase>
{
};

TEST_P(Utf8MatcherCases, FirstHitLine)
{
    const FindCase &c = GetParam();
    EXPECT_EQ(findtextutf8(makelist(c.lines), c.pattern, c.start), c.expected);
    EXPECT_EQ(utf8restartfind(c.lines, c.pattern, c.start), c.expected) << "reference disagrees";
    if (c.start == 0 && c.lines.size() == 1) {
        EXPECT_EQ(linehitsutf8(c.lines[0], c.pattern), c.expected == 0);
    }
}

// 32 Cyrillic letters (64 bytes): t = 6 by characters.
const std::string kLong32 = "абвгдежзийклмнопрстуфхцчшщъыьэюя";
// kLong32 with six (seven) letters changed, to other letters or to ASCII letters, which are
// one byte shorter.
const std::string kLong32Six = "xбвгдЖжзийkлмнопЯстуфxцчшщЪыьэюя";
const std::string kLong32Seven = "xбвгдЖжзийkлмнопЯстуфxцчшщЪыьэXя";

INSTANTIATE_TEST_SUITE_P(
    Worked, Utf8MatcherCases,
    ::testing::Values(
        FindCase{"CyrillicExact", "мир", {"Привет, мир!"}, 0, 0},
        FindCase{"TwoByteLetterIsTheOneMismatch", "кот", {"кит"}, 0, 0},
        FindCase{"LatinForCyrillicIsTheOneMismatch", "кот", {"кoт"}, 0, 0},   // Latin o
        FindCase{"CyrillicForLatinIsTheOneMismatch", "cat", {"a cаt"}, 0, 0}, // Cyrillic а
        FindCase{"TwoMultibyteMismatchesTooMany", "кот", {"кид", "лит"}, 0, -1},
        FindCase{"ThreeByteIsTheOneMismatch", "日本語", {"x日本人x"}, 0, 0},
        FindCase{"FourByteIsTheOneMismatch", "😀ab", {"😁ab"}, 0, 0},
        FindCase{"FourBytesDifferingInTheLastByteOnly", "😀😀", {"😀😁"}, 0, -1},
        // m and t count characters: "ёж" is 2 characters (t = 0), not 4 bytes (t = 1).
        FindCase{"TwoLettersAreFoundOnlyExactly", "ёж", {"ёд", "ёж"}, 0, 1},
        FindCase{"LineShorterInCharactersThanItsBytes", "abcd", {"жжж"}, 0, -1},
        FindCase{"AsManyCharactersAsThePattern", "abcd", {"жbcd"}, 0, 0},
        FindCase{"ThirtyTwoLettersSixMismatches", kLong32, {"--" + kLong32Six + "--"}, 0, 0},
        FindCase{"ThirtyTwoLettersSevenMismatches", kLong32, {kLong32Seven}, 0, -1},
        // A byte of no well-formed sequence is a character equal only to the same byte.
        FindCase{"LoneByteIsNotTheCharacterItBegins", "\xC3", {"\xC3\xA9", "x\xC3y"}, 0, 1},
        FindCase{"LoneBytesAreTheOneMismatch", "a\xE9\x62", {"a\xE8\x62"}, 0, 0}, // \x62: b
        FindCase{"LoneBytesExact", "\xE9\xE9", {"\xE9\xE8", "\xE9\xE9"}, 0, 1},
        FindCase{"InnerByteIsNoLoneByte", "\xB6\xB6", {"\xD0\xB6\xB6", "\xB6\xB6"}, 0, 1},
        FindCase{"OverlongIsTwoBytesOfTheirOwn", "/", {"\xC0\xAF", "/"}, 0, 1},
        FindCase{"OverlongComparedByByte", "\xC0\xAF", {"\xC1\xAF", "\xC0\xAF"}, 0, 1},
        FindCase{"SurrogateIsThreeBytes", "\xED\xA0\x80", {"\xED\x9F\xBF", "\xED\xA0\x81"}, 0, 1},
        FindCase{"AboveU10FFFFIsFourBytes", "\xF4\x90\x80\x80", {"x\xF4\x90\x80\x81"}, 0, 0},
        FindCase{"TruncatedAtTheLineEnd", "ab\xD0", {"ab\xD0"}, 0, 0},
        FindCase{"NoCharacterAcrossLines", "ж", {"x\xD0", "\xB6y"}, 0, -1},
        FindCase{"TheSecondLineStartsWithALoneByte", "\xB6y", {"x\xD0", "\xB6y"}, 0, 1},
        FindCase{"TruncatedThreeBytes", "\xE6\x97", {"\xE6\x97\xA5", "\xE6\x97x"}, 0, 1},
        FindCase{"FromFindline", "мир", {"мир", "", "мир", "мыр"}, 1, 2},
        FindCase{"AfterTheLastHit", "мир", {"мир", "мыр", "ааа"}, 2, -1},
        FindCase{"StartAtCount", "мир", {"мир"}, 1, -1}, // no line searched
        FindCase{"EmptyList", "ж", {}, 0, -1}),
    [](const ::testing::TestParamInfo<FindCase> &info) { return std::string(info.param.name); });

TEST(Utf8MatcherEdges, EmptyPatternFindsNothing)
{
    EXPECT_EQ(findtextutf8(makelist({"abc"}), "", 0), -1);
    EXPECT_FALSE(linehitsutf8("abc", ""));
    EXPECT_EQ(findtextutf8(makelist({"abc"}), "a", -1), -1);
}

TEST(Utf8MatcherEdges, PatternsBeyondThirtyTwoCharactersAreSearchedToo)
{
    // More distinct letters than the codes of the fast scan: Cyrillic, Greek and Armenian.
    const std::string many = "абвгдежзийклмнопрстуфхцчшщъыьэюяαβγδεζηθικλμνξοπρστυφχψωԱԲԳԴԵԶԷԸԹԺԻ";
    const std::vector<std::string> lines = {many.substr(2), "y" + many + "z"};
    EXPECT_EQ(utf8restartfind(lines, many, 0), 1);
    EXPECT_EQ(findtextutf8(makelist(lines), many, 0), 1);
    EXPECT_TRUE(linehitsutf8(lines[1], many));
    EXPECT_FALSE(linehitsutf8(lines[0], many));
    const std::string fewer = many.substr(0, 40 * 2); // 40 letters: codes enough
    EXPECT_EQ(utf8restartfind(lines, fewer, 0), 1);
    EXPECT_EQ(findtextutf8(makelist(lines), fewer, 0), 1);
}

TEST(Utf8MatcherEdges, SingleBytesStaySingleBytes)
{
    // The byte search is unchanged: the same text and pattern give the byte answers.
    const std::vector<std::string> lines = {"ёд", "\xD0\xB6\xB6"};
    EXPECT_EQ(findtext(makelist(lines), "ёж", 0), 0) << "4 bytes, t = 1";
    EXPECT_EQ(findtextutf8(makelist(lines), "ёж", 0), -1) << "2 characters, t = 0";
    EXPECT_EQ(findtext(makelist(lines), "\xB6\xB6", 0), 1);
    EXPECT_EQ(findtextutf8(makelist(lines), "\xB6\xB6", 0), -1);
}

/// Lists long enough for the scan to take them in several pieces, some all ASCII and some
/// not, with the one hit (or none) far in.
TEST(Utf8MatcherEdges, LongListsAgreeWithTheReference)
{
    std::vector<std::string> lines;
    for (int k = 0; k < 6000; ++k) {
        if ((k / 700) % 2 == 0)
            lines.push_back("plain ascii line number " + std::to_string(k) + " of the book");
        else
            lines.push_back("строка " + std::to_string(k) + " — книги, «в кавычках» 日本 😀");
    }
    lines[5555] = "строка — книги, «в кавычкаХ» 日本 😀";
    const TextList list = makelist(lines);
    for (const std::string pattern : {"«в кавычках»", "number 4321 of", "кавычкаХ» 日本 😀x",
                                      "lain ascii line number 9", "ЖЖЖЖЖЖЖЖЖЖ"})
        for (const int start : {0, 700, 4321, 5556}) {
            SCOPED_TRACE(pattern + " from " + std::to_string(start));
            EXPECT_EQ(findtextutf8(list, pattern, start), utf8restartfind(lines, pattern, start));
        }
    EXPECT_EQ(findtextutf8(list, "аХ", 1400), 5555);
    EXPECT_EQ(findtextutf8(list, "ЖЖЖЖЖЖЖЖЖЖ", 0), -1);
}

/// Lines and patterns from pieces that make well-formed characters of every length, their
/// truncated and stray parts and bytes that never begin one, so that pieces also run
/// together into characters of their own: compared with the reference throughout.
TEST(Utf8MatcherRandomized, AgreesWithTheReferenceOverCodePoints)
{
    std::mt19937 rng(20261220u);
    const std::vector<std::vector<std::string>> alphabets = {
        {"а", "б", "в", " "},
        {"a", "ж", "ё", "日", "😀", "."},
        {"a", "\xD0", "\xB6", "\xE6\x97", "\xF0\x9F\x98", "\xC0", "\xFF", "\x80"},
        {"ж", "з", "\xD0", "\xD1", "\xB6", "\xB7"},
        {"\xED\xA0", "\x80", "\xF4\x90", "\xE0\x9F", "\xBF", "я"},
        {"abc", "e", "é", "\xC3", "\xA9", "\xE9"}};
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    int hits = 0;
    int checked = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        const std::vector<std::string> &alpha =
            alphabets[static_cast<std::size_t>(trial) % alphabets.size()];
        auto piece = [&] {
            return alpha[static_cast<std::size_t>(pick(0, static_cast<int>(alpha.size()) - 1))];
        };
        std::vector<std::string> ppieces;
        std::string pattern;
        const int pm = 1 + pick(0, 31);
        for (int j = 0; j < pm; ++j) {
            ppieces.push_back(piece());
            pattern += ppieces.back();
        }
        std::vector<std::string> lines(static_cast<std::size_t>(pick(1, 12)));
        for (std::string &line : lines) {
            const int n = pick(0, pm + 40);
            const int at = pick(0, n);
            for (int k = 0; k < n; ++k) {
                if (k == at && pick(0, 1) == 1) {
                    // The pattern's pieces with a few of them changed.
                    std::vector<std::string> planted = ppieces;
                    const int changes = pick(0, 1 + tolerance(pm));
                    for (int c = 0; c < changes; ++c)
                        planted[static_cast<std::size_t>(pick(0, pm - 1))] = piece();
                    for (const std::string &pp : planted)
                        line += pp;
                }
                line += piece();
            }
        }
        for (const std::string &line : lines) {
            const bool want = utf8reference(line, pattern);
            ASSERT_EQ(linehitsutf8(line, pattern), want)
                << "trial " << trial << " line '" << line << "' pattern '" << pattern << "'";
            hits += want;
            ++checked;
        }
        const TextList list = makelist(lines);
        for (int k = 0; k < 3; ++k) {
            const int start = k == 0 ? 0 : pick(0, static_cast<int>(lines.size()));
            ASSERT_EQ(findtextutf8(list, pattern, start), utf8restartfind(lines, pattern, start))
                << "trial " << trial << " start " << start;
        }
    }
    EXPECT_GT(hits, checked / 20);
    EXPECT_LT(hits, checked * 19 / 20);
}

} // namespace
