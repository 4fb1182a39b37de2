// frametypes.h - what the window and its paint tick share about frames: the text font
// they are drawn with and how one picture turns into the next by moving rows.
#pragma once

#include <QFont>
#include <QRect>
#include <QRegion>
#include <QString>

#include <cmath>
#include <cstdint>

namespace velmora {

/// The largest point size handed to Qt; larger stored sizes are drawn at this size.
inline constexpr int kMaxFontPoints = 1000;

/// The text font: face, size in points, colour value, bold or italic, character set.
struct TextFont {
    QString face = QStringLiteral("ms sans serif");
    int size = 14;
    std::int32_t color = 0;
    bool bold = true;
    int charset = 0;

    /// The font to draw with (app/core/velmora1.cpp).
    QFont qfont() const;

    bool operator==(const TextFont &) const = default;
};

/// A frame shows the text risen by whole pixels plus a part of the next one, in steps of
/// 1/kPhaseSteps of a pixel, while it moves.
inline constexpr int kPhaseSteps = 16;

/// The first device pixel of pixel v at d device pixels a pixel, rounded as Qt maps a
/// region onto the device (qRound of each edge): pixel v takes the device pixels from
/// devicepx(v, d) up to devicepx(v + 1, d), every device pixel in exactly one pixel.
inline long long devicepx(long long v, double d)
{
    return static_cast<long long>(std::floor(static_cast<double>(v) * d + 0.5));
}

/// The pixel that takes device pixel x at d device pixels a pixel (devicepx).
inline long long ownerpx(long long x, double d)
{
    auto v = static_cast<long long>(std::floor(static_cast<double>(x) / d));
    while (devicepx(v + 1, d) <= x)
        ++v;
    while (devicepx(v, d) > x)
        --v;
    return v;
}

/// How a picture turns into the next one by moving rows: the rows of column (the whole
/// height of the picture, in its coordinates) move by dy, up when it is negative, and
/// then changed differs. Outside reach the last picture is its plain background. A dy of
/// 0 is no move.
struct RowMove {
    int dy = 0;
    QRect column;
    QRegion changed;
    QRegion reach;
};

} // namespace velmora
