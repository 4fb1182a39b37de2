// timers.cpp - the scroll and paint ticks and the frame hand-off to the GUI thread.
#include "velmora1.h"

#include "colors.h"
#include "errors.h"
#include "linewindow.h"
#include "paintcache.h"

#include <QPaintEvent>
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

namespace
{

/// dst := src; true when they differed.
template <class T> bool take(T &dst, const T &src)
{
    if (dst == src)
        return false;
    dst = src;
    return true;
}

} // namespace

void TVELMORA1::painttick()
{
    // The cache belongs to the timer thread: made by the first tick, freed with the window
    // once the timers are stopped.
    if (!paintcache)
        paintcache = std::make_unique<PaintCache>();
    PaintCache *cache = paintcache.get();
    PaintSnapshot &s = cache->snap;
    {
        // Only the copy is made under the lock, and only of what differs from the last
        // one; the drawing is done without it. A tick that finds nothing changed ends here:
        // the picture is the one the window has.
        std::lock_guard lock(textlock);
        bool changed = !cache->composedany();
        changed |= take(s.numstrings, bottomslot(st));
        for (int k = 0; k <= s.numstrings; ++k)
            changed |= take(s.lines[static_cast<std::size_t>(k)],
                            st.lines[static_cast<std::size_t>(k)]);
        changed |= take(s.scrolly, st.settings.scrolly);
        changed |= take(s.interval, st.settings.interval);
        changed |= take(s.textleft, st.settings.textleft);
        changed |= take(s.hshift, st.settings.hshift);
        changed |= take(s.vshift, st.settings.vshift);
        changed |= take(s.foundflag, st.foundflag);
        changed |= take(s.percenttext, st.percenttext);
        changed |= take(s.percentcolor, st.percentcolor);
        changed |= take(s.font, backfont);
        changed |= take(s.brush, backbrush);
        changed |= take(s.textcolor, textfont.color);
        changed |= take(s.srcleft, st.settings.srcleft);
        changed |= take(s.srctop, st.settings.srctop);
        changed |= take(s.srcright, st.settings.srcright);
        changed |= take(s.srcbottom, st.settings.srcbottom);
        changed |= take(s.bgkey, bgbitmap.cacheKey());
        changed |= take(s.size, env.monitor);
        if (!changed)
            return;
        s.bgbitmap = bgbitmap;
    }
    QRegion dirty;
    std::shared_ptr<const Picture> picture = cache->compose(dirty);
    // Not kept beyond the frame: a later change of bgbitmap then needs no copy of it.
    s.bgbitmap = QImage();
    {
        std::lock_guard guard(framelock);
        // A move of the picture repaints the whole window (its colour shows around it).
        const bool moved = frame.hshift != s.hshift || frame.vshift != s.vshift;
        if (!picture && !moved)
            return;
        if (picture)
            frame.picture = std::move(picture);
        pendingall = pendingall || moved;
        pending += dirty;
        frame.hshift = s.hshift;
        frame.vshift = s.vshift;
        ++frame.number;
    }
    // One update at a time waits in the GUI thread's queue; it repaints what changed in
    // all the frames handed over since the last one.
    if (!updatequeued.exchange(true))
        QMetaObject::invokeMethod(
            this,
            [this] {
                updatequeued = false;
                QRegion region;
                bool all = false;
                {
                    std::lock_guard guard(framelock);
                    region = pending.translated(frame.hshift, frame.vshift);
                    all = pendingall;
                    pending = QRegion();
                    pendingall = false;
                }
                if (all)
                    update();
                else if (!region.isEmpty())
                    update(region);
            },
            Qt::QueuedConnection);
}

void TVELMORA1::paintEvent(QPaintEvent *event)
{
    Shown f;
    {
        std::lock_guard guard(framelock);
        f = frame;
    }
    QPainter p(this);
    // Shifts from a settings file may lie far outside the window: such a picture shows
    // nothing, and no rectangle is formed that overflows.
    const bool shown = f.picture && !f.picture->size.isEmpty() && f.hshift < width() &&
                       f.vshift < height() &&
                       std::int64_t{f.hshift} + f.picture->size.width() > 0 &&
                       std::int64_t{f.vshift} + f.picture->size.height() > 0;
    const QPoint at(f.hshift, f.vshift);
    const QRect picture = shown ? QRect(at, f.picture->size) : QRect();
    // Only the region asked for (what changed, or what a panel uncovered) is drawn: the
    // window's colour where the picture does not cover the window, the picture elsewhere.
    const QColor window = colorfromvalue(windowcolor);
    const QRegion asked = event->region();
    for (const QRect &r : asked.subtracted(QRegion(picture)))
        p.fillRect(r, window);
    if (shown)
        f.picture->draw(p, asked.intersected(picture).translated(-at), at);
}

} // namespace velmora
