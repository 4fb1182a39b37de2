// paintcache.h - what the paint tick keeps between frames (timer thread only).
#pragma once

#include "frametypes.h"
#include "viewerstate.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QStaticText>

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace velmora {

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
    /// The note left of the indicator after a change of speed; empty: none.
    std::string note;
    /// The back buffer's drawing font and brush colour, and the colour of textfont.
    TextFont font;
    std::int32_t brush = 0;
    std::int32_t textcolor = 0;
    /// The clearing rectangle (left, top)-(right, bottom) in bgbitmap.
    std::int32_t srcleft = 0;
    std::int32_t srctop = 0;
    std::int32_t srcright = 0;
    std::int32_t srcbottom = 0;
    /// bgbitmap's cache key, which changes with every change of its pixels.
    qint64 bgkey = 0;
    /// A shared copy of bgbitmap (no pixels are copied), taken only when bgkey changed and
    /// dropped after the frame.
    QImage bgbitmap;
    /// The size of the picture (the monitor's).
    QSize size;
    /// How far the lines have risen beyond scrolly towards the next scroll tick, in
    /// 1/kPhaseSteps of a pixel (0: whole pixels, as whenever the text stands).
    int phase = 0;
    /// Device pixels a pixel of the layout: the places above (but the clearing rectangle,
    /// which is in bgbitmap) are in device pixels already; the font is drawn this much
    /// larger.
    double scale = 1;
    /// Rows line j (from the bottom slot up) lies below scrolly - j × interval: at a
    /// fractional scale a pixel of the layout is one device row or two, and the lines'
    /// places are rounded one by one.
    std::array<std::int32_t, kSlots> nudge{};
    /// Whole device rows the text has risen since it began to move, while it moves (what a
    /// move of rows between two such frames is); 0 while it stands.
    std::int64_t lift = 0;
};

/// Blends each of the first height - 1 rows of 32-bit pixels (width of them a row, bpl
/// bytes apart) with the row below it: every channel becomes (row × (kPhaseSteps -
/// phase) + below × phase + kPhaseSteps / 2) / kPhaseSteps, the picture risen by
/// phase/kPhaseSteps of a row as a linear filter samples it. The last row is left as it is.
void blendrows(uchar *rows, qsizetype bpl, int width, int height, int phase);
/// One row of blendrows: bytes channels of row blended with below into out (which may be
/// row); 0 < phase < kPhaseSteps.
void blendrow(uchar *out, const uchar *row, const uchar *below, std::size_t bytes, int phase);

class Dimmer;
/// A row as a frame's rows are written for the window: blendrow into out, which is apart
/// from both rows and is read by the display server rather than by us; with reversed the
/// pixels in reverse order (out's first pixel is the blend's last), and each channel dimmed
/// by dim when there is one. bytes is a whole number of pixels.
void blendwindowrow(uchar *out, const uchar *row, const uchar *below, std::size_t bytes, int phase,
                    bool reversed, const Dimmer *dim);

/// Where and how the rows of a picture are written as the window shows them (the mirror and
/// the reading guide): the pixels of each row in reverse order, the rows bottom up, and the
/// rows outside [bandtop, bandbottom) (rows of the picture) dimmed by dim percent towards
/// background (Dimmer). The default writes the rows as they are.
struct RowView {
    bool reversed = false;
    bool upsidedown = false;
    int bandtop = 0;
    int bandbottom = 0;
    unsigned dim = 0;
    QRgb background = 0;
};

/// A composed picture, as the paint tick hands it to the GUI thread: the cleared
/// background and the lines' pixels over it, in the order they are drawn (the lines from
/// the bottom slot up, then the indicator). Nothing it shows changes once it is made (it
/// only keeps the lines it draws from text); its images are shared with the paint tick's
/// cache, which never draws into them again.
struct Picture {
    /// A line drawn from its text: its layout, font, place and colours.
    struct Text {
        QStaticText text;
        QFont font;
        QPoint at;
        QSize cellsize;
        QColor pen;
        QColor brush;
    };
    struct Part {
        /// The line's pixels (RGB32 when every pixel is opaque), with its top-left corner
        /// at origin; null for a line too large to keep, drawn from text instead.
        QImage image;
        QPoint origin;
        /// The part of the picture it covers, and the part of that its opaque cells take.
        QRect rect;
        QRect cells;
        std::shared_ptr<const Text> text;
    };
    QSize size;
    QImage background;
    std::vector<Part> parts;
    /// The first lines parts are the text's lines, which rise by phase/kPhaseSteps of a
    /// pixel beyond their rows (blendrows); the parts after them stand (the indicator).
    std::size_t lines = 0;
    int phase = 0;
    /// Whether the background is one colour (a picture with a phase always has one): then
    /// the lines' rows can be written as a view shows them at any phase, 0 too.
    bool plainbackground = false;
    /// Device pixels a pixel of the layout (PaintSnapshot::scale): the picture, its places
    /// and phase are in device pixels.
    double scale = 1;
    /// The opaque cells of all parts together: the background shows only outside them.
    QRegion cells;

    /// Draws region (in the picture's coordinates) of the picture with p, offset by
    /// offset; the rest of p's device is left alone.
    void draw(QPainter &p, const QRegion &region, QPoint offset) const;
    /// The whole picture as an image.
    QImage image() const;
    /// Rect r of the picture, which must meet no standing part, with the lines risen by
    /// phase, written as view says straight into the image p paints into, r's top-left
    /// corner at to (p's coordinates; the rect the rows fill there is r's size): the one pass
    /// a plain frame takes. False, nothing drawn, when the picture has neither a phase nor a
    /// plain background, p draws into no such image or the lines in r are not all opaque
    /// kept pixels.
    bool drawviewed(QPainter &p, const QRect &r, QPoint to, const RowView &view) const;
    /// The rects of the standing parts (the indicator and the note).
    QRegion standing() const;

private:
    /// Draws parts first..last - 1 (with the background first when withbackground is set) of
    /// region, whole pixels.
    void drawparts(QPainter &p, const QRegion &region, QPoint offset, std::size_t first,
                   std::size_t last, bool withbackground) const;
    /// Draws region with the lines risen by phase, the standing parts over them.
    void drawrisen(QPainter &p, const QRegion &region, QPoint offset) const;
    /// Rect r of the risen lines blended row by row straight into out, r's top-left corner at
    /// to, each row written as view says, when every line it takes is opaque kept pixels;
    /// false (nothing written) otherwise.
    bool blendinto(QImage &out, const QRect &r, QPoint to, const RowView &view) const;
    /// The pixels of part i, a line too large to keep, drawn whole: kept while the picture
    /// lives (up to twice its size in all), as it is drawn piece by piece.
    QImage wholeline(std::size_t i) const;
    mutable std::mutex wholelock_;
    mutable std::vector<QImage> whole_;
    mutable long long wholepixels_ = 0;
};

/// The paint tick's own objects: the snapshot, the cleared background, the text layouts
/// and pixels of the lines, and what the last picture showed.
///
/// A picture is the cleared background with a list of items drawn over it in order, each a
/// line's pixels at a point. Two pictures differ only inside the boxes of the items in
/// which they differ, so only there is a new one repainted on the window.
class PaintCache
{
public:
    /// A line's pixels in one colour at one x: its character cells filled with the brush
    /// colour and its glyphs, with the ink that reaches out of the cells (transparent
    /// around it), cut to the columns of the picture.
    struct Pixels {
        QRgb color = 0;
        long long x = 0;
        /// Null when the line is too large to keep: it is then drawn each time.
        QImage image;
        /// Where image (or the box that may hold ink) lies, relative to the line's origin.
        QRect box;
        /// The part of box that the filled cells take: every pixel there is opaque.
        QRect cells;
        /// The last frame that drew it.
        std::uint64_t used = 0;
        /// The part of box whose pixels are neither transparent nor the brush colour: the
        /// glyphs (all of box when the line is drawn each time).
        QRect glyphs;
    };
    /// A line laid out in the current font.
    struct Layout {
        QStaticText text;
        /// Advance width in pixels: the width of the filled cells.
        int width = 0;
        /// Its pixels, made once for each colour and x it is drawn with (a deque: the
        /// pixels made earlier stay where they are).
        std::deque<Pixels> pixels;
    };

    using Move = RowMove;

    PaintSnapshot snap;

    /// The picture of snap, when it differs from the one composed last (nullptr when it is
    /// the same), with the part of it that differs (in its own coordinates), and, when the
    /// new one is mostly the last one moved, that move.
    /// With risenonly the caller says that snap differs from the snapshot composed last in
    /// its phase alone: the lines are those of the last picture, risen by another part of
    /// a pixel, and are neither listed nor compared again.
    std::shared_ptr<const Picture> compose(QRegion &changed, Move &move, bool risenonly = false);
    /// Whether a picture was ever composed (and not forgotten since).
    bool composedany() const { return handed_.look != 0; }
    /// Forgets the picture composed last: the next compose gives the whole picture, all of
    /// it changed.
    void forget()
    {
        handed_.look = 0;
        last_.reset();
    }

    /// Makes f the font of the layouts; a change of face, size, style or character set
    /// drops every layout.
    void setfont(const TextFont &f, double scale = 1);
    /// The layout of bytes (decoded through the code page of the font's character set),
    /// made once and kept while a frame in a row uses it.
    Layout &layout(std::string_view bytes);
    /// Ends a frame: the layouts and pixels this frame did not use are dropped.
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
    /// One line's pixels at its place in a frame.
    struct Item {
        std::string bytes;
        QRgb color = 0;
        long long x = 0;
        long long y = 0;
        /// The part of the frame it covers, and the part of that its glyphs take.
        QRect rect;
        QRect glyphs;
        /// Valid during the compose that listed it.
        const Layout *layout = nullptr;
        const Pixels *pixels = nullptr;

        bool same(const Item &o) const
        {
            return x == o.x && y == o.y && color == o.color && bytes == o.bytes;
        }
    };
    /// What a picture shows: its items over the background of look.
    struct Drawn {
        std::vector<Item> items;
        std::size_t count = 0;
        /// The first lines items are the lines, from the bottom slot up, interval apart.
        std::size_t lines = 0;
        std::int32_t interval = 0;
        std::int32_t scrolly = 0;
        /// Names the background, font and brush the items were drawn with; 0: unknown.
        std::uint64_t look = 0;
        QSize size;
        /// The lines' rise beyond their rows (blended), 1/kPhaseSteps of a pixel.
        int phase = 0;
        /// PaintSnapshot::lift.
        std::int64_t lift = 0;
    };

    void clear();
    /// Lists the items of snap into next_.
    void listitems();
    /// The part of the picture in which two drawn pictures differ.
    static QRegion difference(const Drawn &a, const Drawn &b);
    /// Whether b is mostly a moved by whole rows in the columns of its lines; then move
    /// says how.
    bool moveof(const Drawn &a, const Drawn &b, Move &move) const;
    /// The move of the lines from a to b (not 0) that keeps the most of them, and how many
    /// it keeps.
    static std::pair<long long, std::size_t> bestshift(const Drawn &a, const Drawn &b);
    /// The columns the lines of a and b take, the whole height of the picture.
    static QRect linescolumn(const Drawn &a, const Drawn &b);
    /// What differs between b and a moved by move.dy in move.column.
    static QRegion movedchange(const Drawn &a, const Drawn &b, const Move &move);
    /// Where the picture a is not its background.
    QRegion reachof(const Drawn &a) const;
    /// Where a's lines, risen by a phase, may differ from the background: their ink (or
    /// cells) and the row above each; empty when a stands.
    QRegion risenreach(const Drawn &a) const;
    /// The same for a's lines whatever its phase.
    QRegion linesreach(const Drawn &a) const;
    const Pixels &pixels(Layout &l, QRgb color, long long x);
    /// The picture of next_.
    std::shared_ptr<const Picture> picture() const;

    // Fonts are measured as on the picture (same format, same resolution).
    QImage device_{1, 1, QImage::Format_RGB32};
    QFont qfont_;
    std::optional<QFontMetrics> metrics_;
    std::optional<TextFont> fontkey_;
    double fontscale_ = 1;
    int cellheight_ = 0;
    int ascent_ = 0;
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
    // Every pixel of cleared_ is the same: moving a part of the picture moves no background.
    bool clearedplain_ = false;
    QRgb brushkey_ = 0;

    // The look of the pictures: a new number whenever the background, the font or the
    // brush change.
    std::uint64_t look_ = 1;
    std::uint64_t frame_ = 0;
    Drawn next_;                          // the picture of snap
    Drawn handed_;                        // the picture composed last
    std::shared_ptr<const Picture> last_; // and its picture
};

} // namespace velmora
