// messagebox.h - the error box: a child of the window it belongs to, closed from the keyboard.
#pragma once

#include <QString>

class QWidget;

namespace velmora {

/// Shows an error box with text and waits until the reader closes it (Return, Escape or its
/// button). With an owner the box is that window's: on X11 a transient top-level of it,
/// which the window manager keeps above a full-screen owner and hands the keyboard; on
/// Wayland a panel inside the shown owner, centred, with the keyboard, the rest of the
/// window blocked while it is open (a compositor may place a child window anywhere, or
/// cover the full-screen owner with its own panel while it is open).
void showerrorbox(QWidget *owner, const QString &title, const QString &text);

/// Whether the boxes are panels inside their window: on Wayland, unless set otherwise.
bool boxesinwindow();
/// Makes the boxes panels inside their window (true) or top-levels (false) wherever the
/// program runs, as window tests choose; reset() returns to the platform's way.
void setboxesinwindow(bool inwindow);
void resetboxesinwindow();

} // namespace velmora
