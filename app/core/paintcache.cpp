// paintcache.cpp - composing a frame: background, lines, indicator; the layout cache.
#include "paintcache.h"

#include "codepage.h"
#include "colors.h"

#include <QPainter>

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
    clear();
}

const PaintCache::Layout &PaintCache::layout(std::string_view bytes)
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
    previous_.swap(current_);
    current_.clear();
}

void PaintCache::compose()
{
    const PaintSnapshot &s = snap;
    if (s.size.isEmpty())
        return;
    // A back buffer still shared with the GUI thread's frame is not drawn over.
    if (backbuffer.size() != s.size || backbuffer.format() != QImage::Format_RGB32 ||
        !backbuffer.isDetached())
        backbuffer = QImage(s.size, QImage::Format_RGB32);
    const QColor brush = colorfromvalue(s.brush);

    // 1. The background, made again only when the bitmap, the rectangle or the colour change.
    const std::array<std::int32_t, 4> src{s.srcleft, s.srctop, s.srcright, s.srcbottom};
    if (cleared_.isNull() || s.bgbitmap.cacheKey() != clearedkey_ || src != clearedsrc_ ||
        s.size != clearedsize_ || brush.rgb() != clearedfill_) {
        cleared_ = clearedbackground(s.bgbitmap, s.srcleft, s.srctop, s.srcright, s.srcbottom,
                                     s.size, brush);
        clearedkey_ = s.bgbitmap.cacheKey();
        clearedsrc_ = src;
        clearedsize_ = s.size;
        clearedfill_ = brush.rgb();
    }
    std::memcpy(backbuffer.bits(), cleared_.constBits(),
                static_cast<std::size_t>(backbuffer.sizeInBytes()));

    setfont(s.font);
    QPainter p(&backbuffer);
    p.setFont(qfont_);
    auto draw = [&](std::string_view bytes, long long x, long long y, const QColor &color) {
        // Rows first, before a layout is made; a line that starts left of the buffer (a
        // negative textleft, the indicator under a large hshift) is drawn clipped.
        if (bytes.empty() || !visible(0, y, 1, cellheight_, s.size))
            return;
        const Layout &l = layout(bytes);
        if (!visible(x, y, l.width, cellheight_, s.size))
            return;
        const QPoint at(static_cast<int>(x), static_cast<int>(y));
        // Opaque text: the character cells take the brush colour, so a line drawn later
        // covers the one below where they overlap.
        p.fillRect(QRect(at, QSize(l.width, cellheight_)), brush);
        p.setPen(color);
        p.drawStaticText(at, l.text);
    };

    // 2. The lines, from the bottom slot up; y is the top of the line.
    const QColor text = colorfromvalue(s.textcolor);
    const QColor red = colorfromvalue(255);
    for (int j = 0; j <= s.numstrings; ++j) {
        const int k = s.numstrings - j;
        const long long y =
            static_cast<long long>(s.scrolly) - static_cast<long long>(j) * s.interval;
        const bool hit = s.foundflag == 1 && k == s.numstrings - 1;
        draw(s.lines[static_cast<std::size_t>(k)], s.textleft, y, hit ? red : text);
    }

    // 3. The indicator, hshift further left so that its right edge stays at the window's.
    if (!s.percenttext.empty()) {
        const Layout &l = layout(s.percenttext);
        draw(s.percenttext, static_cast<long long>(s.size.width()) - l.width - s.hshift, 1,
             colorfromvalue(s.percentcolor));
    }
    p.end();
    endframe();
}

} // namespace velmora
