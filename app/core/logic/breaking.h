// breaking.h - breaking a text into lines of at most a given width.
#pragma once

#include "charsets.h"
#include "textlist.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmora {

/// The break characters in the order in which they are tried: CR, blank, ".", ";", ",".
inline constexpr std::string_view kBreaks{"\r .;,", 5};

/// The widths the breaking accepts.
inline constexpr int kMinWidth = 1;
inline constexpr int kMaxWidth = 255;

/// What the width counts: bytes, or the characters of UTF-8 (code points; a byte outside a
/// well-formed sequence is one character). Under utf8 a byte order mark that begins the
/// text is not part of it, and a cut never falls inside a character.
enum class Units : std::uint8_t { bytes, utf8 };

/// What the text's line ends do. joined: the lines of a piece run together, every line
/// end taking two places of the window (a plain text). kept: every line end ends a
/// display line; a line longer than the width is cut as a window inside one line is, and
/// an empty line stays an empty line (a book, or a plain text with its line ends kept).
/// Both give the same bytes in the same order, so every place keeps its byte offset.
enum class LineEnds : std::uint8_t { joined, kept };

/// The units of text shown under a font character set.
constexpr Units unitsof(std::int32_t charset)
{
    return isutf8charset(charset) ? Units::utf8 : Units::bytes;
}

/// Bytes at the start of filebytes that are not text under units (a UTF-8 byte order mark):
/// the lines that breaktext gives begin this far into the file's bytes.
std::size_t skippedbytes(std::string_view filebytes, Units units);

/// Whether the UTF-8 breaking may take its build for processors with AVX2, BMI2 and popcnt
/// when this one has them (it may unless told otherwise); both builds give the same lines,
/// and tests check the other one this way.
void allowwideutf8(bool allowed);

/// The next piece of rest: the first min(width, size) bytes, cut after the last
/// occurrence of the first break character (in the order of breaks) that occurs there.
/// Empty only when rest is empty (or width is 0).
std::string_view cutpiece(std::string_view rest, std::string_view breaks, std::uint8_t width);

/// The piece without any CR or LF.
std::string stripbreaks(std::string_view piece);

/// The joined text: the text up to its first NUL, split at CR, LF and CR LF (LF CR is two
/// line ends), each line followed by CR LF. A last line without a line end still counts.
std::string jointext(std::string_view filebytes);

/// Breaks a file's bytes at width into a new list: exactly the lines that cutting the
/// joined text with cutpiece and stripping each piece with stripbreaks gives, followed by
/// tail empty lines. The joined text is never built: the list takes over the buffer of
/// filebytes, whose line bytes are moved together in place, so the result needs the file's
/// bytes plus one offset per line. Throws "Range check error" for a width outside
/// kMinWidth..kMaxWidth; std::bad_alloc leaves nothing half made behind.
/// This is the whole breaking the viewer runs; writebroken cuts with the same code.
/// Under Units::utf8 the width, the window and every place count characters. With
/// LineEnds::kept every line of the text is cut on its own instead (see LineEnds).
TextList breaktext(std::string &&filebytes, int width, std::size_t tail = 0,
                   Units units = Units::bytes, LineEnds ends = LineEnds::joined);

/// Takes the bytes of broken lines in blocks.
class LineSink
{
public:
    virtual ~LineSink() = default;
    /// Takes size bytes at data; false stops the breaking.
    virtual bool write(const char *data, std::size_t size) = 0;
};

/// Breaks a file's bytes at width and hands the lines breaktext gives (no tail), each
/// followed by one LF, to sink in blocks of about 128 KiB, reading filebytes only; no list
/// is kept. Returns false as soon as sink.write does. Throws like breaktext.
bool writebroken(std::string_view filebytes, int width, LineSink &sink, Units units = Units::bytes,
                 LineEnds ends = LineEnds::joined);

/// Breaks a copy of filebytes at width and appends its lines to out (without any empty
/// tail).
void breaktext(std::string_view filebytes, int width, TextList &out, Units units = Units::bytes,
               LineEnds ends = LineEnds::joined);

} // namespace velmora
