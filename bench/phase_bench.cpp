// phase_bench.cpp - the two ways of showing text between whole pixels, at 1920 × 1080 with
// 45 + 1 lines of 60 characters: the whole-pixel picture blended with the row below
// (blendrows, what a linear filter does), against the lines drawn again by QPainter at a
// fractional height (vertical subpixel positioning, no hinting). Then the frame as the
// window makes it with a phase: composed, and its changed rows drawn.
//
// With VELMORA_PHASE_PNG=DIR the frames of both ways at phases 0, 1/4, 1/2 and 3/4 of a
// pixel are saved there (a strip of them, and the same strip magnified eight times).
#include "benchqt.h"

#include "paintcache.h"

#include <QPainter>
#include <QStaticText>

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

namespace velmora {
namespace {

constexpr int kW = 1920;
constexpr int kH = 1080;
constexpr int kInterval = 24;

std::vector<std::string> pagelines()
{
    std::mt19937 rng(7);
    const char *words[] = {"the", "reader", "follows",   "a",       "long",      "line",
                           "of",  "text,",  "scrolling", "upwards", "smoothly;", "pixel."};
    std::vector<std::string> out;
    for (int i = 0; i < 46; ++i) {
        std::string line;
        while (line.size() < 60)
            line += std::string(words[rng() % 12]) + " ";
        line.resize(60);
        out.push_back(line);
    }
    return out;
}

/// The paint tick's snapshot of a page, white on black, risen by phase sixteenths.
PaintSnapshot pagesnapshot(int phase)
{
    bench::ensureqtapp();
    PaintSnapshot s;
    const std::vector<std::string> lines = pagelines();
    s.numstrings = 45;
    for (int k = 0; k <= 45; ++k)
        s.lines[static_cast<std::size_t>(k)] = lines[static_cast<std::size_t>(k)];
    s.scrolly = kH - 7;
    s.interval = kInterval;
    s.font.color = 0xFFFFFF;
    s.textcolor = 0xFFFFFF;
    s.brush = 0;
    s.srcright = kW;
    s.srcbottom = kH;
    s.size = QSize(kW, kH);
    static const QImage bg = [] {
        QImage b(kW, kH, QImage::Format_RGB32);
        b.fill(Qt::black);
        return b;
    }();
    s.bgbitmap = bg;
    s.bgkey = bg.cacheKey();
    s.phase = phase;
    return s;
}

/// The page drawn by QPainter with its lines at y + rise (a fraction of a pixel).
void drawpage(QImage &out, const std::vector<QStaticText> &texts, const QFont &font, double rise)
{
    out.fill(Qt::black);
    QPainter p(&out);
    p.setRenderHint(QPainter::VerticalSubpixelPositioning);
    p.setFont(font);
    p.setPen(Qt::white);
    for (std::size_t j = 0; j < texts.size(); ++j)
        p.drawStaticText(QPointF(0, kH - 7 - static_cast<double>(j) * kInterval - rise),
                         texts[texts.size() - 1 - j]);
}

QFont unhinted()
{
    QFont f = TextFont().qfont();
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

std::vector<QStaticText> pagetexts(const QFont &font)
{
    std::vector<QStaticText> texts;
    for (const std::string &l : pagelines()) {
        QStaticText t(QString::fromLatin1(l.c_str()));
        t.setTextFormat(Qt::PlainText);
        t.prepare(QTransform(), font);
        texts.push_back(t);
    }
    return texts;
}

/// The whole page blended with the row below: the SIMD blend alone.
void BM_BlendPage(benchmark::State &state)
{
    QImage page(kW, kH + 1, QImage::Format_RGB32);
    page.fill(Qt::gray);
    for (auto _ : state) {
        blendrows(page.bits(), page.bytesPerLine(), kW, kH + 1, 4);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kW * kH * 4);
}
BENCHMARK(BM_BlendPage)->Unit(benchmark::kMillisecond);

/// The page's 46 lines drawn by QPainter at a fractional height, once (the phase way
/// draws each line once a phase, and keeps the pixels in a ring or pixmap of its phase).
void BM_DrawPageAtPhase(benchmark::State &state)
{
    bench::ensureqtapp();
    const QFont font = unhinted();
    const std::vector<QStaticText> texts = pagetexts(font);
    QImage out(kW, kH, QImage::Format_RGB32);
    int k = 0;
    for (auto _ : state) {
        drawpage(out, texts, font, (k++ % 4) / 4.0);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawPageAtPhase)->Unit(benchmark::kMillisecond);

/// Frames of the page as the paint tick makes them, the snapshot of frame k from next(k),
/// each composed (the first listing the lines; with risenonly the later ones only rise) and
/// handed to draw(picture, changed, move, window).
template <class Next, class Draw>
void composed(benchmark::State &state, Next &&next, Draw &&draw, bool risenonly = false)
{
    PaintCache cache;
    QImage window(kW, kH, QImage::Format_RGB32);
    int k = 0;
    for (auto _ : state) {
        cache.snap = next(k++);
        QRegion changed;
        PaintCache::Move move;
        const auto picture = cache.compose(changed, move, risenonly && k > 1);
        if (picture)
            draw(*picture, changed, move, window);
    }
}

/// Frames of the page as the paint tick and the window make them, the snapshot of frame k
/// from next(k): composed, the rows of a move moved as the server's copy moves them, and
/// what differs after it drawn; counts the pixels drawn a frame.
template <class Next> void frames(benchmark::State &state, Next &&next, bool risenonly = false)
{
    long long pixels = 0;
    composed(
        state, next,
        [&](const Picture &picture, const QRegion &changed, const PaintCache::Move &move,
            QImage &window) {
            QPainter p(&window);
            if (move.dy != 0) {
                const QRect column = move.column & QRect(0, 0, kW, kH);
                p.drawImage(column.translated(0, move.dy).topLeft(), window.copy(column));
            }
            const QRegion &drawn = move.dy != 0 ? move.changed : changed;
            picture.draw(p, drawn, QPoint(0, 0));
            for (const QRect &r : drawn)
                pixels += static_cast<long long>(r.width()) * r.height();
        },
        risenonly);
    state.counters["changed_px"] =
        benchmark::Counter(static_cast<double>(pixels), benchmark::Counter::kAvgIterations);
}

/// A frame while the text moves with smooth motion: a quarter of a pixel further each frame
/// (the lines' rows blended, the indicator over them).
void BM_SmoothFrame(benchmark::State &state)
{
    frames(state, [](int k) { return pagesnapshot((k + 1) * 4 % kPhaseSteps); });
}
BENCHMARK(BM_SmoothFrame)->Unit(benchmark::kMillisecond);

/// The same between two scroll ticks, as the paint tick composes them: the lines of the
/// last picture at another phase, not listed again.
void BM_SmoothFrameBetweenTicks(benchmark::State &state)
{
    frames(
        state, [](int k) { return pagesnapshot((k + 1) * 4 % kPhaseSteps); }, true);
}
BENCHMARK(BM_SmoothFrameBetweenTicks)->Unit(benchmark::kMillisecond);

/// Only the composition of those frames, listed again each time and not.
void BM_SmoothCompose(benchmark::State &state)
{
    PaintCache cache;
    int k = 0;
    for (auto _ : state) {
        cache.snap = pagesnapshot((++k) * 4 % kPhaseSteps);
        QRegion changed;
        PaintCache::Move move;
        benchmark::DoNotOptimize(cache.compose(changed, move, state.range(0) != 0 && k > 1));
    }
}
BENCHMARK(BM_SmoothCompose)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

/// The same page in whole pixels, a row higher each frame: the rows moved, the new ones drawn.
void BM_WholePixelFrame(benchmark::State &state)
{
    frames(state, [](int k) {
        PaintSnapshot s = pagesnapshot(0);
        s.scrolly -= k % kInterval;
        return s;
    });
}
BENCHMARK(BM_WholePixelFrame)->Unit(benchmark::kMillisecond);

/// The lines of a smooth frame written where the window shows them, as the mirror and the
/// reading guide write them (argument: 0 plain, 1 flipped left to right, 2 both ways, 3 the
/// rows outside a band of two lines dimmed by half, 4 both ways and dimmed): every rect the
/// frame changes, but the standing parts, straight into the window's image.
void BM_ViewedSmoothFrame(benchmark::State &state)
{
    const int kind = static_cast<int>(state.range(0));
    RowView view;
    view.reversed = kind == 1 || kind == 2 || kind == 4;
    view.upsidedown = kind == 2 || kind == 4;
    if (kind >= 3) {
        view.bandtop = kH / 3;
        view.bandbottom = kH / 3 + 2 * kInterval;
        view.dim = 50;
        view.background = qRgb(0, 0, 0);
    }
    long long straight = 0;
    long long other = 0;
    composed(
        state, [](int k) { return pagesnapshot((k % 3 + 1) * 4); },
        [&](const Picture &picture, const QRegion &changed, const PaintCache::Move &,
            QImage &window) {
            QPainter p(&window);
            for (const QRect &r : changed - picture.standing()) {
                const int x = view.reversed ? kW - 1 - r.right() : r.left();
                const int y = view.upsidedown ? kH - 1 - r.bottom() : r.top();
                const long long area = static_cast<long long>(r.width()) * r.height();
                (picture.drawviewed(p, r, QPoint(x, y), view) ? straight : other) += area;
            }
        });
    state.counters["straight_px"] =
        benchmark::Counter(static_cast<double>(straight), benchmark::Counter::kAvgIterations);
    state.counters["other_px"] =
        benchmark::Counter(static_cast<double>(other), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ViewedSmoothFrame)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

/// Saves both ways' frames at four phases when VELMORA_PHASE_PNG names a folder.
[[maybe_unused]] const bool saved = [] {
    const QString dir = qEnvironmentVariable("VELMORA_PHASE_PNG");
    if (dir.isEmpty())
        return false;
    bench::ensureqtapp();
    const QRect crop(0, kH - 7 - 3 * kInterval, 260, 4 * kInterval);
    QImage strip(crop.width() * 4, crop.height() * 2, QImage::Format_RGB32);
    QPainter sp(&strip);
    const QFont font = unhinted();
    const std::vector<QStaticText> texts = pagetexts(font);
    for (int q = 0; q < 4; ++q) {
        PaintCache cache;
        cache.snap = pagesnapshot(q * kPhaseSteps / 4);
        QRegion changed;
        PaintCache::Move move;
        const QImage blended = cache.compose(changed, move)->image();
        QImage drawn(kW, kH, QImage::Format_RGB32);
        drawpage(drawn, texts, font, q / 4.0);
        sp.drawImage(q * crop.width(), 0, blended, crop.x(), crop.y(), crop.width(), crop.height());
        sp.drawImage(q * crop.width(), crop.height(), drawn, crop.x(), crop.y(), crop.width(),
                     crop.height());
    }
    sp.end();
    strip.save(dir + QStringLiteral("/phases.png"));
    strip.copy(0, 0, 120, strip.height())
        .scaled(120 * 8, strip.height() * 8, Qt::IgnoreAspectRatio, Qt::FastTransformation)
        .save(dir + QStringLiteral("/phases-x8-phase0.png"));
    strip.copy(crop.width() * 2, 0, 120, strip.height())
        .scaled(120 * 8, strip.height() * 8, Qt::IgnoreAspectRatio, Qt::FastTransformation)
        .save(dir + QStringLiteral("/phases-x8-phase-half.png"));
    return true;
}();

} // namespace
} // namespace velmora
