// messagebox.h - the error box: a child of the window it belongs to, closed from the keyboard.
#pragma once

#include <QString>

class QWidget;

namespace velmora {

/// Shows an error box with text and waits until the reader closes it (Return, Escape or its
/// button). With an owner the box is that window's child: a transient of it on X11, its
/// xdg_toplevel's child on Wayland, so that the window manager or the compositor keeps it
/// above a full-screen owner and hands it the keyboard.
void showerrorbox(QWidget *owner, const QString &title, const QString &text);

} // namespace velmora
