// charsets.h - the font character sets the viewer knows by name.
#pragma once

#include <cstdint>

namespace velmora {

/// ANSI: the Windows code page (windows-1252).
inline constexpr std::int32_t kCharsetAnsi = 0;
/// Russian: windows-1251.
inline constexpr std::int32_t kCharsetRussian = 204;
/// OEM: the DOS code page (IBM866).
inline constexpr std::int32_t kCharsetOem = 255;
/// UTF-8, our own fourth set (a value no Windows character set uses): lines are counted,
/// broken, searched and drawn by character (code point), not by byte.
inline constexpr std::int32_t kCharsetUtf8 = 253;

/// True when text under charset is UTF-8 rather than one byte a character.
constexpr bool isutf8charset(std::int32_t charset)
{
    return charset == kCharsetUtf8;
}

} // namespace velmora
