// matcher.h - the approximate search over the broken lines.
#pragma once

#include "textlist.h"

#include <cstdint>
#include <string_view>

namespace velmora {

/// Mismatches tolerated for a pattern of m bytes (or characters): Round(m / 5) = (m + 2) div 5.
int tolerance(int m);

/// Whether line holds m consecutive bytes that differ from pattern in at most
/// tolerance(m) places. Bytes are compared as they are (no case or code-page folding).
bool linehits(std::string_view line, std::string_view pattern);

/// Index of the first line at or after start that holds m consecutive bytes differing
/// from pattern in at most tolerance(m) places (empty lines skipped, no hit spans two
/// lines), or -1 when there is none or start is outside the list. pattern holds 1..32
/// bytes (the find box's edit takes at most 32); an empty pattern finds nothing.
std::int32_t findtext(const TextList &lines, std::string_view pattern, std::int32_t start);

/// linehits with line and pattern taken as UTF-8 characters: m is the pattern's number of
/// characters, and a character of the line matches one of the pattern only when it is the
/// same character (a byte of no well-formed sequence is a character of its own, equal only
/// to the same byte).
bool linehitsutf8(std::string_view line, std::string_view pattern);

/// findtext with lines and pattern taken as UTF-8 characters, as linehitsutf8 compares them.
std::int32_t findtextutf8(const TextList &lines, std::string_view pattern, std::int32_t start);

} // namespace velmora
