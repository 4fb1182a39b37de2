// paintcache.cpp - composing a frame: background, lines, indicator; the layout and pixel
// caches; redrawing and sending only the part of a picture that changed.
#include "paintcache.h"

#include "codepage.h"
#include "colors.h"

#include <QPainter>

#include <algorithm>
#include <cstring>

namespace velmora
{

namespace
{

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

} // namespace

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

void PaintCache::setfont(const TextFont &f)
{
    if (fontkey_ && samefont(*fontkey_, f))
        return;
    fontkey_ = f;
    qfont_ = f.qfont();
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
    // around the cells takes that ink; the columns outside the back buffer are left out.
    const int margin = cellheight_ / 2 + 4;
    const long long width = snap.size.width();
    const long long left = std::max<long long>(-margin, -x);
    const long long right = std::min<long long>(l.width + margin, width - x);
    if (left >= right)
        return l.pixels.emplace_back(px);
    px.box = QRect(static_cast<int>(left), -margin, static_cast<int>(right - left),
                   cellheight_ + 2 * margin);
    if (static_cast<long long>(px.box.width()) * px.box.height() * 16 >
        static_cast<long long>(width) * snap.size.height())
        return l.pixels.emplace_back(px); // drawn each time (huge font sizes)
    QImage image(px.box.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setFont(qfont_);
        const QPoint at = -px.box.topLeft();
        // Opaque text: the character cells take the brush colour, so a line drawn later
        // covers the one below where they overlap.
        p.fillRect(QRect(at, QSize(l.width, cellheight_)), QColor::fromRgb(brushkey_));
        p.setPen(QColor::fromRgb(color));
        p.drawStaticText(at, l.text);
    }
    // Kept at the size of the cells and the ink found around them.
    QRect used = QRect(-px.box.topLeft(), QSize(l.width, cellheight_)) & image.rect();
    for (int y = 0; y < image.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x0 = 0; x0 < image.width(); ++x0)
            if (qAlpha(row[x0]) != 0)
                used |= QRect(x0, y, 1, 1);
    }
    if (used.isEmpty())
        return l.pixels.emplace_back(Pixels{color, x, QImage(), QRect(), QRect(), frame_});
    // From the image's coordinates to the line's.
    const QPoint origin = px.box.topLeft();
    const QRect cells = QRect(-origin, QSize(l.width, cellheight_)) & used;
    px.image = image.copy(used);
    px.box = used.translated(origin);
    px.cells = cells.translated(origin);
    // Without ink outside the cells every pixel is opaque: copied, not blended.
    if (cells == used)
        px.image = px.image.convertToFormat(QImage::Format_RGB32);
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
        item.layout = &l;
        item.pixels = &px;
    };

    // The lines, from the bottom slot up; y is the top of the line.
    const QRgb text = colorfromvalue(s.textcolor).rgb();
    const QRgb red = colorfromvalue(255).rgb();
    for (int j = 0; j <= s.numstrings; ++j) {
        const int k = s.numstrings - j;
        const long long y =
            static_cast<long long>(s.scrolly) - static_cast<long long>(j) * s.interval;
        const bool hit = s.foundflag == 1 && k == s.numstrings - 1;
        add(s.lines[static_cast<std::size_t>(k)], s.textleft, y, hit ? red : text);
    }
    // The indicator, hshift further left so that its right edge stays at the window's.
    if (!s.percenttext.empty()) {
        const Layout &l = layout(s.percenttext);
        add(s.percenttext, static_cast<long long>(s.size.width()) - l.width - s.hshift, 1,
            colorfromvalue(s.percentcolor).rgb());
    }
}

QRegion PaintCache::difference(const Drawn &a, const Drawn &b)
{
    if (a.look != b.look || a.size != b.size || a.look == 0)
        return QRegion(QRect(QPoint(0, 0), b.size));
    // The items are drawn in order, so a pixel that lies in no item that differs is
    // covered by the same items in both, or by none: it is the same.
    QRegion out;
    const std::size_t n = std::max(a.count, b.count);
    for (std::size_t i = 0; i < n; ++i) {
        const Item *x = i < a.count ? &a.items[i] : nullptr;
        const Item *y = i < b.count ? &b.items[i] : nullptr;
        if (x && y && x->same(*y))
            continue;
        if (x)
            out += x->rect;
        if (y)
            out += y->rect;
    }
    return out;
}

void PaintCache::redraw(const QRegion &region)
{
    uchar *const dst = backbuffer.bits();
    const qsizetype dstbpl = backbuffer.bytesPerLine();
    // Rows of a rectangle of src (RGB32) at from copied to the back buffer at r.
    auto copy = [&](const QImage &src, QPoint from, const QRect &r) {
        const std::size_t bytes = static_cast<std::size_t>(r.width()) * 4;
        for (int y = 0; y < r.height(); ++y)
            std::memcpy(dst + (r.top() + y) * dstbpl + r.left() * 4,
                        src.constScanLine(from.y() + y) + from.x() * 4, bytes);
    };
    // The background, except under the cells of the lines, which are opaque and drawn
    // over it anyway.
    QRegion uncovered = region;
    for (std::size_t i = 0; i < next_.count; ++i) {
        const Item &item = next_.items[i];
        if (item.pixels->image.isNull() || item.pixels->cells.isEmpty())
            continue;
        const QRect cells =
            onpicture(item.x, item.y, item.pixels->cells, next_.size) & item.rect;
        if (!cells.isEmpty())
            uncovered -= cells;
    }
    for (const QRect &r : uncovered)
        copy(cleared_, r.topLeft(), r);

    // The lines in order: an opaque one is copied row by row into each part of the region
    // it meets; the others are drawn, clipped to the region.
    std::optional<QPainter> p;
    const QRect bounds = region.boundingRect();
    for (std::size_t i = 0; i < next_.count; ++i) {
        const Item &item = next_.items[i];
        if (!item.rect.intersects(bounds) || !region.intersects(item.rect))
            continue;
        const QPoint at(static_cast<int>(item.x), static_cast<int>(item.y));
        const QImage &image = item.pixels->image;
        if (image.format() == QImage::Format_RGB32) {
            const QPoint origin = at + item.pixels->box.topLeft();
            for (const QRect &r : region) {
                const QRect part = r & item.rect;
                if (!part.isEmpty())
                    copy(image, part.topLeft() - origin, part);
            }
            continue;
        }
        if (!p) {
            p.emplace(&backbuffer);
            p->setClipRegion(region);
            p->setFont(qfont_);
        }
        if (!image.isNull()) {
            p->drawImage(at + item.pixels->box.topLeft(), image);
            continue;
        }
        // Too large to keep: the cells and the text drawn here, as the kept pixels are.
        p->fillRect(QRect(at, QSize(item.layout->width, cellheight_)),
                    QColor::fromRgb(brushkey_));
        p->setPen(QColor::fromRgb(item.color));
        p->drawStaticText(at, item.layout->text);
    }
}

QRegion PaintCache::compose()
{
    const PaintSnapshot &s = snap;
    if (s.size.isEmpty())
        return {};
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
        ++look_;
    }
    setfont(s.font);
    if (brush.rgb() != brushkey_) {
        // The cells of every line take the new colour.
        brushkey_ = brush.rgb();
        for (auto *layouts : {&current_, &previous_})
            for (auto &[bytes, l] : *layouts)
                l.pixels.clear();
        ++look_;
    }

    listitems();
    const QRegion changed = difference(handed_, next_);
    if (changed.isEmpty()) {
        endframe();
        return {};
    }
    // A back buffer still shared with the GUI thread's frame is not drawn over; a new one
    // is drawn whole.
    if (backbuffer.size() != s.size || backbuffer.format() != QImage::Format_RGB32 ||
        !backbuffer.isDetached()) {
        backbuffer = QImage(s.size, QImage::Format_RGB32);
        buffer_.look = 0;
    }
    redraw(difference(buffer_, next_));
    std::swap(buffer_, next_);
    endframe();
    return changed;
}

void PaintCache::handover(QImage &frame)
{
    std::swap(frame, backbuffer);
    std::swap(handed_, buffer_);
}

} // namespace velmora
