// linewindow.cpp - loadstrings, loadline and the indicator.
#include "linewindow.h"

#include <algorithm>
#include <cmath>

namespace velmora {

long long roundhalfeven(double value)
{
    // Independent of the floating-point rounding mode of the calling thread.
    const double down = std::floor(value);
    const double rest = value - down;
    long long n = static_cast<long long>(down);
    if (rest > 0.5 || (rest == 0.5 && n % 2 != 0))
        ++n;
    return n;
}

long long percentvalue(std::int64_t curline, std::size_t count)
{
    const double q = static_cast<double>(curline * 100) / static_cast<double>(count);
    // A window standing above the first line (a negative position) reads 0, never less.
    return std::max(0LL, roundhalfeven(q));
}

std::int32_t defaultnumstrings(int screenheight)
{
    const long long n = roundhalfeven(static_cast<double>(screenheight) / 24.0);
    return static_cast<std::int32_t>(std::min<long long>(n, kSlots - 1));
}

int bottomslot(const ViewerState &st)
{
    return std::clamp<std::int32_t>(st.settings.numstrings, 0, kSlots - 1);
}

namespace {

std::string percent(std::int64_t curline, std::size_t count)
{
    return std::to_string(percentvalue(curline, count)) + "%";
}

} // namespace

void loadstrings(ViewerState &st)
{
    st.settings.scrolly = st.basey;
    const long long count = static_cast<long long>(st.textlist.count());
    long long i = st.curline;
    for (int n = bottomslot(st); n >= 0; --n) {
        // The first missing line ends the refill: the slots above and the indicator stay.
        if (i < 0 || i > count - 1)
            return;
        st.lines[static_cast<std::size_t>(n)] = st.textlist[static_cast<std::size_t>(i)];
        --i;
    }
    st.percenttext = st.curline < count - 1 ? percent(st.curline, st.textlist.count()) : "100%";
}

bool loadline(ViewerState &st)
{
    const int bottom = bottomslot(st);
    const long long next = static_cast<long long>(st.curline) + 1;
    // A window standing above the first line (a position file's negative line) scrolls
    // empty lines in until the text begins; the tick never reads outside textlist.
    // Fetched first: a missing next line throws before anything has changed.
    const std::string_view line = next < 0 ? std::string_view{} : st.textlist.at(next);
    // Every line moves up one slot; the dropped top line's storage takes the new line.
    std::rotate(st.lines.begin(), st.lines.begin() + 1, st.lines.begin() + bottom + 1);
    st.curline = static_cast<std::int32_t>(next);
    st.lines[static_cast<std::size_t>(bottom)].assign(line);
    const long long count = static_cast<long long>(st.textlist.count());
    if (st.curline >= count - 1) {
        st.percenttext = "100";
        return true;
    }
    st.percenttext = percent(st.curline, st.textlist.count());
    return false;
}

} // namespace velmora
