// charsets.h - the font character sets the viewer knows by name.
#pragma once

namespace velmora
{

/// UTF-8, our own fourth set beside the single-byte ones (a value no Windows character set
/// uses): text is counted, broken, searched and drawn by character (code point).
inline constexpr int kCharsetUtf8 = 253;

} // namespace velmora
