// utf8.h - the characters of UTF-8 bytes: a well-formed sequence (shortest form, no
// surrogates, nothing above U+10FFFF) is one character; any other byte is one of its own.
#pragma once

#include <cstddef>
#include <string_view>

namespace velmora
{

/// Length of the character that starts at p, with avail >= 1 bytes readable there: 2..4
/// for a well-formed multibyte sequence that lies whole within avail, else 1.
inline std::size_t utf8length(const char *p, std::size_t avail)
{
    const auto at = [p](std::size_t i) { return static_cast<unsigned char>(p[i]); };
    const unsigned c = at(0);
    if (c < 0xC2 || c > 0xF4)
        return 1; // ASCII, a continuation byte, C0, C1 (overlong) or F5..FF
    const auto cont = [&](std::size_t i) { return (at(i) & 0xC0) == 0x80; };
    if (c < 0xE0)
        return avail >= 2 && cont(1) ? 2 : 1;
    // The second byte's range rules out overlong forms (E0, F0), surrogates (ED) and
    // values above U+10FFFF (F4).
    const unsigned lo = c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80;
    const unsigned hi = c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF;
    if (avail < 2 || at(1) < lo || at(1) > hi)
        return 1;
    if (c < 0xF0)
        return avail >= 3 && cont(2) ? 3 : 1;
    return avail >= 4 && cont(2) && cont(3) ? 4 : 1;
}

/// The number of characters in s.
inline std::size_t utf8count(std::string_view s)
{
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); i += utf8length(s.data() + i, s.size() - i))
        ++n;
    return n;
}

} // namespace velmora
