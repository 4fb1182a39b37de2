// matcher.cpp - the approximate search.
#include "matcher.h"

namespace velmora {

int tolerance(int m) { return (m + 2) / 5; }

namespace {

bool linehits(std::string_view s, std::string_view p, int t)
{
    const std::size_t m = p.size();
    if (s.size() < m)
        return false;
    for (std::size_t r = 0; r + m <= s.size(); ++r) {
        int errors = 0;
        std::size_t j = 0;
        for (; j < m; ++j)
            if (s[r + j] != p[j] && ++errors > t)
                break;
        if (j == m)
            return true;
    }
    return false;
}

} // namespace

std::int32_t findtext(const TextList &lines, std::string_view pattern, std::int32_t start)
{
    if (pattern.empty() || start < 0)
        return -1;
    const int t = tolerance(static_cast<int>(pattern.size()));
    for (std::size_t l = static_cast<std::size_t>(start); l < lines.count(); ++l) {
        const std::string_view s = lines[l];
        if (!s.empty() && linehits(s, pattern, t))
            return static_cast<std::int32_t>(l);
    }
    return -1;
}

} // namespace velmora
