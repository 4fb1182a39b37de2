// frametypes.h - what the window and its paint tick share about frames: the text font
// they are drawn with and how one picture turns into the next by moving rows.
#pragma once

#include <QFont>
#include <QRect>
#include <QRegion>
#include <QString>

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
