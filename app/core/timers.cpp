// timers.cpp - the scroll and paint ticks and the frame hand-off to the GUI thread.
#include "velmora1.h"

#include "colors.h"
#include "errors.h"
#include "linewindow.h"
#include "paintcache.h"

#include <QPainter>
#include <QRegion>

#include <cstdint>
#include <limits>

namespace velmora
{

void TVELMORA1::createdrawing()
{
    std::lock_guard lock(textlock);
    bgbitmap = QImage(env.monitor, QImage::Format_RGB32);
    fillbgbitmap(st.settings.bgcolor);
}

void TVELMORA1::restorescroll()
{
    if (st.scrolling != 1) {
        env.timers->kill(scrolltimer);
        return;
    }
    const std::int64_t period = std::int64_t{205} - st.settings.speed;
    if (period < 0)
        throwrangeerror();
    // The old timer is gone (and its tick ended) before the new one starts, so two never
    // run together. No timer is touched under textlock.
    env.timers->kill(scrolltimer);
    const std::uint32_t id =
        env.timers->start(static_cast<std::uint32_t>(period), 1, [this] { scrolltick(); });
    std::lock_guard lock(textlock);
    scrolltimer = id;
    st.foundflag = 0;
}

void TVELMORA1::scrolltick()
{
    std::lock_guard lock(textlock);
    const std::int64_t reset = std::int64_t{st.basey} - st.settings.interval + 1;
    std::int32_t &scrolly = st.settings.scrolly;
    if (scrolly > reset && scrolly > std::numeric_limits<std::int32_t>::min()) {
        --scrolly;
        return;
    }
    // At (or below) the reset point: the next line comes in, if there is one.
    if (std::int64_t{st.curline} >= static_cast<std::int64_t>(st.textlist.count()) - 1) {
        env.timers->kill(env.timers->ticking());
        return;
    }
    scrolly = st.basey;
    loadline();
}

void TVELMORA1::painttick()
{
    // The cache belongs to the timer thread: made by the first tick, freed with the window
    // once the timers are stopped.
    if (!paintcache)
        paintcache = std::make_unique<PaintCache>();
    PaintCache *cache = paintcache.get();
    PaintSnapshot &s = cache->snap;
    {
        // Only the copy is made under the lock; the drawing is done without it.
        std::lock_guard lock(textlock);
        s.numstrings = bottomslot(st);
        for (int k = 0; k <= s.numstrings; ++k)
            s.lines[static_cast<std::size_t>(k)] = st.lines[static_cast<std::size_t>(k)];
        s.scrolly = st.settings.scrolly;
        s.interval = st.settings.interval;
        s.textleft = st.settings.textleft;
        s.hshift = st.settings.hshift;
        s.vshift = st.settings.vshift;
        s.foundflag = st.foundflag;
        s.percenttext = st.percenttext;
        s.percentcolor = st.percentcolor;
        s.font = backfont;
        s.brush = backbrush;
        s.textcolor = textfont.color;
        s.srcleft = st.settings.srcleft;
        s.srctop = st.settings.srctop;
        s.srcright = st.settings.srcright;
        s.srcbottom = st.settings.srcbottom;
        s.bgbitmap = bgbitmap;
        s.size = env.monitor;
    }
    cache->compose();
    // Not kept beyond the frame: a later change of bgbitmap then needs no copy of it.
    s.bgbitmap = QImage();
    {
        std::lock_guard guard(framelock);
        std::swap(frame.image, cache->backbuffer);
        frame.hshift = s.hshift;
        frame.vshift = s.vshift;
    }
    // One update at a time waits in the GUI thread's queue.
    if (!updatequeued.exchange(true))
        QMetaObject::invokeMethod(
            this,
            [this] {
                updatequeued = false;
                update();
            },
            Qt::QueuedConnection);
}

void TVELMORA1::paintEvent(QPaintEvent *)
{
    const Frame f = latestframe();
    QPainter p(this);
    // Shifts from a settings file may lie far outside the window: such a picture shows
    // nothing, and no rectangle is formed that overflows.
    const bool shown = !f.image.isNull() && f.hshift < width() && f.vshift < height() &&
                       std::int64_t{f.hshift} + f.image.width() > 0 &&
                       std::int64_t{f.vshift} + f.image.height() > 0;
    const QRect picture = shown ? QRect(QPoint(f.hshift, f.vshift), f.image.size()) : QRect();
    // The window's colour shows where the picture does not cover the window.
    const QColor window = colorfromvalue(windowcolor);
    for (const QRect &r : QRegion(rect()).subtracted(QRegion(picture)))
        p.fillRect(r, window);
    if (shown)
        p.drawImage(picture.topLeft(), f.image);
}

} // namespace velmora
