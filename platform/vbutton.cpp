// vbutton.cpp - Enter clicks the focused button as Space does.
#include "vbutton.h"

#include <QKeyEvent>

namespace velmora {

void VButton::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

} // namespace velmora
