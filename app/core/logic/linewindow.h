// linewindow.h - the window of visible lines and the position indicator.
#pragma once

#include "viewerstate.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace velmora {

/// Nearest whole number to a / b, a half going to the even neighbour (b > 0).
long long roundhalfeven(double value);

/// The indicator value: curline * 100 / count rounded, halves to even, in 64 bits.
long long percentvalue(std::int64_t curline, std::size_t count);

/// Refills the line window at curline, puts scrolly back to basey and recomputes the
/// indicator when every slot could be filled. Never reads outside textlist.
void loadstrings(ViewerState &st);

/// Moves the window on by one line (the caller has checked curline < count - 1).
/// Returns true when the last line has entered the bottom slot: the indicator then reads
/// "100" and the caller stops the scroll timer.
bool loadline(ViewerState &st);

/// numstrings brought within the slots of the window (0..100) for indexing.
int bottomslot(const ViewerState &st);

} // namespace velmora
