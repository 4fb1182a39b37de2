// readingview.cpp - the reading guide (its controls in the formatting panel) and the
// mirror (its items in the menu): kept in velmora.ini, applied where the window is drawn.
#include "velmora1.h"

#include "ui_velmora1.h"

#include "waylandframes.h"

#include <QAction>
#include <QComboBox>
#include <QPainter>
#include <QSignalBlocker>

#include <algorithm>
#include <cstdlib>

namespace velmora {

void TVELMORA1::readview()
{
    // A damaged or missing value leaves its setting off; nothing is written back.
    guide = Guide{0};
    if (const std::optional<std::string> g = ini.get("guide"))
        if (const std::optional<Guide> parsed = parseguide(*g))
            guide = *parsed;
    mirror = Mirror::Off;
    if (const std::optional<std::string> m = ini.get("mirror"))
        if (const std::optional<Mirror> parsed = parsemirror(*m))
            mirror = *parsed;
    {
        const QSignalBlocker b7(ui->spin7), b8(ui->spin8), b9(ui->spin9), bc(ui->combo1);
        ui->spin7->setValue(guide.lines);
        ui->combo1->setCurrentIndex(static_cast<int>(guide.height));
        ui->spin8->setValue(guide.pixels);
        ui->spin9->setValue(guide.dim);
    }
    item(QStringLiteral("MIRRORH1"))->setChecked(mirror == Mirror::Horizontal);
    item(QStringLiteral("MIRRORB1"))->setChecked(mirror == Mirror::Both);
    viewchanged();
}

void TVELMORA1::MIRRORH1Click()
{
    setmirror(mirror == Mirror::Horizontal ? Mirror::Off : Mirror::Horizontal);
}

void TVELMORA1::MIRRORB1Click()
{
    setmirror(mirror == Mirror::Both ? Mirror::Off : Mirror::Both);
}

void TVELMORA1::setmirror(Mirror m)
{
    mirror = m;
    item(QStringLiteral("MIRRORH1"))->setChecked(m == Mirror::Horizontal);
    item(QStringLiteral("MIRRORB1"))->setChecked(m == Mirror::Both);
    viewchanged();
    setini("mirror", mirrorname(m));
}

void TVELMORA1::guideChange()
{
    Guide g;
    g.lines = std::clamp(ui->spin7->value(), 0, Guide::kMaxLines);
    g.height = static_cast<Guide::Height>(std::clamp(ui->combo1->currentIndex(), 0, 3));
    g.pixels = std::clamp(ui->spin8->value(), 0, Guide::kMaxPixels);
    g.dim = std::clamp(ui->spin9->value(), 0, Guide::kMaxDim);
    if (g == guide)
        return;
    guide = g;
    viewchanged();
    setini("guide", guidetext(g));
}

void TVELMORA1::setguide(const Guide &g)
{
    {
        const QSignalBlocker b7(ui->spin7), b8(ui->spin8), b9(ui->spin9), bc(ui->combo1);
        ui->spin7->setValue(g.lines);
        ui->combo1->setCurrentIndex(static_cast<int>(g.height));
        ui->spin8->setValue(g.pixels);
        ui->spin9->setValue(g.dim);
    }
    guide = g;
    viewchanged();
    setini("guide", guidetext(g));
}

void TVELMORA1::viewchanged()
{
    // Every buffer and the backing store get the whole window drawn anew.
    if (WaylandFrames *f = waylandframes())
        f->change(QRegion(QRect(QPoint(0, 0), shownsize())));
    update();
}

QRect TVELMORA1::viewed(const QRect &r) const
{
    // In the device pixels of the frame shown, as the frame's regions are.
    if (mirror == Mirror::Off || r.isEmpty())
        return r;
    const QSize window = shownsize();
    const int x = window.width() - 1 - r.right();
    const int y = mirror == Mirror::Both ? window.height() - 1 - r.bottom() : r.top();
    return QRect(x, y, r.width(), r.height());
}

QRegion TVELMORA1::viewed(const QRegion &r) const
{
    if (mirror == Mirror::Off)
        return r;
    return flippedregion(r, shownsize(), mirror == Mirror::Both);
}

QRegion flippedregion(const QRegion &region, QSize window, bool upsidedown)
{
    // A region is bands of rows, each band rectangles of one height side by side that never
    // touch; flipped, its rectangles are again such bands, only in another order. Sorted by
    // their tops and then their lefts they are the flipped region as it is kept.
    std::vector<QRect> rects;
    rects.reserve(static_cast<std::size_t>(region.rectCount()));
    for (const QRect &r : region) {
        const int x = window.width() - 1 - r.right();
        const int y = upsidedown ? window.height() - 1 - r.bottom() : r.top();
        rects.emplace_back(x, y, r.width(), r.height());
    }
    std::sort(rects.begin(), rects.end(), [](const QRect &a, const QRect &b) {
        return a.top() != b.top() ? a.top() < b.top() : a.left() < b.left();
    });
    QRegion out;
    out.setRects(rects.data(), static_cast<int>(rects.size()));
    return out;
}

Band TVELMORA1::viewband() const
{
    const double d = shownscale();
    const Band b = guideband(guide, height(), st.settings.interval);
    return {static_cast<int>(devicepx(b.top, d)), static_cast<int>(devicepx(b.bottom, d))};
}

QRegion TVELMORA1::bandedges(const QRect &column, int dy) const
{
    const Band band = viewband();
    if (band.top == band.bottom || column.isEmpty())
        return {};
    const int reach = std::abs(dy);
    QRegion out;
    for (const int edge : {band.top, band.bottom})
        out += QRect(column.left(), edge - reach, column.width(), 2 * reach);
    return out & QRect(QPoint(0, 0), shownsize());
}

QImage TVELMORA1::screenimage() const
{
    const QSize pixels = shownsize();
    QImage image(pixels, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter p(&image);
    drawshown(p, QRegion(QRect(QPoint(0, 0), pixels)), QPoint(0, 0));
    return image;
}

} // namespace velmora
