// paintcache.h - what the paint tick keeps between frames (timer thread only).
#pragma once

#include "velmora1.h"
#include "viewerstate.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QStaticText>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace velmora
{

/// Everything a frame is drawn from, copied under textlock.
struct PaintSnapshot {
    /// Slots 0..numstrings of the line window (the others are not copied).
    std::array<std::string, kSlots> lines;
    /// The bottom slot, within 0..100.
    int numstrings = 0;
    std::int32_t scrolly = 0;
    std::int32_t interval = 0;
    std::int32_t textleft = 0;
    std::int32_t hshift = 0;
    std::int32_t vshift = 0;
    std::uint8_t foundflag = 0;
    std::string percenttext;
    std::int32_t percentcolor = 0;
    /// The back buffer's drawing font and brush colour, and the colour of textfont.
    TextFont font;
    std::int32_t brush = 0;
    std::int32_t textcolor = 0;
    /// The clearing rectangle (left, top)-(right, bottom) in bgbitmap.
    std::int32_t srcleft = 0;
    std::int32_t srctop = 0;
    std::int32_t srcright = 0;
    std::int32_t srcbottom = 0;
    /// A shared copy of bgbitmap (QImage is implicitly shared: no pixels are copied).
    QImage bgbitmap;
    /// The size of the back buffer.
    QSize size;
};

/// The paint tick's own objects: the snapshot, the back buffer, the cleared background
/// and the text layouts of the lines, kept from frame to frame.
class PaintCache
{
public:
    /// A line laid out in the current font.
    struct Layout {
        QStaticText text;
        /// Advance width in pixels: the width of the filled cells.
        int width = 0;
    };

    PaintSnapshot snap;
    /// The picture is composed here; after a frame it holds the previous frame's image.
    QImage backbuffer;

    /// Draws the picture of snap into backbuffer.
    void compose();

    /// Makes f the font of the layouts; a change of face, size, style or character set
    /// drops every layout.
    void setfont(const TextFont &f);
    /// The layout of bytes (decoded through the code page of the font's character set),
    /// made once and kept while a frame in a row uses it.
    const Layout &layout(std::string_view bytes);
    /// Ends a frame: the layouts this frame did not use are dropped.
    void endframe();
    /// Number of layouts kept.
    std::size_t layouts() const { return current_.size() + previous_.size(); }

    /// The background of a frame: the clearing rectangle of bg stretched over size, or, for
    /// a rectangle that is empty, inverted or not wholly inside bg, the size filled with
    /// fill (the background colour), so that nothing outside bg is ever read.
    static QImage clearedbackground(const QImage &bg, std::int32_t left, std::int32_t top,
                                    std::int32_t right, std::int32_t bottom, QSize size,
                                    const QColor &fill);

private:
    void clear();

    // Fonts are measured as on the back buffer (same format, same resolution).
    QImage device_{1, 1, QImage::Format_RGB32};
    QFont qfont_;
    std::optional<QFontMetrics> metrics_;
    std::optional<TextFont> fontkey_;
    int cellheight_ = 0;
    // Looked up by the slot's bytes without making a string of them.
    struct BytesHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept
        {
            return std::hash<std::string_view>{}(s);
        }
    };
    using Layouts = std::unordered_map<std::string, Layout, BytesHash, std::equal_to<>>;
    Layouts current_;  // used by the frame being drawn
    Layouts previous_; // used by the frame before

    // The cleared background and what it was made from.
    QImage cleared_;
    qint64 clearedkey_ = 0;
    std::array<std::int32_t, 4> clearedsrc_{};
    QSize clearedsize_;
    QRgb clearedfill_ = 0;
};

} // namespace velmora
