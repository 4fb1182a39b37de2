// matcher_test.cpp - the approximate search: tolerance, worked cases, and a randomized
// comparison against a step-by-step transcription of the restart search.
#include "matcher.h"

#include <gtest/gtest.h>

#include <cmath>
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
/// restart one byte further right against the pattern's first byte.
bool restartsearch(std::string_view s, std::string_view p)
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
        if (!lines[l].empty() && restartsearch(lines[l], p))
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
            const bool want = !line.empty() && restartsearch(line, pattern);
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

} // namespace
