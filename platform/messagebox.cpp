// messagebox.cpp - the error box.
#include "messagebox.h"

#include <QMessageBox>
#include <QWidget>

namespace velmora {

void showerrorbox(QWidget *owner, const QString &title, const QString &text)
{
    // The owner's top-level window: a box under a panel (a child widget) is still the window's.
    QWidget *parent = owner ? owner->window() : nullptr;
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, parent);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    box.exec();
}

} // namespace velmora
