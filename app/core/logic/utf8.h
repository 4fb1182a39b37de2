// utf8.h - the characters of UTF-8 bytes, as the breaking, the search and the drawing take
// them: a well-formed sequence (shortest form, no surrogates, nothing above U+10FFFF) is
// one character; any other byte is one character of its own.
#pragma once

#include <cstddef>
#include <string_view>

namespace velmora {

/// The byte order mark that may begin a UTF-8 file; it is not part of the text.
inline constexpr std::string_view kUtf8Bom{"\xEF\xBB\xBF", 3};

/// What the drawing shows for a byte that is no part of a well-formed sequence.
inline constexpr char32_t kReplacementChar = 0xFFFD;

/// Length of the character that starts at p, with avail bytes readable there (avail >= 1):
/// 2..4 for a well-formed multibyte sequence that lies whole within avail, else 1 (an
/// ASCII byte, or a byte that begins no well-formed sequence: a stray continuation byte,
/// a truncated or overlong sequence, a surrogate, a value above U+10FFFF, C0, C1, F5..FF).
inline std::size_t utf8length(const char *p, std::size_t avail)
{
    const auto b = [p](std::size_t i) { return static_cast<unsigned char>(p[i]); };
    const unsigned c = b(0);
    if (c < 0xC2 || c > 0xF4)
        return 1; // ASCII, a continuation byte, C0, C1 or F5..FF
    const auto cont = [&](std::size_t i) { return (b(i) & 0xC0) == 0x80; };
    if (c < 0xE0)
        return avail >= 2 && cont(1) ? 2 : 1;
    // The second byte's range depends on the first: this excludes overlong forms,
    // surrogates and values above U+10FFFF.
    unsigned lo = 0x80;
    unsigned hi = 0xBF;
    if (c == 0xE0)
        lo = 0xA0;
    else if (c == 0xED)
        hi = 0x9F;
    else if (c == 0xF0)
        lo = 0x90;
    else if (c == 0xF4)
        hi = 0x8F;
    if (avail < 2 || b(1) < lo || b(1) > hi)
        return 1;
    if (c < 0xF0)
        return avail >= 3 && cont(2) ? 3 : 1;
    return avail >= 4 && cont(2) && cont(3) ? 4 : 1;
}

/// Length of the character at the start of s (0 when s is empty).
inline std::size_t utf8length(std::string_view s)
{
    return s.empty() ? 0 : utf8length(s.data(), s.size());
}

/// The code point of the character at the start of s (s not empty), its length in len;
/// kReplacementChar for a byte of its own that is not ASCII.
inline char32_t utf8decode(std::string_view s, std::size_t &len)
{
    len = utf8length(s.data(), s.size());
    const auto b = [&s](std::size_t i) { return static_cast<unsigned char>(s[i]) & 0x3Fu; };
    const unsigned c = static_cast<unsigned char>(s[0]);
    switch (len) {
    case 2:
        return (c & 0x1Fu) << 6 | b(1);
    case 3:
        return (c & 0x0Fu) << 12 | b(1) << 6 | b(2);
    case 4:
        return (c & 0x07u) << 18 | b(1) << 12 | b(2) << 6 | b(3);
    default:
        return c < 0x80 ? c : kReplacementChar;
    }
}

/// The number of characters in s.
std::size_t utf8count(std::string_view s);

/// True when a text opened under charset 0 is to be read as UTF-8: it begins with the byte
/// order mark, or its bytes up to the first NUL are all well-formed UTF-8 and hold at least
/// one character of two or more bytes.
bool recogniseutf8(std::string_view filebytes);

} // namespace velmora
