// inputwait.h - a wait on the GUI thread that leaves the frames going and the input queued.
#pragma once

namespace velmora {

class TimerService;

/// Lets ms milliseconds of timers' time pass on the GUI thread without blocking it: every
/// event but the user's input is handled meanwhile (timers, posted frames, paints), while
/// the keys and presses that come wait in their queue and are taken afterwards, in order.
/// Ends early when the application quits.
void waitpastinput(TimerService &timers, int ms);

} // namespace velmora
