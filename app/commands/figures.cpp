// figures.cpp - words a minute, the time left and the note beside the indicator.
#include "velmora1.h"

#include "linewindow.h"
#include "readingtime.h"

#include <algorithm>
#include <mutex>

namespace velmora {

TVELMORA1::Figures TVELMORA1::figures()
{
    Figures f;
    ReadingPlace place;
    {
        std::lock_guard<std::recursive_mutex> lock(textlock); // reads only: no frame
        f.wpm = wordsaminute(st.textwords, st.textlines, st.settings.speed, st.settings.interval);
        place.curline = st.curline;
        place.count = static_cast<std::int64_t>(st.textlist.count());
        place.scrolly = st.settings.scrolly;
        place.basey = st.basey;
        place.interval = st.settings.interval;
        place.speed = st.settings.speed;
        // As the indicator: 100 from the last line on.
        if (place.count > 0 && place.curline >= place.count - 1)
            f.percent = 100;
        else if (place.count > 0)
            f.percent =
                std::clamp<long long>(percentvalue(place.curline, st.textlist.count()), 0, 100);
    }
    f.leftms = millisecondsleft(place);
    f.left = hoursminutes(f.leftms);
    f.scrolling = env.timers && scrolltimer != 0 && env.timers->running(scrolltimer);
    return f;
}

void TVELMORA1::speedchanged()
{
    const Figures f = figures();
    std::lock_guard lock(textlock);
    st.speednote = std::to_string(f.wpm) + " WPM  " + f.left + "  ";
    noteuntil = env.timers ? env.timers->nowus() + std::int64_t{kSpeedNoteMs} * 1000 : 0;
}

} // namespace velmora
