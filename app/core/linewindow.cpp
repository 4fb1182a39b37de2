// linewindow.cpp - the line window operations of the window, under textlock.
#include "velmora1.h"

namespace velmora {

void TVELMORA1::loadstrings() {}

void TVELMORA1::loadline() {}

} // namespace velmora
