// fuzz_findtext.cpp - the search against the matcher's rule executed step by step.
//
// Input: byte 0 gives the pattern length m (1..32), byte 1 the start line, the next m bytes
// are the pattern and the rest are the lines, separated by LF.
#include "matcher.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace
{

// Round(m / 5): the nearest integer; m / 5 is never a half.
int tolerance(int m)
{
    return (2 * m + 5) / 10;
}

// The matcher's steps: compare from the start of the line, count tolerated mismatches, and
// after one mismatch too many start again one character further right.
bool linehits(std::string_view s, std::string_view p)
{
    const int n = static_cast<int>(s.size());
    const int m = static_cast<int>(p.size());
    const int t = tolerance(m);
    int i = 0, j = 0, budget = t, matches = 0, restarts = 0;
    do {
        ++i;
        ++j;
        if (s[i - 1] == p[j - 1]) {
            ++matches;
        } else if (--budget >= 0) {
            ++matches;
        } else {
            budget = t;
            matches = 0;
            ++restarts;
            i = restarts;
            j = 0;
        }
        if (matches == m)
            return true;
    } while (i < n);
    return false;
}

// The same in effect: m consecutive bytes that differ from the pattern in at most t places.
bool windowhits(std::string_view s, std::string_view p)
{
    const int t = tolerance(static_cast<int>(p.size()));
    for (std::size_t r = 0; r + p.size() <= s.size(); ++r) {
        int diff = 0;
        for (std::size_t k = 0; k < p.size(); ++k)
            diff += s[r + k] != p[k];
        if (diff <= t)
            return true;
    }
    return false;
}

std::int32_t rule(const std::vector<std::string> &lines, std::string_view p, std::int32_t start)
{
    for (std::size_t l = static_cast<std::size_t>(start); l < lines.size(); ++l) {
        if (lines[l].empty())
            continue;
        const bool hit = linehits(lines[l], p);
        if (hit != windowhits(lines[l], p)) {
            std::fprintf(stderr, "findtext: the two forms of the rule differ at line %zu\n", l);
            std::abort();
        }
        if (hit)
            return static_cast<std::int32_t>(l);
    }
    return -1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::size_t m = 1 + data[0] % 32;
    if (size < 2 + m)
        return 0;
    const std::string_view pattern(reinterpret_cast<const char *>(data + 2), m);
    const std::string_view rest(reinterpret_cast<const char *>(data + 2 + m), size - 2 - m);

    std::vector<std::string> lines;
    velmora::TextList list;
    std::size_t i = 0;
    while (i <= rest.size()) {
        std::size_t end = rest.find('\n', i);
        if (end == std::string_view::npos)
            end = rest.size();
        lines.emplace_back(rest.substr(i, end - i));
        list.append(lines.back());
        i = end + 1;
    }
    const std::int32_t start = data[1] % static_cast<std::int32_t>(lines.size() + 2);

    const std::int32_t got = velmora::findtext(list, pattern, start);
    const std::int32_t want = rule(lines, pattern, start);
    if (got != want) {
        std::fprintf(stderr, "findtext: %d, the rule: %d (m %zu, start %d)\n", got, want, m, start);
        std::abort();
    }
    return 0;
}
