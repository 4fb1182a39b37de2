// linewindow.cpp - loadstrings, loadline and the indicator.
#include "linewindow.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace velmora {

long long roundhalfeven(double value) { return static_cast<long long>(std::nearbyint(value)); }

long long percentvalue(std::int64_t curline, std::size_t count)
{
    // curline * 100 in 64 bits cannot overflow for any int32 curline.
    const double q = static_cast<double>(curline * 100) / static_cast<double>(count);
    return roundhalfeven(q);
}

int bottomslot(const ViewerState &st)
{
    return std::clamp<std::int32_t>(st.settings.numstrings, 0, kSlots - 1);
}

void loadstrings(ViewerState &st)
{
    st.settings.scrolly = st.basey;
    const long long count = static_cast<long long>(st.textlist.count());
    long long i = st.curline;
    for (int n = bottomslot(st); n >= 0; --n) {
        if (i < 0 || i > count - 1)
            return;
        st.lines[static_cast<std::size_t>(n)] = st.textlist[static_cast<std::size_t>(i)];
        --i;
    }
    if (st.curline < count - 1)
        st.percenttext = std::to_string(percentvalue(st.curline, st.textlist.count())) + "%";
    else
        st.percenttext = "100%";
}

bool loadline(ViewerState &st)
{
    const int bottom = bottomslot(st);
    // Moves every line up one slot; the top line's storage is reused for the new one.
    std::rotate(st.lines.begin(), st.lines.begin() + 1, st.lines.begin() + bottom + 1);
    ++st.curline;
    const long long count = static_cast<long long>(st.textlist.count());
    st.lines[static_cast<std::size_t>(bottom)] = st.textlist.at(st.curline);
    st.percenttext = std::to_string(percentvalue(st.curline, st.textlist.count())) + "%";
    if (st.curline >= count - 1) {
        st.percenttext = "100";
        return true;
    }
    return false;
}

} // namespace velmora
