// fuzz_findtext.cpp - the search against the matcher's rule executed step by step, over
// bytes or over the characters of UTF-8.
//
// Input: byte 0 gives the pattern length m (1..32, its low five bits) and with its top bit
// the UTF-8 search, byte 1 the start line, the next m bytes are the pattern and the rest are
// the lines, separated by LF.
#include "matcher.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Round(m / 5): the nearest integer; m / 5 is never a half.
int tolerance(int m)
{
    return (2 * m + 5) / 10;
}

// UTF-8 decoded from the definition (lead bits give the length, six bits per continuation
// byte, shortest form, no surrogates, nothing above U+10FFFF); any other byte stands for
// itself, above every code point.
std::u32string decode(std::string_view s)
{
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
        const std::size_t n = b(0) < 0x80             ? 1
                              : (b(0) & 0xE0) == 0xC0 ? 2
                              : (b(0) & 0xF0) == 0xE0 ? 3
                              : (b(0) & 0xF8) == 0xF0 ? 4
                                                      : 0;
        char32_t cp = n == 1 ? b(0) : n == 2 ? b(0) & 0x1F : n == 3 ? b(0) & 0x0F : b(0) & 0x07;
        bool ok = n > 0 && i + n <= s.size();
        for (std::size_t k = 1; ok && k < n; ++k) {
            ok = (b(k) & 0xC0) == 0x80;
            cp = cp << 6 | (b(k) & 0x3F);
        }
        const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (ok && cp >= least[n] && (cp < 0xD800 || cp > 0xDFFF) && cp <= 0x10FFFF) {
            out.push_back(cp);
            i += n;
        } else {
            out.push_back(0x110000 + b(0));
            i += 1;
        }
    }
    return out;
}

// The matcher's steps: compare from the start of the line, count tolerated mismatches, and
// after one mismatch too many start again one character further right.
template <class Str> bool linehits(const Str &s, const Str &p)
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

// The same in effect: m consecutive characters that differ from the pattern in at most t
// places.
template <class Str> bool windowhits(const Str &s, const Str &p)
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

template <class Str>
std::int32_t rule(const std::vector<Str> &lines, const Str &p, std::int32_t start)
{
    for (std::size_t l = static_cast<std::size_t>(start); l < lines.size(); ++l) {
        if (lines[l].empty() || p.empty())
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
    const bool utf8 = (data[0] & 0x80) != 0;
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

    std::int32_t got = 0;
    std::int32_t want = 0;
    if (utf8) {
        std::vector<std::u32string> chars;
        for (const std::string &l : lines)
            chars.push_back(decode(l));
        got = velmora::findtextutf8(list, pattern, start);
        want = rule(chars, decode(pattern), start);
        if (start == 0 && lines.size() == 1 &&
            velmora::linehitsutf8(lines[0], pattern) != (want == 0)) {
            std::fprintf(stderr, "linehitsutf8 differs from the rule\n");
            std::abort();
        }
    } else {
        got = velmora::findtext(list, pattern, start);
        want = rule(lines, std::string(pattern), start);
    }
    if (got != want) {
        std::fprintf(stderr, "findtext%s: %d, the rule: %d (m %zu, start %d)\n", utf8 ? "utf8" : "",
                     got, want, m, start);
        std::abort();
    }
    return 0;
}
