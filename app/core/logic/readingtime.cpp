// readingtime.cpp - words a minute and the time left.
#include "readingtime.h"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

bool wordbyte(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0x80;
}

} // namespace

std::uint64_t countwords(const TextList &list, std::size_t lines)
{
    std::uint64_t words = 0;
    const std::size_t n = std::min(lines, list.count());
    for (std::size_t i = 0; i < n; ++i) {
        bool inword = false;
        bool counted = false;
        for (const char ch : list[i]) {
            const auto c = static_cast<unsigned char>(ch);
            if (c <= 0x20) {
                inword = false;
                continue;
            }
            if (!inword) {
                inword = true;
                counted = false;
            }
            if (!counted && wordbyte(c)) {
                counted = true;
                ++words;
            }
        }
    }
    return words;
}

long long wordsaminute(std::uint64_t words, std::uint64_t lines, std::int32_t speed,
                       std::int32_t interval)
{
    const std::int64_t period = std::int64_t{205} - speed;
    if (words == 0 || lines == 0 || period <= 0 || interval <= 0)
        return 0;
    // Lines a minute: 60000 ms over the interval ticks a line takes.
    const double linesaminute = 60000.0 / (static_cast<double>(period) * interval);
    return std::llround(static_cast<double>(words) / static_cast<double>(lines) * linesaminute);
}

std::int64_t millisecondsleft(const ReadingPlace &p)
{
    const std::int64_t period = std::int64_t{205} - p.speed;
    if (period <= 0 || p.interval <= 0 || p.count <= 0)
        return 0;
    // The tick at the reset point of the line before the last brings the last one in and
    // stops there: from the last line on, the text has ended.
    const std::int64_t last = p.count - 1;
    if (p.curline >= last)
        return 0;
    const std::int64_t reset = std::int64_t{p.basey} - p.interval + 1;
    const std::int64_t rise = std::max<std::int64_t>(0, p.scrolly - reset);
    const std::int64_t from = std::max<std::int64_t>(p.curline, -1);
    return (rise + 1 + (last - 1 - from) * p.interval) * period;
}

std::string hoursminutes(std::int64_t ms)
{
    const std::int64_t minutes = std::max<std::int64_t>(0, (ms + 30'000) / 60'000);
    const std::int64_t m = minutes % 60;
    return std::to_string(minutes / 60) + (m < 10 ? ":0" : ":") + std::to_string(m);
}

} // namespace velmora
