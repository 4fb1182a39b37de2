// linewindow.h - the window of visible lines and the position indicator.
#pragma once

#include "viewerstate.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace velmora {

/// The whole number nearest to value, a half going to the even neighbour.
long long roundhalfeven(double value);

/// The indicator value: curline * 100 / count rounded, halves to even. The product is
/// formed in 64 bits, so no curline overflows it; count must be at least 1. A curline
/// below 0 gives 0.
long long percentvalue(std::int64_t curline, std::size_t count);

/// What the indicator's colour value adds to the background's: it stands out on any
/// colour.
inline constexpr std::int32_t kPercentLift = 0x1F1F1F;

/// Refills the line window at curline from the bottom slot up, as far as the lines exist,
/// and puts scrolly back to basey. The indicator is recomputed only when every slot was
/// filled. Never reads outside textlist.
void loadstrings(ViewerState &st);

/// Moves the window on by one line: every slot moves up one (the strings are moved, not
/// copied), curline grows by one and the new bottom line is fetched. The caller has checked
/// curline < count - 1 (otherwise it throws and changes nothing). Returns true when the
/// last line has entered the bottom slot: the indicator then reads "100" and the caller
/// stops the scroll timer.
bool loadline(ViewerState &st);

/// The number of lines start-up gives a screen this high: round(height / 24), a half to
/// the even neighbour, at most the window's last slot.
std::int32_t defaultnumstrings(int screenheight);

/// numstrings brought within the slots of the window (0..100) for indexing.
int bottomslot(const ViewerState &st);

} // namespace velmora
