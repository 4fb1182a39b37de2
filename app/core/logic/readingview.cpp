// readingview.cpp - the reading guide's and the mirror's settings and the band's rows.
#include "readingview.h"

#include <algorithm>
#include <bit>
#include <charconv>

namespace velmora {

namespace {

/// The whole of text as a number in [low, high]; nothing otherwise.
std::optional<int> number(std::string_view text, int low, int high)
{
    int v = 0;
    const char *end = text.data() + text.size();
    const auto [at, ec] = std::from_chars(text.data(), end, v);
    // from_chars skips no blanks, takes no plus sign and reports overflow through ec; at != end
    // refuses trailing bytes, so "3x" is not read as 3.
    if (text.empty() || ec != std::errc() || at != end || v < low || v > high)
        return std::nullopt;
    return v;
}

} // namespace

std::optional<Mirror> parsemirror(std::string_view text)
{
    // Matching against mirrorname keeps the spellings in one place; a new Mirror value has to join
    // this list as well as that switch.
    for (const Mirror m : {Mirror::Off, Mirror::Horizontal, Mirror::Both})
        if (text == mirrorname(m))
            return m;
    return std::nullopt;
}

std::string_view mirrorname(Mirror m)
{
    switch (m) {
    case Mirror::Horizontal:
        return "horizontal";
    case Mirror::Both:
        return "both";
    case Mirror::Off:
        break;
    }
    return "off";
}

std::optional<Guide> parseguide(std::string_view text)
{
    // Only lines is set to 0 here, the other fields keep their defaults; a written "0,top,50" is
    // refused below, since LINES starts at 1.
    if (text == "off")
        return Guide{0};
    Guide g;
    std::string_view parts[3];
    for (int i = 0; i < 3; ++i) {
        const std::size_t comma = text.find(',');
        // The first two parts must end at a comma and the third must not: "3,top" fails at i == 1,
        // and "3,top,50,1" at i == 2.
        if ((comma == std::string_view::npos) != (i == 2))
            return std::nullopt;
        parts[i] = text.substr(0, comma);
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    }
    const std::optional<int> lines = number(parts[0], 1, Guide::kMaxLines);
    const std::optional<int> dim = number(parts[2], 0, Guide::kMaxDim);
    if (!lines || !dim)
        return std::nullopt;
    g.lines = *lines;
    g.dim = *dim;
    if (parts[1] == "top") {
        g.height = Guide::Height::Top;
    } else if (parts[1] == "third") {
        g.height = Guide::Height::Third;
    } else if (parts[1] == "middle") {
        g.height = Guide::Height::Middle;
    } else if (const std::optional<int> px = number(parts[1], 0, Guide::kMaxPixels)) {
        g.height = Guide::Height::Pixels;
        g.pixels = *px;
    } else {
        return std::nullopt;
    }
    return g;
}

std::string guidetext(const Guide &g)
{
    // Height and dim are not written for a guide that is off, so parsing the text again gives
    // their defaults.
    if (!g.on())
        return "off";
    std::string height;
    switch (g.height) {
    case Guide::Height::Top:
        height = "top";
        break;
    case Guide::Height::Third:
        height = "third";
        break;
    case Guide::Height::Middle:
        height = "middle";
        break;
    case Guide::Height::Pixels:
        height = std::to_string(g.pixels);
        break;
    }
    return std::to_string(g.lines) + ',' + height + ',' + std::to_string(g.dim);
}

Band guideband(const Guide &g, int height, int interval)
{
    if (!g.on() || height <= 0)
        return {};
    // Counted in long long so that a large interval cannot overflow; an interval below 1 counts as
    // 1, which keeps the band from being empty.
    const long long tall = static_cast<long long>(g.lines) * std::max(interval, 1);
    long long top = 0;
    switch (g.height) {
    case Guide::Height::Top:
        top = 0;
        break;
    case Guide::Height::Third:
        // With height 1080 and 3 lines of 40 rows, tall is 120 and top is 360 - 60 = 300, so the
        // band is [300, 420).
        top = height / 3 - tall / 2;
        break;
    case Guide::Height::Middle:
        top = height / 2 - tall / 2;
        break;
    case Guide::Height::Pixels:
        top = g.pixels;
        break;
    }
    // Inside the screen where it fits; a band taller than the screen is the whole screen.
    top = std::clamp<long long>(top, 0, std::max<long long>(0, height - tall));
    const long long bottom = std::min<long long>(height, top + tall);
    return {static_cast<int>(top), static_cast<int>(bottom)};
}

// dim must not exceed 100, or keep_ turns negative.
Dimmer::Dimmer(std::uint32_t background, unsigned dim)
    : background_(background), keep_(static_cast<std::int16_t>(100 - dim))
{
    // Every channel alike, byte by byte, with 16-bit products (255 * 100 + 50 fits).
    const bool little = std::endian::native == std::endian::little;
    for (std::size_t k = 0; k < 4; ++k) {
        const unsigned channel = little ? k : 3 - k;
        // The 50 makes the later division by 100 round to nearest. For a background channel of 48
        // at dim 50 this is 2450, and a channel of 200 becomes (200 * 50 + 2450) / 100 = 124.
        add_[k] = static_cast<std::uint16_t>(((background >> (8 * channel)) & 0xffu) * dim + 50);
    }
    const auto *from = reinterpret_cast<const std::uint8_t *>(&background_);
    auto *to = reinterpret_cast<std::uint8_t *>(&dimmed_);
    // Needs add_ and keep_ already set, as byte reads both.
    for (std::size_t k = 0; k < 4; ++k)
        to[k] = byte(from[k], k);
#ifdef __SSE2__
    // _mm_set_epi16 takes the highest lane first, so add_[0] lands in the lowest lane, where
    // unpacking puts a pixel's first byte; the four values repeat for the second pixel.
    adds_ = _mm_set_epi16(static_cast<short>(add_[3]), static_cast<short>(add_[2]),
                          static_cast<short>(add_[1]), static_cast<short>(add_[0]),
                          static_cast<short>(add_[3]), static_cast<short>(add_[2]),
                          static_cast<short>(add_[1]), static_cast<short>(add_[0]));
#endif
}

void dimrow(std::uint32_t *row, std::size_t count, std::uint32_t background, unsigned dim)
{
    if (dim == 0)
        return;
    const Dimmer dimmer(background, dim);
    std::size_t i = 0;
#ifdef __SSE2__
    // Loads and stores are unaligned, so row may start at any pixel. For a count of 10 this stops
    // at i = 8 and leaves two pixels to the byte loop.
    for (; i + 4 <= count; i += 4) {
        auto *at = reinterpret_cast<__m128i *>(row + i);
        _mm_storeu_si128(at, dimmer.pixels(_mm_loadu_si128(at)));
    }
#endif
    auto *bytes = reinterpret_cast<std::uint8_t *>(row);
    // b starts at a multiple of 4, so its low two bits, which byte uses, name the channel; without
    // SSE2 this loop does the whole row.
    for (std::size_t b = i * 4; b < count * 4; ++b)
        bytes[b] = dimmer.byte(bytes[b], b);
}

} // namespace velmora
