// readingtime.h - the speed in words a minute and the time left to the end of the text.
#pragma once

#include "textlist.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace velmora {

/// The words of lines 0..lines-1 of list, each line counted on its own: a word is a run of
/// bytes above the blank (0x20) with at least one letter or digit in it (an ASCII one, or
/// any byte from 0x80 up: the letters of the code pages and of UTF-8); a lone dash or
/// quote is no word. Lines beyond the list are not read.
std::uint64_t countwords(const TextList &list, std::size_t lines);

/// Words a minute at speed with lines interval pixels apart: the words per line of the
/// text on average times the lines that pass in a minute (one pixel every 205 - speed ms).
/// 0 for a text without lines or words, and where the text does not move.
long long wordsaminute(std::uint64_t words, std::uint64_t lines, std::int32_t speed,
                       std::int32_t interval);

/// Where the text stands: what the time left is computed from.
struct ReadingPlace {
    std::int64_t curline = 0;
    std::int64_t count = 0; ///< lines of textlist, its empty tail included
    std::int32_t scrolly = 0;
    std::int32_t basey = 0;
    std::int32_t interval = 0;
    std::int32_t speed = 0;
};

/// Milliseconds the scrolling takes from place at its speed until it stops by itself at the
/// end of the text (the last line of textlist in the bottom slot, the indicator at 100):
/// the ticks to the reset point of the current line and those of the lines still to come
/// in, each tick 205 - speed ms. 0 from the last line on and where the text does not move.
std::int64_t millisecondsleft(const ReadingPlace &place);

/// A time as hours and minutes, "H:MM", rounded to the nearest minute ("0:00", "1:12",
/// "123:05").
std::string hoursminutes(std::int64_t ms);

} // namespace velmora
