// readingview.h - how the screen is looked at: the reading guide (a band of lines with the
// rest dimmed) and the mirrored picture, kept in velmora.ini as "guide" and "mirror".
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#ifdef __SSE2__
#include <emmintrin.h>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif
#endif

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

/// The dimming of pixels of 32 bits (0xAARRGGBB in native order, as Qt's RGB32 keeps them) by
/// dim percent towards background, each channel as dimchannel does (the alpha of an opaque
/// pixel stays opaque), set up once for code that dims pixels as it makes them.
class Dimmer
{
public:
    Dimmer(std::uint32_t background, unsigned dim);
    /// Byte k (in memory order) of a pixel, c, dimmed.
    std::uint8_t byte(unsigned c, std::size_t k) const
    {
        return static_cast<std::uint8_t>(static_cast<std::uint16_t>(c * keep_ + add_[k & 3]) / 100);
    }
#ifdef __SSE2__
    /// Eight channels of two pixels in 16-bit lanes (each at most 255), dimmed: x / 100 is
    /// (x * 5243) >> 19 for every x up to 255 * 100 + 50.
    __m128i lanes(__m128i x) const
    {
        const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(x, _mm_set1_epi16(keep_)), adds_);
        return _mm_srli_epi16(_mm_mulhi_epu16(sum, _mm_set1_epi16(5243)), 3);
    }
    /// Four pixels dimmed; a block of the background at once.
    __m128i pixels(__m128i v) const
    {
        const __m128i back = _mm_set1_epi32(static_cast<int>(background_));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(v, back)) == 0xffff)
            return _mm_set1_epi32(static_cast<int>(dimmed_));
        const __m128i zero = _mm_setzero_si128();
        return _mm_packus_epi16(lanes(_mm_unpacklo_epi8(v, zero)),
                                lanes(_mm_unpackhi_epi8(v, zero)));
    }
#endif
#if defined(__x86_64__) && defined(__GNUC__)
    /// lanes for sixteen channels of four pixels, in 16-bit lanes of AVX2.
    __attribute__((target("avx2"))) __m256i lanes(__m256i x) const
    {
        const __m256i sum = _mm256_add_epi16(_mm256_mullo_epi16(x, _mm256_set1_epi16(keep_)),
                                             _mm256_broadcastsi128_si256(adds_));
        return _mm256_srli_epi16(_mm256_mulhi_epu16(sum, _mm256_set1_epi16(5243)), 3);
    }
    /// pixels for eight pixels.
    __attribute__((target("avx2"))) __m256i pixels(__m256i v) const
    {
        const __m256i back = _mm256_set1_epi32(static_cast<int>(background_));
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, back)) == -1)
            return _mm256_set1_epi32(static_cast<int>(dimmed_));
        const __m256i zero = _mm256_setzero_si256();
        return _mm256_packus_epi16(lanes(_mm256_unpacklo_epi8(v, zero)),
                                   lanes(_mm256_unpackhi_epi8(v, zero)));
    }
#endif

private:
    std::uint32_t background_;
    /// The background dimmed.
    std::uint32_t dimmed_ = 0;
    std::int16_t keep_;
    /// background's byte k × dim + 50, by the bytes' order in memory.
    std::uint16_t add_[4] = {};
#ifdef __SSE2__
    __m128i adds_;
#endif
};

/// Dims a row of count pixels by dim percent towards background, as Dimmer does.
void dimrow(std::uint32_t *row, std::size_t count, std::uint32_t background, unsigned dim);

} // namespace velmora
