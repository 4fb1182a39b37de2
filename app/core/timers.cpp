// timers.cpp - the scroll and paint ticks and the frame hand-off to the GUI thread.
#include "velmora1.h"

namespace velmora {

void TVELMORA1::restorescroll() {}

void TVELMORA1::scrolltick() {}

void TVELMORA1::painttick() {}

void TVELMORA1::paintEvent(QPaintEvent *e) { QWidget::paintEvent(e); }

} // namespace velmora
