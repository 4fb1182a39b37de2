// startup.cpp - start-up at the first activation, applying settings, shutdown.
#include "velmora1.h"

namespace velmora {


void TVELMORA1::FormActivate() {}

void TVELMORA1::initprogram() {}

void TVELMORA1::forloadpos() {}

void TVELMORA1::FormClose() {}

bool TVELMORA1::event(QEvent *e) { return QWidget::event(e); }

void TVELMORA1::closeEvent(QCloseEvent *e) { QWidget::closeEvent(e); }

} // namespace velmora
