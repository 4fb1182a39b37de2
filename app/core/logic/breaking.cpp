// breaking.cpp - cutpiece, stripbreaks and the whole breaking.
#include "breaking.h"

#include <algorithm>
#include <cstring>

namespace velmora {

std::string_view cutpiece(std::string_view rest, std::string_view breaks, std::uint8_t width)
{
    const std::string_view window = rest.substr(0, std::min<std::size_t>(width, rest.size()));
    for (const char b : breaks) {
        const std::size_t k = window.rfind(b);
        if (k != std::string_view::npos)
            return rest.substr(0, k + 1);
    }
    return window;
}

std::string stripbreaks(std::string_view piece)
{
    std::string line;
    line.reserve(piece.size());
    for (const char c : piece)
        if (c != '\r' && c != '\n')
            line.push_back(c);
    return line;
}

std::string jointext(std::string_view filebytes)
{
    const std::size_t nul = filebytes.find('\0');
    const std::string_view text = filebytes.substr(0, nul);
    std::string joined;
    joined.reserve(text.size() + text.size() / 16 + 2);
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\r') {
            joined += "\r\n";
            i += (i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
        } else if (c == '\n') {
            joined += "\r\n";
            ++i;
        } else {
            joined.push_back(c);
            ++i;
        }
    }
    if (!text.empty() && text.back() != '\r' && text.back() != '\n')
        joined += "\r\n";
    return joined;
}

void breaktext(std::string_view filebytes, int width, TextList &out)
{
    const std::string joined = jointext(filebytes);
    const std::uint8_t w = static_cast<std::uint8_t>(std::clamp(width, 1, 255));
    std::string_view rest(joined);
    do {
        const std::string_view piece = cutpiece(rest, kBreaks, w);
        rest.remove_prefix(piece.size());
        out.append(stripbreaks(piece));
    } while (!rest.empty());
}

} // namespace velmora
