// readingview.h - how the screen is looked at: the reading guide (a band of lines with the
// rest dimmed) and the mirrored picture, kept in velmora.ini as "guide" and "mirror".
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

/// The picture flipped for a teleprompter's glass: left to right, or both ways.
enum class Mirror { Off, Horizontal, Both };

/// "off", "horizontal" or "both"; nothing for anything else.
std::optional<Mirror> parsemirror(std::string_view text);
std::string_view mirrorname(Mirror m);

/// The reading guide: a band of lines lines (0: off) at a height of the screen, the rest of
/// the picture dimmed by dim percent.
struct Guide {
    enum class Height { Top, Third, Middle, Pixels };
    static constexpr int kMaxLines = 5;
    static constexpr int kMaxDim = 90;
    static constexpr int kMaxPixels = 100'000;

    int lines = 0;
    Height height = Height::Third;
    /// The band's top row when height is Pixels.
    int pixels = 0;
    int dim = 50;

    bool on() const { return lines > 0; }
    bool operator==(const Guide &) const = default;
};

/// "off", or "LINES,HEIGHT,DIM" with LINES 1-5, HEIGHT "top", "third", "middle" or a pixel
/// row, DIM 0-90; nothing for anything else.
std::optional<Guide> parseguide(std::string_view text);
/// The value of velmora.ini's "guide" key for g.
std::string guidetext(const Guide &g);

/// The rows [top, bottom) of the band on a screen of height rows with lines interval rows
/// apart: at the top, its middle at a third or half of the height, or from a pixel row; it
/// stays inside the screen where it fits. Empty (top == bottom) when the guide is off.
struct Band {
    int top = 0;
    int bottom = 0;
};
Band guideband(const Guide &g, int height, int interval);

/// A colour channel dimmed by dim percent towards the channel of the background.
inline std::uint8_t dimchannel(unsigned c, unsigned background, unsigned dim)
{
    return static_cast<std::uint8_t>((c * (100 - dim) + background * dim + 50) / 100);
}

/// Dims a row of count pixels of 32 bits (0xAARRGGBB in native order, as Qt's RGB32 keeps
/// them) by dim percent towards background, each channel as dimchannel does (the alpha of
/// an opaque row stays opaque).
void dimrow(std::uint32_t *row, std::size_t count, std::uint32_t background, unsigned dim);

} // namespace velmora
