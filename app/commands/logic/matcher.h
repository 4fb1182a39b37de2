// matcher.h - the approximate search over the broken lines.
#pragma once

#include "textlist.h"

#include <cstdint>
#include <string_view>

namespace velmora {

/// Mismatches tolerated for a pattern of m bytes: Round(m / 5) = (m + 2) div 5.
int tolerance(int m);

/// Index of the first line at or after start that holds m consecutive bytes differing
/// from pattern in at most tolerance(m) places (empty lines skipped, no hit spans two
/// lines), or -1 when there is none. pattern holds 1..32 bytes.
std::int32_t findtext(const TextList &lines, std::string_view pattern, std::int32_t start);

} // namespace velmora
