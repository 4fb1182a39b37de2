// paintcache.cpp - composing a frame: background, lines, indicator; the layout and pixel
// caches; redrawing and sending only the part of a picture that changed.
#include "paintcache.h"

#include "codepage.h"
#include "colors.h"
#include "readingview.h"

#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace velmora {

namespace {

bool samefont(const TextFont &a, const TextFont &b)
{
    return a.face == b.face && a.size == b.size && a.bold == b.bold && a.charset == b.charset;
}

/// Whether a box at (x, y) of w × h pixels shows anything in a picture of size.
bool visible(long long x, long long y, long long w, long long h, QSize size)
{
    return w > 0 && h > 0 && x < size.width() && y < size.height() && x + w > 0 && y + h > 0;
}

/// The part of a picture of size that a box at (x, y) covers, empty when it shows nothing.
QRect onpicture(long long x, long long y, const QRect &box, QSize size)
{
    const long long left = std::max(0LL, x + box.left());
    const long long top = std::max(0LL, y + box.top());
    const long long right = std::min<long long>(size.width(), x + box.left() + box.width());
    const long long bottom = std::min<long long>(size.height(), y + box.top() + box.height());
    if (left >= right || top >= bottom)
        return {};
    return QRect(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                 static_cast<int>(bottom - top));
}

/// The union of rects, sorted top to bottom first: a rectangle below the others then joins
/// the region without a search.
QRegion unite(std::vector<QRect> &rects)
{
    std::sort(rects.begin(), rects.end(),
              [](const QRect &l, const QRect &r) { return l.top() < r.top(); });
    QRegion out;
    for (const QRect &r : rects)
        out += r;
    return out;
}

/// The bounds of the pixels of an ARGB32 image that are not blank (blank(p) false), or an
/// empty rectangle when all are. Each row is searched from both ends for its first such
/// pixel.
template <class Blank> QRect inkbounds(const QImage &image, Blank &&blank)
{
    const int w = image.width();
    int left = w, right = -1, top = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        int a = 0;
        while (a < w && blank(row[a]))
            ++a;
        if (a == w)
            continue;
        int b = w - 1;
        while (blank(row[b]))
            --b;
        left = std::min(left, a);
        right = std::max(right, b);
        if (top < 0)
            top = y;
        bottom = y;
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

/// Whether every pixel of an RGB32 image is the same.
bool plain(const QImage &image)
{
    if (image.isNull())
        return false;
    const auto *first = reinterpret_cast<const QRgb *>(image.constScanLine(0));
    const int w = image.width();
    if (!std::all_of(first, first + w, [&](QRgb c) { return c == first[0]; }))
        return false;
    const auto bytes = static_cast<std::size_t>(w) * sizeof(QRgb);
    for (int y = 1; y < image.height(); ++y)
        if (std::memcmp(image.constScanLine(y), first, bytes) != 0)
            return false;
    return true;
}

} // namespace

namespace {

#if defined(__x86_64__) && defined(__GNUC__)
#define VELMORA_BLEND_AVX2 1
/// Thirty-two channels of two rows from k blended, dimmed by dim when there is one, and with
/// Reversed the eight pixels in reverse order: each channel pair of the two rows multiplied
/// by weights and added in one step.
template <bool Reversed>
__attribute__((target("avx2"))) inline __m256i
blendblock(const uchar *row, const uchar *below, std::size_t k, __m256i weights, const Dimmer *dim)
{
    const __m256i half = _mm256_set1_epi16(kPhaseSteps / 2);
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(row + k));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(below + k));
    __m256i v;
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, b)) == -1) {
        v = dim ? dim->pixels(a) : a;
    } else {
        __m256i lo = _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_maddubs_epi16(_mm256_unpacklo_epi8(a, b), weights), half), 4);
        __m256i hi = _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_maddubs_epi16(_mm256_unpackhi_epi8(a, b), weights), half), 4);
        if (dim) {
            lo = dim->lanes(lo);
            hi = dim->lanes(hi);
        }
        // Unpacked and packed within each 128-bit lane: the channels keep their order.
        v = _mm256_packus_epi16(lo, hi);
    }
    if constexpr (Reversed)
        v = _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0));
    return v;
}

/// The channels of blendrowof 32 at a time where the processor has AVX2 (blendblock), put
/// in out as blendrowof puts them. With Stream (out apart from the rows) the stores between
/// the first and the last 32 channels are aligned and go past the cache, and those two
/// blocks are written unaligned over them: every channel is done. Without, the channels up
/// to the last whole block. Gives the number of channels done.
template <bool Stream, bool Reversed>
__attribute__((target("avx2"))) std::size_t blendavx2(uchar *out, const uchar *row,
                                                      const uchar *below, std::size_t bytes,
                                                      int phase, const Dimmer *dim)
{
    if (bytes < 32)
        return 0;
    const auto up = static_cast<unsigned>(kPhaseSteps - phase);
    const auto down = static_cast<unsigned>(phase);
    // Byte pairs (row, below) times (up, down), summed into 16-bit lanes.
    const __m256i weights = _mm256_set1_epi16(static_cast<short>(up | (down << 8)));
    // Thirty-two channels from k go to out + block(k), reversed pixel by pixel when Reversed.
    auto block = [&](std::size_t k) {
        return reinterpret_cast<__m256i *>(out + (Reversed ? bytes - 32 - k : k));
    };
    std::size_t i = 0;
    if constexpr (Stream) {
        // The first block unaligned, then on from the first channel whose block is aligned
        // (a whole pixel on when Reversed: out and bytes are whole pixels).
        const auto skew = static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(block(0)) & 31);
        if (skew != 0) {
            _mm256_storeu_si256(block(0), blendblock<Reversed>(row, below, 0, weights, dim));
            i = Reversed ? skew : 32 - skew;
        }
    }
    for (; i + 32 <= bytes; i += 32) {
        if constexpr (Stream)
            _mm256_stream_si256(block(i), blendblock<Reversed>(row, below, i, weights, dim));
        else
            _mm256_storeu_si256(block(i), blendblock<Reversed>(row, below, i, weights, dim));
    }
    if constexpr (Stream) {
        if (i < bytes)
            _mm256_storeu_si256(block(bytes - 32),
                                blendblock<Reversed>(row, below, bytes - 32, weights, dim));
        return bytes;
    }
    return i;
}
#endif

/// blendrow, each channel dimmed by dim when there is one, and with Reversed the pixels put
/// in out in reverse order (out's first is the blend's last; both then start a pixel); with
/// Stream the stores go past the cache (a frame's rows are read by another process, not by
/// us), but for the few channels before the stores are 16-byte aligned.
template <bool Stream, bool Reversed = false>
void blendrowof(uchar *out, const uchar *row, const uchar *below, std::size_t bytes, int phase,
                const Dimmer *dim = nullptr)
{
    const auto up = static_cast<unsigned>(kPhaseSteps - phase);
    const auto down = static_cast<unsigned>(phase);
    std::size_t i = 0;
    // Where channel k of the blend goes in out.
    auto at = [&](std::size_t k) {
        return Reversed ? bytes - 4 - (k & ~std::size_t{3}) + (k & 3) : k;
    };
    auto one = [&](std::size_t k) {
        const unsigned v = (row[k] * up + below[k] * down + kPhaseSteps / 2) / kPhaseSteps;
        out[at(k)] = dim ? dim->byte(v, k) : static_cast<uchar>(v);
    };
#ifdef VELMORA_BLEND_AVX2
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2)
        i = blendavx2<Stream, Reversed>(out, row, below, bytes, phase, dim);
#endif
#ifdef __SSE2__
    // Sixteen channels from k go to out + block(k), reversed pixel by pixel when Reversed.
    auto block = [&](std::size_t k) { return Reversed ? bytes - 16 - k : k; };
    if constexpr (Stream)
        for (; i + 16 <= bytes && (reinterpret_cast<std::uintptr_t>(out + block(i)) & 15) != 0; ++i)
            one(i);
    auto store = [&](std::size_t k, __m128i v) {
        if constexpr (Reversed)
            v = _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 1, 2, 3));
        auto *to = reinterpret_cast<__m128i *>(out + block(k));
        if constexpr (Stream)
            _mm_stream_si128(to, v);
        else
            _mm_storeu_si128(to, v);
    };
    // Sixteen channels at a time in 16-bit lanes: 255 × 16 fits.
    const __m128i wu = _mm_set1_epi16(static_cast<short>(up));
    const __m128i wd = _mm_set1_epi16(static_cast<short>(down));
    const __m128i half = _mm_set1_epi16(kPhaseSteps / 2);
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= bytes; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(below + i));
        // Where the rows are the same (the background, the inside of strokes) so is the blend.
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(a, b)) == 0xffff) {
            store(i, dim ? dim->pixels(a) : a);
            continue;
        }
        auto mix = [&](__m128i x, __m128i z) {
            const __m128i sum =
                _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(x, wu), _mm_mullo_epi16(z, wd)), half);
            return _mm_srli_epi16(sum, 4);
        };
        static_assert(kPhaseSteps == 16, "the shift above divides by kPhaseSteps");
        __m128i lo = mix(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
        __m128i hi = mix(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
        if (dim) {
            lo = dim->lanes(lo);
            hi = dim->lanes(hi);
        }
        store(i, _mm_packus_epi16(lo, hi));
    }
#endif
    for (; i < bytes; ++i)
        one(i);
}

} // namespace

void blendrow(uchar *out, const uchar *row, const uchar *below, std::size_t bytes, int phase)
{
    blendrowof<false>(out, row, below, bytes, phase);
}

void blendwindowrow(uchar *out, const uchar *row, const uchar *below, std::size_t bytes, int phase,
                    bool reversed, const Dimmer *dim)
{
    if (reversed)
        blendrowof<true, true>(out, row, below, bytes, phase, dim);
    else
        blendrowof<true>(out, row, below, bytes, phase, dim);
}

void blendrows(uchar *rows, qsizetype bpl, int width, int height, int phase)
{
    if (phase <= 0 || phase >= kPhaseSteps || width <= 0)
        return;
    const std::size_t bytes = static_cast<std::size_t>(width) * 4;
    for (int y = 0; y + 1 < height; ++y) {
        uchar *row = rows + static_cast<qsizetype>(y) * bpl;
        blendrow(row, row, row + bpl, bytes, phase);
    }
}

QImage PaintCache::clearedbackground(const QImage &bg, std::int32_t left, std::int32_t top,
                                     std::int32_t right, std::int32_t bottom, QSize size,
                                     const QColor &fill)
{
    QImage out(size, QImage::Format_RGB32);
    const bool inside = !bg.isNull() && left >= 0 && top >= 0 && left < right && top < bottom &&
                        right <= bg.width() && bottom <= bg.height();
    if (!inside) {
        // A rectangle from a larger monitor, or an empty one: the bitmap holds only the
        // background colour, so the copy would give the background colour everywhere.
        out.fill(fill);
        return out;
    }
    if (left == 0 && top == 0 && QSize(right, bottom) == size && bg.size() == size &&
        bg.format() == QImage::Format_RGB32)
        return bg; // the plain copy of the whole bitmap: share its pixels
    QPainter p(&out);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(QRect(QPoint(0, 0), size), bg, QRect(left, top, right - left, bottom - top));
    return out;
}

void PaintCache::clear()
{
    current_.clear();
    previous_.clear();
}

void PaintCache::setfont(const TextFont &f, double scale)
{
    if (fontkey_ && samefont(*fontkey_, f) && fontscale_ == scale)
        return;
    fontkey_ = f;
    fontscale_ = scale;
    qfont_ = f.qfont();
    // In device pixels: the points scaled, the glyphs made at the device's resolution.
    if (scale != 1)
        qfont_.setPointSizeF(qfont_.pointSizeF() * scale);
    metrics_.emplace(qfont_, &device_);
    cellheight_ = metrics_->height();
    ascent_ = metrics_->ascent();
    clear();
    ++look_;
}

PaintCache::Layout &PaintCache::layout(std::string_view bytes)
{
    if (const auto it = current_.find(bytes); it != current_.end())
        return it->second;
    if (const auto it = previous_.find(bytes); it != previous_.end())
        return current_.insert(previous_.extract(it)).position->second;
    Layout l;
    const QString text = decodebytes(bytes, fontkey_ ? fontkey_->charset : 0);
    l.text.setTextFormat(Qt::PlainText);
    l.text.setText(text);
    l.text.prepare(QTransform(), qfont_);
    l.width = metrics_ ? metrics_->horizontalAdvance(text) : 0;
    return current_.emplace(std::string(bytes), std::move(l)).first->second;
}

void PaintCache::endframe()
{
    // A line keeps only the pixels of its latest colour and place.
    for (auto &[bytes, l] : current_)
        std::erase_if(l.pixels, [this](const Pixels &px) { return px.used != frame_; });
    previous_.swap(current_);
    current_.clear();
    ++frame_;
}

const PaintCache::Pixels &PaintCache::pixels(Layout &l, QRgb color, long long x)
{
    for (Pixels &px : l.pixels)
        if (px.color == color && px.x == x) {
            px.used = frame_;
            return px;
        }
    Pixels px;
    px.color = color;
    px.x = x;
    px.used = frame_;
    // Glyphs may reach out of their cells (italic slants, accents, descenders): a margin
    // around the cells takes that ink; the columns outside the picture are left out.
    // Ink that reaches the edge of a narrow margin is drawn again with a wide one.
    const long long width = snap.size.width();
    QImage image;
    QRect used;
    for (const int margin : {cellheight_ / 4 + 2, cellheight_ + 4}) {
        const long long left = std::max<long long>(-margin, -x);
        const long long right = std::min<long long>(l.width + margin, width - x);
        if (left >= right)
            return l.pixels.emplace_back(px);
        px.box = QRect(static_cast<int>(left), -margin, static_cast<int>(right - left),
                       cellheight_ + 2 * margin);
        if (static_cast<long long>(px.box.width()) * px.box.height() * 16 >
            static_cast<long long>(width) * snap.size.height()) {
            px.glyphs = px.box;
            return l.pixels.emplace_back(px); // drawn each time (huge font sizes)
        }
        image = QImage(px.box.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            p.setFont(qfont_);
            const QPoint at = -px.box.topLeft();
            // Opaque text: the character cells take the brush colour, so a line drawn
            // later covers the one below where they overlap.
            p.fillRect(QRect(at, QSize(l.width, cellheight_)), QColor::fromRgb(brushkey_));
            p.setPen(QColor::fromRgb(color));
            p.drawStaticText(at, l.text);
        }
        // Kept at the size of the cells and the ink found around them (in the rows of the
        // cells the search stops at the cells at the latest).
        used = inkbounds(image, [](QRgb p) { return qAlpha(p) == 0; });
        const bool reachesedge =
            !used.isEmpty() && ((used.left() == 0 && left == -margin) || used.top() == 0 ||
                                (used.right() == image.width() - 1 && right == l.width + margin) ||
                                used.bottom() == image.height() - 1);
        if (!reachesedge)
            break;
    }
    if (used.isEmpty())
        return l.pixels.emplace_back(Pixels{color, x, QImage(), QRect(), QRect(), frame_, QRect()});
    // From the image's coordinates to the line's.
    const QPoint origin = px.box.topLeft();
    const QRect cells = QRect(-origin, QSize(l.width, cellheight_)) & used;
    px.image = image.copy(used);
    px.box = used.translated(origin);
    px.cells = cells.translated(origin);
    // The glyphs: what is neither the brush nor nothing.
    const QRgb brush = brushkey_;
    const QRect glyphs =
        inkbounds(px.image, [brush](QRgb p) { return qAlpha(p) == 0 || p == brush; });
    if (!glyphs.isEmpty())
        px.glyphs = glyphs.translated(px.box.topLeft());
    // Without ink outside the cells every pixel is opaque: copied, not blended.
    if (cells == used)
        px.image.convertTo(QImage::Format_RGB32);
    return l.pixels.emplace_back(std::move(px));
}

void PaintCache::listitems()
{
    const PaintSnapshot &s = snap;
    next_.count = 0;
    next_.size = s.size;
    next_.look = look_;
    const int margin = cellheight_ / 2 + 4;
    auto add = [&](const std::string &bytes, long long x, long long y, QRgb color) {
        // Rows first, before a layout is made; a line that starts left of the buffer (a
        // negative textleft, the indicator under a large hshift) is drawn clipped.
        if (bytes.empty() || !visible(0, y - margin, 1, cellheight_ + 2 * margin, s.size))
            return;
        Layout &l = layout(bytes);
        const Pixels &px = pixels(l, color, x);
        const QRect rect = onpicture(x, y, px.box, s.size);
        if (rect.isEmpty())
            return;
        if (next_.items.size() == next_.count)
            next_.items.emplace_back();
        Item &item = next_.items[next_.count++];
        item.bytes.assign(bytes);
        item.color = color;
        item.x = x;
        item.y = y;
        item.rect = rect;
        item.glyphs = onpicture(x, y, px.glyphs, s.size) & rect;
        item.layout = &l;
        item.pixels = &px;
    };

    next_.interval = s.interval;
    next_.scrolly = s.scrolly;
    next_.lift = s.lift;
    // Only over a plain background do the lines rise by a part of a pixel: the blend
    // would move a background of its own with them.
    next_.phase = clearedplain_ && s.phase > 0 && s.phase < kPhaseSteps ? s.phase : 0;
    // The lines, from the bottom slot up; y is the top of the line.
    const QRgb text = colorfromvalue(s.textcolor).rgb();
    const QRgb red = colorfromvalue(255).rgb();
    for (int j = 0; j <= s.numstrings; ++j) {
        const int k = s.numstrings - j;
        const long long y = static_cast<long long>(s.scrolly) -
                            static_cast<long long>(j) * s.interval +
                            s.nudge[static_cast<std::size_t>(j)];
        const bool hit = s.foundflag == 1 && k == s.numstrings - 1;
        add(s.lines[static_cast<std::size_t>(k)], s.textleft, y, hit ? red : text);
    }
    next_.lines = next_.count;
    // The indicator, hshift further left so that its right edge stays at the window's.
    long long right = static_cast<long long>(s.size.width()) - s.hshift;
    if (!s.percenttext.empty()) {
        const Layout &l = layout(s.percenttext);
        right -= l.width;
        add(s.percenttext, right, 1, colorfromvalue(s.percentcolor).rgb());
    }
    // The note after a change of speed stands left of the indicator, a blank's width apart
    // (its own blanks), and stays there while the lines move like the indicator does.
    if (!s.note.empty()) {
        const Layout &l = layout(s.note);
        add(s.note, right - l.width, 1, colorfromvalue(s.percentcolor).rgb());
    }
}

QRegion PaintCache::difference(const Drawn &a, const Drawn &b)
{
    if (a.look != b.look || a.size != b.size || a.look == 0)
        return QRegion(QRect(QPoint(0, 0), b.size));
    // The items are drawn in order, so a pixel that lies in no item that differs is
    // covered by the same items in both, or by none: it is the same.
    thread_local std::vector<QRect> rects;
    rects.clear();
    const std::size_t n = std::max(a.count, b.count);
    for (std::size_t i = 0; i < n; ++i) {
        const Item *x = i < a.count ? &a.items[i] : nullptr;
        const Item *y = i < b.count ? &b.items[i] : nullptr;
        if (x && y && x->same(*y))
            continue;
        // A line that moved up or down covers one rectangle in both pictures together.
        if (x && y && x->rect.left() == y->rect.left() && x->rect.right() == y->rect.right() &&
            x->rect.top() <= y->rect.bottom() + 1 && y->rect.top() <= x->rect.bottom() + 1) {
            rects.push_back(x->rect | y->rect);
            continue;
        }
        if (x)
            rects.push_back(x->rect);
        if (y)
            rects.push_back(y->rect);
    }
    return unite(rects);
}

namespace {

/// Pairs the lines of two drawn pictures a and b (their first lines items, from the bottom
/// up: their tops fall strictly) with the old ones moved by dy: calls pair(i, j) for each
/// line in both, old(i) and fresh(j) for the others; gives the number of pairs.
template <class Drawn, class Pair, class Old, class Fresh>
std::size_t matchlines(const Drawn &a, const Drawn &b, long long dy, Pair &&pair, Old &&old,
                       Fresh &&fresh)
{
    std::size_t i = 0, j = 0, pairs = 0;
    while (i < a.lines && j < b.lines) {
        const auto &x = a.items[i];
        const auto &y = b.items[j];
        if (x.y + dy == y.y) {
            if (x.x == y.x && x.color == y.color && x.bytes == y.bytes) {
                pair(i, j);
                ++pairs;
            } else {
                old(i);
                fresh(j);
            }
            ++i;
            ++j;
        } else if (x.y + dy > y.y) {
            old(i++);
        } else {
            fresh(j++);
        }
    }
    for (; i < a.lines; ++i)
        old(i);
    for (; j < b.lines; ++j)
        fresh(j);
    return pairs;
}

constexpr auto kNone = [](auto...) {};

} // namespace

std::pair<long long, std::size_t> PaintCache::bestshift(const Drawn &a, const Drawn &b)
{
    // The lines move by less than an interval between two frames, though the line window
    // may have turned by a slot or more: the candidates are the rest of the change of
    // scrolly and that rest an interval either way.
    const long long iv = a.interval;
    const long long rest = ((static_cast<long long>(b.scrolly) - a.scrolly) % iv + iv) % iv;
    long long best = 0;
    std::size_t bestpairs = 0;
    // And, between two frames of a text that moves, the rows it rose by (the lines' places
    // rounded one by one at a fractional scale are then a whole move apart).
    const long long lifted = a.lift != 0 && b.lift != 0 ? a.lift - b.lift : 0;
    for (const long long dy : {rest, rest - iv, rest - 2 * iv, rest + iv, lifted}) {
        if (dy == 0 || dy <= -b.size.height() || dy >= b.size.height())
            continue;
        const std::size_t pairs = matchlines(a, b, dy, kNone, kNone, kNone);
        if (pairs > bestpairs) {
            best = dy;
            bestpairs = pairs;
        }
    }
    return {best, bestpairs};
}

QRect PaintCache::linescolumn(const Drawn &a, const Drawn &b)
{
    int left = b.size.width();
    int right = -1;
    for (const Drawn *d : {&a, &b})
        for (std::size_t i = 0; i < d->lines; ++i) {
            left = std::min(left, d->items[i].rect.left());
            right = std::max(right, d->items[i].rect.right());
        }
    return QRect(QPoint(left, 0), QPoint(right, b.size.height() - 1));
}

QRegion PaintCache::movedchange(const Drawn &a, const Drawn &b, const Move &move)
{
    // A pixel of the moved column that lies in no line outside the pairs is covered by the
    // same lines in the same order in both, or by none: it is the same. The items after
    // the lines (the indicator) stay where they are: inside the column the move took them
    // along, outside it they differ only if they changed.
    thread_local std::vector<QRect> rects;
    rects.clear();
    const QRect &column = move.column;
    matchlines(
        a, b, move.dy, kNone,
        [&](std::size_t i) { rects.push_back(a.items[i].rect.translated(0, move.dy) & column); },
        [&](std::size_t j) { rects.push_back(b.items[j].rect); });
    const std::size_t n = std::max(a.count - a.lines, b.count - b.lines);
    for (std::size_t k = 0; k < n; ++k) {
        const Item *x = a.lines + k < a.count ? &a.items[a.lines + k] : nullptr;
        const Item *y = b.lines + k < b.count ? &b.items[b.lines + k] : nullptr;
        if (x)
            rects.push_back(x->rect.translated(0, move.dy) & column);
        if (y)
            rects.push_back(y->rect & column);
        if (x && y && x->same(*y))
            continue;
        if (x)
            rects.push_back(x->rect);
        if (y)
            rects.push_back(y->rect);
    }
    std::erase_if(rects, [](const QRect &r) { return r.isEmpty(); });
    return unite(rects);
}

QRegion PaintCache::reachof(const Drawn &a) const
{
    // With cells of the background's colour the picture differs from its background only
    // in the glyphs of its items.
    if (cleared_.pixel(0, 0) != brushkey_)
        return QRegion(QRect(QPoint(0, 0), a.size));
    thread_local std::vector<QRect> rects;
    rects.clear();
    for (std::size_t i = 0; i < a.count; ++i)
        if (!a.items[i].glyphs.isEmpty())
            rects.push_back(a.items[i].glyphs);
    return unite(rects);
}

QRegion PaintCache::risenreach(const Drawn &a) const
{
    return a.phase == 0 ? QRegion() : linesreach(a);
}

QRegion PaintCache::linesreach(const Drawn &a) const
{
    // With cells of the background's colour only the glyphs show; a blended row takes the
    // row below it too.
    const bool glyphsonly = cleared_.pixel(0, 0) == brushkey_;
    const QRect picture(QPoint(0, 0), a.size);
    thread_local std::vector<QRect> rects;
    rects.clear();
    for (std::size_t i = 0; i < a.lines; ++i) {
        const QRect &r = glyphsonly ? a.items[i].glyphs : a.items[i].rect;
        if (!r.isEmpty())
            rects.push_back(r.adjusted(0, -1, 0, 0) & picture);
    }
    return unite(rects);
}

bool PaintCache::moveof(const Drawn &a, const Drawn &b, Move &move) const
{
    // Only a plain background moves with the lines unseen, and only lines a whole number
    // of rows apart keep their order by height; lines risen by a part of a pixel are
    // drawn again.
    if (a.phase != 0 || b.phase != 0 || !clearedplain_ || a.look != b.look || a.size != b.size ||
        a.look == 0 || a.interval != b.interval || a.interval <= 0 || a.lines == 0 || b.lines == 0)
        return false;
    const auto [dy, pairs] = bestshift(a, b);
    // A jump or a new text: most lines are new, and the plain difference is smaller.
    if (pairs * 2 <= b.lines)
        return false;
    move.dy = static_cast<int>(dy);
    move.column = linescolumn(a, b);
    move.changed = movedchange(a, b, move);
    move.reach = reachof(a);
    return true;
}

namespace {

/// A line too large to keep, drawn whole from its text into an image of the part rect of
/// the picture, as kept pixels are made: its cells in the brush colour, its glyphs,
/// transparent around them. Null when there is no memory for it.
QImage drawntext(const Picture::Text &t, const QRect &rect)
{
    QImage image(rect.size(), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    image.fill(Qt::transparent);
    QPainter p(&image);
    const QPoint at = t.at - rect.topLeft();
    p.fillRect(QRect(at, t.cellsize), t.brush);
    p.setFont(t.font);
    p.setPen(t.pen);
    p.drawStaticText(at, t.text);
    return image;
}

} // namespace

QImage Picture::wholeline(std::size_t i) const
{
    std::lock_guard lock(wholelock_);
    if (whole_.empty())
        whole_.resize(parts.size());
    if (!whole_[i].isNull())
        return whole_[i];
    QImage image = drawntext(*parts[i].text, parts[i].rect);
    const long long pixels = static_cast<long long>(image.width()) * image.height();
    if (!image.isNull() &&
        wholepixels_ + pixels <= 2LL * size.width() * static_cast<long long>(size.height())) {
        whole_[i] = image;
        wholepixels_ += pixels;
    }
    return image;
}

void Picture::draw(QPainter &p, const QRegion &region, QPoint offset) const
{
    if (phase != 0 && lines > 0) {
        drawrisen(p, region, offset);
        return;
    }
    drawparts(p, region, offset, 0, parts.size(), true);
}

namespace {

/// The image p paints into, and where its (0, 0) lies in it, when p draws straight into an
/// RGB32 or premultiplied ARGB32 image one pixel to one, unclipped and opaque; null
/// otherwise.
QImage *rasterof(QPainter &p, QPoint &origin)
{
    QPaintEngine *engine = p.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster || p.hasClipping() || p.opacity() != 1.0)
        return nullptr;
    QPaintDevice *device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return nullptr;
    auto *image = static_cast<QImage *>(device);
    if (image->format() != QImage::Format_RGB32 &&
        image->format() != QImage::Format_ARGB32_Premultiplied)
        return nullptr;
    const QTransform t = p.deviceTransform();
    if (t.type() > QTransform::TxTranslate || t.dx() != std::round(t.dx()) ||
        t.dy() != std::round(t.dy()))
        return nullptr;
    origin = QPoint(static_cast<int>(t.dx()), static_cast<int>(t.dy()));
    return image;
}

} // namespace

void Picture::drawrisen(QPainter &p, const QRegion &region, QPoint offset) const
{
    // Each rectangle of the region with one row more below, the lines at whole pixels over
    // the background, blended with the row below; the row below the picture is its plain
    // background. Then the standing parts over it. Straight into the painter's image when it
    // has one and the lines are opaque pixels: one pass, rows made one at a time.
    thread_local std::vector<QRgb> scratch;
    const QRect picture(QPoint(0, 0), size);
    const QRgb fill = background.isNull() ? 0 : background.pixel(0, 0);
    QPoint origin;
    QImage *raster = rasterof(p, origin);
    for (const QRect &r : region.intersected(picture)) {
        if (raster && blendinto(*raster, r, r.topLeft() + offset + origin, RowView()))
            continue;
        const int w = r.width();
        const int h = r.height() + 1;
        const std::size_t pixels = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
        if (scratch.size() < pixels)
            scratch.resize(pixels);
        QImage rows(reinterpret_cast<uchar *>(scratch.data()), w, h, w * 4, QImage::Format_RGB32);
        // A picture with a phase has a plain background (PaintCache::compose).
        std::fill_n(scratch.data(), pixels, fill);
        {
            QPainter q(&rows);
            drawparts(q, QRegion(QRect(r.left(), r.top(), w, h) & picture), -r.topLeft(), 0, lines,
                      false);
        }
        blendrows(rows.bits(), rows.bytesPerLine(), w, h, phase);
        p.save();
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(r.topLeft() + offset, rows, QRect(0, 0, w, h - 1));
        p.restore();
    }
    drawparts(p, region, offset, lines, parts.size(), false);
}

bool Picture::drawviewed(QPainter &p, const QRect &r, QPoint to, const RowView &view) const
{
    if ((phase == 0 && !plainbackground) || lines == 0 || r.isEmpty() ||
        !QRect(QPoint(0, 0), size).contains(r))
        return false;
    for (std::size_t i = lines; i < parts.size(); ++i)
        if (parts[i].rect.intersects(r))
            return false;
    QPoint origin;
    QImage *raster = rasterof(p, origin);
    return raster && blendinto(*raster, r, to + origin, view);
}

QRegion Picture::standing() const
{
    QRegion out;
    for (std::size_t i = lines; i < parts.size(); ++i)
        out += parts[i].rect;
    return out;
}

bool Picture::blendinto(QImage &out, const QRect &r, QPoint to, const RowView &view) const
{
    const QRect picture(QPoint(0, 0), size);
    const QRect source = QRect(r.left(), r.top(), r.width(), r.height() + 1) & picture;
    if (!out.rect().contains(QRect(to, r.size())))
        return false;
    // The lines it takes, in the order they are drawn: only opaque kept pixels are copied
    // as they are. Each as the part of r's columns and rows (one more below) it covers.
    struct Span {
        const Part *part;
        QRect piece;
    };
    thread_local std::vector<Span> taken;
    taken.clear();
    for (std::size_t i = 0; i < lines; ++i) {
        const Part &part = parts[i];
        if (!part.rect.intersects(source))
            continue;
        if (part.image.format() != QImage::Format_RGB32)
            return false;
        const QRect piece = part.rect & QRect(part.origin, part.image.size()) & source;
        if (!piece.isEmpty())
            taken.push_back({&part, piece});
    }
    // A picture with a phase has a plain background (PaintCache::compose).
    const QRgb fill = background.isNull() ? 0 : background.pixel(0, 0);
    const int w = r.width();
    const int left = r.left();
    thread_local std::vector<QRgb> rows;
    rows.resize(2 * static_cast<std::size_t>(w));
    QRgb *row = rows.data();
    QRgb *below = row + w;
    std::optional<Dimmer> dimmer;
    if (view.dim > 0)
        dimmer.emplace(view.background, view.dim);
    // Row y of the picture within the columns of r, as drawparts draws it over the
    // background, made in into; or the line's own row when the last line that meets row y
    // covers all of it. Below the picture, the background.
    auto make = [&](QRgb *into, int y) -> const QRgb * {
        const Span *last = nullptr;
        for (const Span &t : taken)
            if (y >= t.piece.top() && y <= t.piece.bottom())
                last = &t;
        auto rowof = [&](const Span &t) {
            return reinterpret_cast<const QRgb *>(
                       t.part->image.constScanLine(y - t.part->origin.y())) +
                   (t.piece.left() - t.part->origin.x());
        };
        if (last && last->piece.left() == left && last->piece.width() == w)
            return rowof(*last);
        std::fill_n(into, w, fill);
        for (const Span &t : taken)
            if (y >= t.piece.top() && y <= t.piece.bottom())
                std::memcpy(into + (t.piece.left() - left), rowof(t),
                            static_cast<std::size_t>(t.piece.width()) * sizeof(QRgb));
        return into;
    };
    // Written through the painter's own buffer (no detach: the engine draws into it too).
    uchar *bits = const_cast<uchar *>(out.constBits());
    const qsizetype bpl = out.bytesPerLine();
    const std::size_t bytes = static_cast<std::size_t>(w) * sizeof(QRgb);
    // The rows are made in the two buffers by turns: the one the upper row does not use.
    QRgb *const buffers[2] = {row, below};
    const QRgb *upper = make(buffers[0], r.top());
    int used = upper == buffers[0] ? 0 : -1;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const int k = used == 0 ? 1 : 0;
        const QRgb *lower = make(buffers[k], y + 1);
        const int at = view.upsidedown ? to.y() + (r.bottom() - y) : to.y() + (y - r.top());
        const bool band = y >= view.bandtop && y < view.bandbottom;
        const Dimmer *dim = band || !dimmer ? nullptr : &*dimmer;
        auto *into = bits + static_cast<qsizetype>(at) * bpl + static_cast<qsizetype>(to.x()) * 4;
        const auto *a = reinterpret_cast<const uchar *>(upper);
        // At phase 0 the row is itself: taken as it is, a block at once.
        const auto *b = phase == 0 ? a : reinterpret_cast<const uchar *>(lower);
        blendwindowrow(into, a, b, bytes, phase, view.reversed, dim);
        used = lower == buffers[k] ? k : -1;
        upper = lower;
    }
#ifdef __SSE2__
    _mm_sfence(); // the streamed stores are seen before the frame is handed on
#endif
    return true;
}

void Picture::drawparts(QPainter &p, const QRegion &region, QPoint offset, std::size_t first,
                        std::size_t last, bool withbackground) const
{
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_Source);
    // The background, except under the cells of the lines, which are opaque and drawn
    // over it anyway.
    if (withbackground)
        for (const QRect &r : region.subtracted(cells))
            p.drawImage(r.topLeft() + offset, background, r);

    // The lines in order, each copied (opaque) or blended into each part of the region it
    // meets. A line too large to keep is drawn whole first: large glyphs drawn clipped to
    // pieces come out a little different piece by piece, and every piece must be the
    // piece of the whole picture.
    const QRect bounds = region.boundingRect();
    for (std::size_t i = first; i < last; ++i) {
        const Part &part = parts[i];
        if (!part.rect.intersects(bounds) || !region.intersects(part.rect))
            continue;
        QImage drawn;
        const QImage *pixels = &part.image;
        QPoint origin = part.origin;
        if (part.image.isNull() && part.text) {
            drawn = wholeline(i);
            pixels = &drawn;
            origin = part.rect.topLeft();
        }
        if (pixels->isNull()) {
            if (const Text *t = part.text.get()) {
                // No memory for the whole line: drawn clipped, as well as it goes.
                p.save();
                p.setClipRegion(region.translated(offset));
                p.setCompositionMode(QPainter::CompositionMode_SourceOver);
                p.fillRect(QRect(t->at + offset, t->cellsize), t->brush);
                p.setFont(t->font);
                p.setPen(t->pen);
                p.drawStaticText(t->at + offset, t->text);
                p.restore();
            }
            continue;
        }
        p.setCompositionMode(pixels->format() == QImage::Format_RGB32
                                 ? QPainter::CompositionMode_Source
                                 : QPainter::CompositionMode_SourceOver);
        for (const QRect &r : region) {
            const QRect piece = r & part.rect;
            if (!piece.isEmpty())
                p.drawImage(piece.topLeft() + offset, *pixels, piece.translated(-origin));
        }
    }
    p.restore();
}

QImage Picture::image() const
{
    QImage out(size, QImage::Format_RGB32);
    if (out.isNull())
        return out;
    QPainter p(&out);
    draw(p, QRegion(out.rect()), QPoint(0, 0));
    return out;
}

std::shared_ptr<const Picture> PaintCache::picture() const
{
    auto pic = std::make_shared<Picture>();
    pic->size = next_.size;
    pic->background = cleared_;
    pic->lines = next_.lines;
    pic->phase = next_.phase;
    pic->plainbackground = clearedplain_;
    pic->scale = std::max(snap.scale, 1.0);
    pic->parts.reserve(next_.count);
    for (std::size_t i = 0; i < next_.count; ++i) {
        const Item &item = next_.items[i];
        Picture::Part part;
        part.rect = item.rect;
        const QPoint at(static_cast<int>(item.x), static_cast<int>(item.y));
        if (!item.pixels->image.isNull()) {
            part.image = item.pixels->image;
            part.origin = at + item.pixels->box.topLeft();
            part.cells = onpicture(item.x, item.y, item.pixels->cells, next_.size) & item.rect;
        } else {
            // A layout of its own: the cache's is never drawn on two threads.
            auto text = std::make_shared<Picture::Text>();
            text->text.setTextFormat(Qt::PlainText);
            text->text.setText(item.layout->text.text());
            text->font = fontkey_ ? fontkey_->qfont() : QFont();
            if (fontscale_ != 1)
                text->font.setPointSizeF(text->font.pointSizeF() * fontscale_);
            text->text.prepare(QTransform(), text->font);
            text->at = at;
            text->cellsize = QSize(item.layout->width, cellheight_);
            text->pen = QColor::fromRgb(item.color);
            text->brush = QColor::fromRgb(brushkey_);
            part.text = std::move(text);
        }
        pic->parts.push_back(std::move(part));
    }
    thread_local std::vector<QRect> rects;
    rects.clear();
    for (const Picture::Part &part : pic->parts)
        if (!part.cells.isEmpty())
            rects.push_back(part.cells);
    pic->cells = unite(rects);
    return pic;
}

std::shared_ptr<const Picture> PaintCache::compose(QRegion &changed, Move &move, bool risenonly)
{
    changed = QRegion();
    move = Move();
    const PaintSnapshot &s = snap;
    if (s.size.isEmpty())
        return nullptr;
    if (risenonly && last_ && handed_.look != 0 && handed_.look == look_ &&
        handed_.size == s.size) {
        // The items of the last picture: only where its lines show can a new phase change
        // a pixel (as below, where both pictures have the same items).
        const int phase = clearedplain_ && s.phase > 0 && s.phase < kPhaseSteps ? s.phase : 0;
        if (phase == handed_.phase)
            return nullptr;
        changed = linesreach(handed_);
        handed_.phase = phase;
        auto pic = std::make_shared<Picture>();
        pic->size = last_->size;
        pic->background = last_->background;
        pic->parts = last_->parts;
        pic->lines = last_->lines;
        pic->scale = last_->scale;
        pic->cells = last_->cells;
        pic->plainbackground = last_->plainbackground;
        pic->phase = phase;
        last_ = pic;
        return pic;
    }
    const QColor brush = colorfromvalue(s.brush);

    // The background, made again only when the bitmap, the rectangle or the colour change.
    const std::array<std::int32_t, 4> src{s.srcleft, s.srctop, s.srcright, s.srcbottom};
    if (cleared_.isNull() || s.bgkey != clearedkey_ || src != clearedsrc_ ||
        s.size != clearedsize_ || brush.rgb() != clearedfill_) {
        cleared_ = clearedbackground(s.bgbitmap, s.srcleft, s.srctop, s.srcright, s.srcbottom,
                                     s.size, brush);
        clearedkey_ = s.bgkey;
        clearedsrc_ = src;
        clearedsize_ = s.size;
        clearedfill_ = brush.rgb();
        clearedplain_ = plain(cleared_);
        ++look_;
    }
    setfont(s.font, std::max(s.scale, 1.0));
    if (brush.rgb() != brushkey_) {
        // The cells of every line take the new colour.
        brushkey_ = brush.rgb();
        for (auto *layouts : {&current_, &previous_})
            for (auto &[bytes, l] : *layouts)
                l.pixels.clear();
        ++look_;
    }

    listitems();
    changed = difference(handed_, next_);
    if (handed_.phase != 0 || next_.phase != 0) {
        // A blended row shows the row below it: what differs reaches a row higher; and a
        // new phase changes every row the lines show in.
        changed += changed.translated(0, -1) & QRect(QPoint(0, 0), next_.size);
        if (handed_.phase != next_.phase)
            changed += risenreach(handed_) + risenreach(next_);
    }
    std::shared_ptr<const Picture> pic;
    if (!changed.isEmpty()) {
        if (!moveof(handed_, next_, move))
            move = Move();
        pic = picture();
        std::swap(handed_, next_);
        last_ = pic;
    }
    endframe();
    return pic;
}

} // namespace velmora
