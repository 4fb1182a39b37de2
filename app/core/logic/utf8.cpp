// utf8.cpp - counting and recognising UTF-8 text.
#include "utf8.h"

namespace velmora {

std::size_t utf8count(std::string_view s)
{
    std::size_t n = 0;
    // Each step passes a whole sequence, so the three bytes 61 C3 A9 count as 2.
    for (std::size_t i = 0; i < s.size(); i += utf8length(s.data() + i, s.size() - i))
        ++n;
    return n;
}

bool recogniseutf8(std::string_view filebytes)
{
    if (filebytes.starts_with(kUtf8Bom))
        return true;
    // Only bytes before the first NUL are judged; without one, find gives npos and substr keeps
    // them all.
    const std::string_view text = filebytes.substr(0, filebytes.find('\0'));
    bool multibyte = false;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        const std::size_t len = utf8length(text.data() + i, text.size() - i);
        if (len == 1)
            return false; // a byte outside every well-formed sequence
        multibyte = true;
        i += len;
    }
    // Empty or pure ASCII text gives false here, as no multibyte sequence was met.
    return multibyte;
}

} // namespace velmora
