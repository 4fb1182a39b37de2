// quitsignals.h - the signals that end a desktop program, turned into a close of its window.
#pragma once

class QWidget;

namespace velmora {

/// From now on SIGTERM, SIGHUP and SIGINT close window on the GUI thread, as its own
/// close would, and then leave the event loops, so that what a close keeps is kept when the
/// session ends or the program is stopped. Call once, from the GUI thread.
void closeonquitsignals(QWidget *window);

} // namespace velmora
