// breaking.h - breaking a text into lines of at most a given width.
#pragma once

#include "textlist.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace velmora {

/// The break characters in the order in which they are tried: CR, blank, ".", ";", ",".
inline constexpr std::string_view kBreaks{"\r .;,", 5};

/// The next piece of rest: the first min(width, size) bytes, cut after the last
/// occurrence of the first break character (in the order of breaks) that occurs there.
std::string_view cutpiece(std::string_view rest, std::string_view breaks, std::uint8_t width);

/// The piece without any CR or LF.
std::string stripbreaks(std::string_view piece);

/// The joined text: the text up to its first NUL, split at CR, LF and CR LF, each line
/// followed by CR LF.
std::string jointext(std::string_view filebytes);

/// Breaks the file's bytes at width (1..200) and appends the lines to out (without any
/// empty tail). This is the whole breaking the viewer and velmora-text run.
void breaktext(std::string_view filebytes, int width, TextList &out);

} // namespace velmora
