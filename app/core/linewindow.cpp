// linewindow.cpp - the line window operations of the window, under textlock.
#include "velmora1.h"

#include "linewindow.h"

namespace velmora {

void TVELMORA1::loadstrings()
{
    std::lock_guard lock(textlock);
    velmora::loadstrings(st);
}

void TVELMORA1::loadline()
{
    // Runs inside the scroll tick, which holds textlock; the end stop kills the timer this
    // very tick runs on (which does not wait), as the service names it: restorescroll may
    // not have stored the id of a timer whose first tick comes at once.
    if (velmora::loadline(st))
        env.timers->kill(env.timers->ticking());
}

} // namespace velmora
