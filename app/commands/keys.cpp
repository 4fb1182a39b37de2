// keys.cpp - the window's keys and mouse buttons, the popup menu and the speed commands.
#include "velmora1.h"

namespace velmora {

void TVELMORA1::velmora1Keydown(int, Qt::KeyboardModifiers) {}

void TVELMORA1::velmora1MouseDown(Qt::MouseButton, Qt::KeyboardModifiers, int, int) {}

void TVELMORA1::mymenuPopup() {}

void TVELMORA1::INCREASEClick() {}

void TVELMORA1::DECREASEClick() {}

void TVELMORA1::quicksave() {}

void TVELMORA1::keyPressEvent(QKeyEvent *e) { QWidget::keyPressEvent(e); }

void TVELMORA1::mousePressEvent(QMouseEvent *e) { QWidget::mousePressEvent(e); }

} // namespace velmora
