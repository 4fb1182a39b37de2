// matcher.h - the approximate search over the broken lines.
#pragma once

#include "textlist.h"

#include <cstdint>
#include <string_view>

namespace velmora {

/// Mismatches tolerated for a pattern of m bytes: Round(m / 5) = (m + 2) div 5.
int tolerance(int m);

/// Whether line holds m consecutive bytes that differ from pattern in at most
/// tolerance(m) places. Bytes are compared as they are (no case or code-page folding).
bool linehits(std::string_view line, std::string_view pattern);

/// Index of the first line at or after start that holds m consecutive bytes differing
/// from pattern in at most tolerance(m) places (empty lines skipped, no hit spans two
/// lines), or -1 when there is none or start is outside the list. pattern holds 1..32
/// bytes (the find box's edit takes at most 32); an empty pattern finds nothing.
std::int32_t findtext(const TextList &lines, std::string_view pattern, std::int32_t start);

} // namespace velmora
