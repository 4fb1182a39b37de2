// layout.cpp - panel placement and dragging, the colour list, paint and exit.
#include "velmora1.h"

namespace velmora {


void TVELMORA1::placepanels() {}

void TVELMORA1::dragproc(QWidget *) {}

bool TVELMORA1::dragevent(QWidget *, QEvent *) { return false; }

void TVELMORA1::getcolorstring(const QString &) {}

void TVELMORA1::FormPaint() {}

void TVELMORA1::EXIT1Click() { close(); }

void TVELMORA1::applylooks() {}

} // namespace velmora
