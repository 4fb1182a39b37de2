// timers.cpp - the scroll and paint ticks and the frame hand-off to the GUI thread.
#include "velmora1.h"

#include "colors.h"
#include "errors.h"
#include "framelog.h"
#include "linewindow.h"
#include "paintcache.h"
#include "remoteserver.h"
#include "screenawake.h"
#include "waylandframes.h"
#include "waylandglobal.h"
#include "windowmover.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace velmora {

namespace {

/// How long a frame of ours waits for the compositor's call back before the paint tick
/// queues the next one itself (microseconds).
constexpr std::int64_t kAwaitUs = 100'000;

} // namespace

void TVELMORA1::createdrawing()
{
    std::lock_guard lock(textlock);
    bgbitmap = QImage(env.monitor, QImage::Format_RGB32);
    fillbgbitmap(st.settings.bgcolor);
}

void TVELMORA1::keepawake()
{
    if (!awake)
        awake = std::make_unique<ScreenAwake>(this);
    awake->hold(st.scrolling == 1 && isVisible() && !isMinimized() && !closed);
}

bool TVELMORA1::keepingawake() const
{
    return awake && awake->held();
}

void TVELMORA1::restorescroll()
{
    keepawake();
    if (st.scrolling != 1) {
        env.timers->kill(scrolltimer);
        remotefigures();
        return;
    }
    const std::int64_t period = std::int64_t{205} - st.settings.speed;
    if (period < 0)
        throwrangeerror();
    // The old timer is gone (and its tick ended) before the new one starts, so two never
    // run together. No timer is touched under textlock.
    const bool moving = env.timers->running(scrolltimer);
    env.timers->kill(scrolltimer);
    const std::uint32_t id = env.timers->start(static_cast<std::uint32_t>(period), 1,
                                               [this, period] { scrolltick(period); });
    movingtimer = id;
    {
        std::lock_guard lock(textlock);
        scrolltimer = id;
        scrollperiodus = period * 1000;
        st.foundflag = 0;
        // The frames' places while it moves are counted from here (a new speed keeps them).
        if (!moving)
            risenfrom = risen;
    }
    remotefigures();
}

bool TVELMORA1::nextrises() const
{
    // As scrolltick decides: above the reset point it lifts, at it only when a line follows.
    const std::int64_t reset = std::int64_t{st.basey} - st.settings.interval + 1;
    const std::int32_t scrolly = st.settings.scrolly;
    if (scrolly > reset && scrolly > std::numeric_limits<std::int32_t>::min())
        return true;
    return std::int64_t{st.curline} < static_cast<std::int64_t>(st.textlist.count()) - 1;
}

int TVELMORA1::risenphase() const
{
    // The frame's refresh time against the next scroll tick's deadline: the ticks due by
    // then have run (both run on the timer thread in order of their deadlines).
    if (!env.timers || !env.timers->running(scrolltimer) || !nextrises())
        return -1;
    if (!smoothmotion || painting.ust <= 0 || scrollperiodus <= 0)
        return 0;
    const std::int64_t due = env.timers->nextdue(scrolltimer);
    const std::int64_t elapsed = scrollperiodus - (due - painting.ust);
    if (due <= 0 || elapsed <= 0 || elapsed >= scrollperiodus)
        return 0;
    return static_cast<int>(elapsed * kPhaseSteps / scrollperiodus);
}

// The scroll tick runs on the timer service's thread (the caller of advance() in tests),
// never on the GUI thread: everything it touches is under textlock.
void TVELMORA1::scrolltick(std::int64_t periodms)
{
    std::lock_guard lock(textlock);
    scrolledms += periodms;
    if (scrolledms >= kPlacePeriodMs) {
        scrolledms = 0;
        placetick();
    }
    const std::int64_t reset = std::int64_t{st.basey} - st.settings.interval + 1;
    std::int32_t &scrolly = st.settings.scrolly;
    if (scrolly > reset && scrolly > std::numeric_limits<std::int32_t>::min()) {
        --scrolly;
        ++risen;
        return;
    }
    // At (or below) the reset point: the next line comes in, if there is one.
    if (std::int64_t{st.curline} >= static_cast<std::int64_t>(st.textlist.count()) - 1) {
        env.timers->kill(env.timers->ticking());
        return;
    }
    scrolly = st.basey;
    ++risen;
    loadline();
}

namespace {

/// dst := src; true when they differed.
template <class T> bool take(T &dst, const T &src)
{
    if (dst == src)
        return false;
    dst = src;
    return true;
}

/// While a paint tick runs: when it ends in an error (memory running out while the snapshot
/// is copied or the picture composed), what it took may be in the snapshot though no
/// frame was made of it; the cache then forgets its last picture, so that the next tick
/// composes and hands over the whole picture, whatever it finds changed.
class ForgetOnError
{
public:
    explicit ForgetOnError(PaintCache &cache) : cache_(cache) {}
    ~ForgetOnError()
    {
        if (std::uncaught_exceptions() > errors_)
            cache_.forget();
    }
    ForgetOnError(const ForgetOnError &) = delete;
    ForgetOnError &operator=(const ForgetOnError &) = delete;

private:
    PaintCache &cache_;
    int errors_ = std::uncaught_exceptions();
};

} // namespace

namespace {

/// The device pixels (d a pixel) of region, as Qt maps it onto the device (devicepx).
QRegion indevice(const QRegion &region, double d)
{
    if (d == 1)
        return region;
    thread_local std::vector<QRect> rects;
    rects.clear();
    auto px = [d](int v) { return static_cast<int>(devicepx(v, d)); };
    for (const QRect &r : region) {
        const int left = px(r.left());
        const int top = px(r.top());
        rects.emplace_back(left, top, px(r.left() + r.width()) - left,
                           px(r.top() + r.height()) - top);
    }
    QRegion out;
    out.setRects(rects.data(), static_cast<int>(rects.size()));
    return out;
}

/// The pixels (d device pixels each) that take the device pixels of region: a repaint of
/// them repaints all of region.
QRegion inpixels(const QRegion &region, double d)
{
    if (d == 1)
        return region;
    QRegion out;
    auto px = [d](int x) { return static_cast<int>(ownerpx(x, d)); };
    for (const QRect &r : region)
        out += QRect(QPoint(px(r.left()), px(r.top())), QPoint(px(r.right()), px(r.bottom())));
    return out;
}

/// v kept within 32 bits.
std::int32_t clamped(long long v)
{
    return static_cast<std::int32_t>(std::clamp<long long>(
        v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

/// v pixels in device pixels at d a pixel, kept within 32 bits.
std::int32_t scaled(std::int32_t v, double d)
{
    return clamped(devicepx(v, d));
}

} // namespace

// The paint tick runs on the timer service's thread (the caller of advance() in tests),
// never on the GUI thread: it reads the state under textlock and hands the frame over
// under framelock; showlatest takes it on the GUI thread.
void TVELMORA1::painttick()
{
    // The cache belongs to the timer thread: made by the first tick, freed with the window
    // once the timers are stopped.
    if (!paintcache)
        paintcache = std::make_unique<PaintCache>();
    PaintCache *cache = paintcache.get();
    const ForgetOnError unfinished(*cache);
    PaintSnapshot &s = cache->snap;
    std::uint64_t pixels = 0;
    // While the speed's note shows, every refresh makes a frame (most of them find nothing
    // changed), so that the one after its time takes it away; none runs once it is gone.
    bool notewaits = false;
    struct AskAgain {
        TVELMORA1 *w;
        const bool &ask;
        ~AskAgain()
        {
            if (ask)
                w->wantframe();
        }
    } askagain{this, notewaits};
    // Frames in device pixels: d of them a pixel of the layout. While the text moves, each
    // line stands at its own place rounded to device rows (its place when the text began
    // to move) less the rise since, whole rows (lift) and a phase of one more (none
    // without smooth motion: the rise rounded to whole rows): at a fractional d too every
    // line moves by the same amount, and the rows a frame moves are a move of them all.
    // Standing, each line is at its place rounded.
    const double d = std::max(framescale.load(), 1.0);
    std::int64_t lift = 0;
    std::int64_t lifted = 0; // the text's rise in pixels since it began to move
    bool rising = false;
    bool risenonly = false;
    const bool smooth = smoothmotion;
    {
        // Only the copy is made under the lock, and only of what differs from the last
        // one; the drawing is done without it. A tick that finds nothing changed ends here:
        // the picture is the one the window has. Held through the base class: the copy
        // changes nothing and asks for no frame.
        std::lock_guard<std::recursive_mutex> lock(textlock);
        pixels = risen;
        if (!st.speednote.empty()) {
            notewaits = env.timers && env.timers->nowus() < noteuntil;
            if (!notewaits)
                st.speednote.clear();
        }
        bool changed = !cache->composedany();
        changed |= take(s.numstrings, bottomslot(st));
        for (int k = 0; k <= s.numstrings; ++k)
            changed |=
                take(s.lines[static_cast<std::size_t>(k)], st.lines[static_cast<std::size_t>(k)]);
        const int phase = risenphase();
        rising = phase >= 0;
        lifted = static_cast<std::int64_t>(std::min<std::uint64_t>(risen - risenfrom, 1ULL << 40));
        // In sixteenths of a device row since the text began to move.
        std::int64_t rise = 0;
        if (rising && !smooth)
            rise = devicepx(lifted, d) * kPhaseSteps;
        else if (rising)
            rise = static_cast<std::int64_t>(
                std::floor(static_cast<double>(lifted * kPhaseSteps + phase) * d));
        lift = rise >= 0 ? rise / kPhaseSteps : -((-rise + kPhaseSteps - 1) / kPhaseSteps);
        const auto top = [&](long long y) {
            return rising ? devicepx(y + lifted, d) - lift : devicepx(y, d);
        };
        const long long scrolly = st.settings.scrolly;
        const long long interval = st.settings.interval;
        const long long bottom = top(scrolly);
        const std::int32_t deviceinterval = scaled(st.settings.interval, d);
        changed |= take(s.scale, d);
        changed |= take(s.lift, rising ? lift : std::int64_t{0});
        changed |= take(s.scrolly, clamped(bottom));
        changed |= take(s.interval, deviceinterval);
        for (int j = 0; j <= s.numstrings; ++j) {
            // Nothing to round where d is whole.
            const long long at = scrolly - j * interval;
            const std::int32_t n = d == std::floor(d)
                                       ? 0
                                       : clamped(top(at) - (std::int64_t{s.scrolly} -
                                                            j * std::int64_t{deviceinterval}));
            changed |= take(s.nudge[static_cast<std::size_t>(j)], n);
        }
        changed |= take(s.textleft, scaled(st.settings.textleft, d));
        changed |= take(s.hshift, scaled(st.settings.hshift, d));
        changed |= take(s.vshift, scaled(st.settings.vshift, d));
        changed |= take(s.foundflag, st.foundflag);
        changed |= take(s.percenttext, st.percenttext);
        changed |= take(s.percentcolor, st.percentcolor);
        changed |= take(s.note, st.speednote);
        changed |= take(s.font, backfont);
        changed |= take(s.brush, backbrush);
        changed |= take(s.textcolor, textfont.color);
        changed |= take(s.srcleft, st.settings.srcleft);
        changed |= take(s.srctop, st.settings.srctop);
        changed |= take(s.srcright, st.settings.srcright);
        changed |= take(s.srcbottom, st.settings.srcbottom);
        changed |= take(s.bgkey, bgbitmap.cacheKey());
        changed |= take(s.size, QSize(clamped(devicepx(env.monitor.width(), d)),
                                      clamped(devicepx(env.monitor.height(), d))));
        // Between two scroll ticks only the phase changes: the lines stay as they are.
        risenonly = !changed;
        changed |= take(s.phase, static_cast<int>(rise - lift * kPhaseSteps));
        if (!changed)
            return;
        s.bgbitmap = bgbitmap;
    }
    QRegion dirty;
    RowMove move;
    std::shared_ptr<const Picture> picture = cache->compose(dirty, move, risenonly);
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
        // A move holds only for the one frame that waits for the GUI thread: with more,
        // what changed in the first lies where the window shows it, not where a move
        // would take it, and the plain differences are repainted instead.
        if (waiting)
            pendingmove = RowMove();
        else
            pendingmove = std::move(move);
        waiting = true;
        pendingall = pendingall || moved;
        pending += dirty;
        frame.hshift = s.hshift;
        frame.vshift = s.vshift;
        frame.refresh = painting;
        frame.risen = pixels;
        if (frame.picture) {
            // The rise it shows beyond risen, from the device rows and phase it shows them
            // at; whole pixels without smooth motion (at a fractional d rounded to rows).
            const double rows = rising && smooth ? static_cast<double>(lift * kPhaseSteps) -
                                                       static_cast<double>(lifted * kPhaseSteps) * d
                                                 : 0.0;
            const double part = (rows + frame.picture->phase) * (256.0 / kPhaseSteps) / d;
            frame.rise256 = std::clamp(static_cast<int>(std::floor(part)), 0, 255);
            frame.phase = frame.rise256 * kPhaseSteps / 256;
        }
        ++frame.number;
        // The GUI thread takes it when the compositor calls back for the frame it has.
        if (awaiteduntil != 0 && env.timers->nowus() < awaiteduntil)
            return;
    }
    queueshowlatest();
}

void TVELMORA1::queueshowlatest()
{
    // One update at a time waits in the GUI thread's queue; it brings the window to the
    // latest picture from the one it shows.
    if (!updatequeued.exchange(true)) {
        std::lock_guard guard(postlock);
        QMetaObject::invokeMethod(
            this, [this] { showlatest(); }, Qt::QueuedConnection);
    }
}

void TVELMORA1::endawait()
{
    bool take = false;
    {
        std::lock_guard guard(framelock);
        take = awaiteduntil != 0 && waiting;
        awaiteduntil = 0;
    }
    if (take)
        queueshowlatest();
}

void TVELMORA1::startframes()
{
    if (!env.timers || pacer || closed)
        return;
    std::unique_ptr<RefreshSource> source = env.refreshsource ? env.refreshsource(this) : nullptr;
    if (!source && onwayland()) {
        // The compositor's frame callbacks, those of the window's frames or asked for on
        // their surface; while there are none (not shown) the 20 ms timer stands in.
        auto callbacks = std::make_unique<CallbackRefreshSource>(
            *env.timers,
            [this](std::function<void()> arm) {
                std::lock_guard guard(postlock);
                QMetaObject::invokeMethod(this, std::move(arm), Qt::QueuedConnection);
            },
            [this] {
                WaylandFrames *f = waylandframes();
                if (f)
                    f->ask();
                return f != nullptr;
            });
        callbacksource = callbacks.get();
        source = std::move(callbacks);
    }
    if (!source)
        source = std::make_unique<TimerRefreshSource>(*env.timers);
    if (!env.framelog.empty()) {
        framelog = std::make_unique<FrameLog>(env.framelog);
        if (!framelog->ok()) {
            std::fprintf(stderr, "velmora: cannot open the frame log %s\n", env.framelog.c_str());
            framelog.reset();
        }
    }
    pacer = std::make_unique<FramePacer>(
        *env.timers, std::move(source),
        [this](const FramePacer::Frame &f) {
            painting = f;
            painttick();
            painting = FramePacer::Frame(); // a paint tick of its own has no refresh
        },
        [this] { return env.timers->running(movingtimer.load()); });
    pacing = pacer.get();
    pacer->want(); // the first picture
}

void TVELMORA1::wantframe()
{
    if (FramePacer *p = pacing.load())
        p->want();
}

std::uint64_t TVELMORA1::shownrise() const
{
    return shown.risen * 256 + static_cast<std::uint64_t>(shown.rise256);
}

void TVELMORA1::logframe()
{
    // On Wayland the compositor's report of each frame writes its line (reportedframe).
    if (callbacksource)
        return;
    if (!framelog || !shown.refresh.moving || shown.refresh.msc == 0 || shown.number == loggedframe)
        return;
    loggedframe = shown.number;
    framelog->add(std::to_string(shown.refresh.ust) + ' ' + std::to_string(shown.refresh.msc) +
                  ' ' + std::to_string(shown.risen) + ' ' + std::to_string(shownrise()));
}

void TVELMORA1::showlatest()
{
    updatequeued = false;
    // What waits to be painted (a panel gone, an update of the last frame) is painted
    // first, from the frame the window shows: a move takes the window's pixels as they are.
    QCoreApplication::sendPostedEvents(this, QEvent::UpdateRequest);
    followscale();
    QRegion region;
    bool all = false;
    RowMove move;
    QPoint at;
    const std::shared_ptr<const Picture> last = shown.picture;
    const double before = shownscale();
    {
        std::lock_guard guard(framelock);
        shown = frame;
        at = QPoint(frame.hshift, frame.vshift);
        region = pending.translated(at);
        all = pendingall;
        move = std::move(pendingmove);
        pending = QRegion();
        pendingall = false;
        pendingmove = RowMove();
        waiting = false;
    }
    logframe();
    remotefigures(); // the remotes see what the window shows
    // Frames in device pixels of another scale than the last: all of the window anew.
    const double d = shownscale();
    all = all || d != before;
    const QRect window(QPoint(0, 0), shownsize());
    // With the guide or the mirror the plain picture's changes and move are taken where the
    // window shows them: flipped, a move upside down going the other way, and the rows
    // about the band's edges repainted after a move (its dimmed rows do not move).
    const bool plain = plainview();
    const bool flipped = mirror == Mirror::Both;
    QRegion edges;
    if (!plain && move.dy != 0)
        edges = bandedges(move.column.translated(at) & window, move.dy);
    // On Wayland every change is owed by each buffer of our own; while no panel is shown
    // it goes out in them, and Qt's backing store has it stale until Qt paints again.
    if (WaylandFrames *f = waylandframes()) {
        // Its rings move every column: the band's edges across the whole window.
        const QRegion wide = plain || move.dy == 0 ? QRegion() : bandedges(window, move.dy);
        const QRegion change = all ? QRegion(window) : viewed(region + wide);
        if (!all && move.dy != 0 && last)
            f->move(flipped ? -move.dy : move.dy,
                    viewed(wholemovechange(*last, at, window, move, region) + wide), change);
        else
            f->change(change);
        if (!panelshown()) {
            stale += inpixels(change, d);
            presentframe();
            return;
        }
    }
    if (all) {
        update();
        return;
    }
    if (!plain) {
        if (move.dy != 0) {
            RowMove m;
            m.dy = flipped ? -move.dy : move.dy;
            m.column = viewed(move.column.translated(at));
            m.changed = viewed(move.changed.translated(at) + edges);
            m.reach = viewed(move.reach.translated(at));
            move = std::move(m);
            at = QPoint(0, 0);
        }
        region = viewed(region + edges);
    }
    if (move.dy != 0 && movewindowrows(move, at, region))
        return;
    // Lines risen by a part of a pixel are drawn again at every refresh: sent from memory
    // shared with the server, without Qt's paint and the round trip before it.
    const bool risen = (shown.picture && shown.picture->phase != 0) || (last && last->phase != 0);
    if (move.dy == 0 && risen && sharewindowrows(region))
        return;
    if (!region.isEmpty())
        update(inpixels(region, d));
}

double TVELMORA1::shownscale() const
{
    return shown.picture ? std::max(shown.picture->scale, 1.0) : 1.0;
}

QSize TVELMORA1::shownsize() const
{
    const double d = shownscale();
    return QSize(static_cast<int>(devicepx(width(), d)), static_cast<int>(devicepx(height(), d)));
}

double TVELMORA1::devicescale() const
{
    const double ratio = windowHandle() ? windowHandle()->devicePixelRatio() : devicePixelRatioF();
    const double whole = std::round(ratio);
    if (std::abs(ratio - whole) < 1e-6)
        return whole >= 1 && whole <= 8 ? whole : 1;
    return ratio > 1 && ratio < 8 ? ratio : 1;
}

void TVELMORA1::followscale()
{
    const double d = devicescale();
    if (framescale.exchange(d) != d)
        wantframe();
}

double TVELMORA1::serverscale() const
{
    if (!isVisible() || !windowHandle() || !windowHandle()->isExposed() || !mover ||
        mover->window() != winId())
        return 0;
    // All in the frame's device pixels, which must be the server's: until frames of the
    // window's ratio come Qt paints instead.
    const double d = shownscale();
    return windowHandle()->devicePixelRatio() == d ? d : 0;
}

QRegion TVELMORA1::panelsat(double d) const
{
    // A panel takes the device pixels Qt paints it in (indevice), at a fractional ratio too.
    QRegion panels;
    for (const QObject *child : children())
        if (const auto *w = qobject_cast<const QWidget *>(child); w && w->isVisible())
            panels += indevice(QRegion(w->geometry()), d);
    return panels;
}

bool TVELMORA1::movewindowrows(const RowMove &move, QPoint at, const QRegion &changed)
{
    // The rows the window shows are moved in the server instead of drawn and sent again,
    // never under a panel (its pixels are the panel's).
    const double d = serverscale();
    if (d == 0)
        return false;
    const QRegion panels = panelsat(d);
    const QRect window(QPoint(0, 0), shownsize());
    const QRegion area = QRegion(move.column.translated(at) & window) - panels;
    const RowMovePlan plan =
        planmove(area, move.dy, changed, move.changed.translated(at), move.reach.translated(at));
    mover->move(plan.copied, move.dy);
    // The backing store still has the rows as they were: stale until painted.
    stale += inpixels(plan.copied, d);
    // The few rows that are left are sent as they are, past the backing store too (no
    // paint, no wait for the server), except under a panel: Qt paints it over them.
    if (!mover->canput()) {
        mover->flush();
        if (!plan.paint.isEmpty())
            repaint(inpixels(plan.paint, d));
        return true;
    }
    const QRegion direct = plan.paint - panels;
    for (const QRect &r : direct) {
        QImage pixels(r.size(), QImage::Format_RGB32);
        if (pixels.isNull()) {
            update(inpixels(r, d)); // no memory for it now: painted through the backing store
            continue;
        }
        QPainter p(&pixels);
        drawshown(p, QRegion(r), -r.topLeft());
        p.end();
        mover->put(pixels, r.topLeft());
        stale += inpixels(r, d);
    }
    mover->flush();
    if (const QRegion under = plan.paint & panels; !under.isEmpty())
        update(inpixels(under, d));
    return true;
}

bool TVELMORA1::sharewindowrows(const QRegion &changed)
{
    // Never under a panel: its pixels are the panel's, which Qt paints over the rows.
    const double d = serverscale();
    if (d == 0)
        return false;
    const QRegion panels = panelsat(d);
    const QRegion direct = (changed & QRect(QPoint(0, 0), shownsize())) - panels;
    if (!direct.isEmpty()) {
        // Without memory shared with the server Qt paints.
        QImage *image = mover->shared(shownsize());
        if (!image)
            return false;
        {
            QPainter p(image);
            drawshown(p, direct, QPoint(0, 0));
        }
        mover->share(direct);
        mover->flush();
        // The backing store still has the rows as they were: stale until painted.
        stale += inpixels(direct, d);
    }
    if (const QRegion under = changed & panels; !under.isEmpty())
        update(inpixels(under, d));
    return true;
}

RowMovePlan planmove(const QRegion &area, int dy, const QRegion &changed, const QRegion &moved,
                     const QRegion &reach)
{
    // A pixel whose source lies in area too is copied where the pictures differ, then
    // painted where it differs from the moved one; every other pixel keeps what it shows
    // and is painted where the pictures differ. Where neither it nor its source is in
    // reach both are the background: the copy would change nothing, and what differs
    // from the moved picture there (glyphs the new one brings) is painted as it is where
    // the pixel was copied.
    const QRegion kept = area & area.translated(0, dy);
    RowMovePlan plan;
    plan.copied = kept & changed & (reach + reach.translated(0, dy));
    plan.paint = (moved & changed) + (changed - kept);
    return plan;
}

QRegion wholemovechange(const Picture &last, QPoint at, const QRect &window, const RowMove &move,
                        const QRegion &changed)
{
    // Inside the column, what differs from the moved picture. Everywhere, the rows about
    // the picture's top and bottom edges: the moved column takes no rows from beyond them,
    // and around the picture the window's colour stays. Elsewhere outside the column the
    // last picture is its plain background with items that stay where they are: a row dy
    // away differs only in those items, where they are and where the move takes them; and
    // the new picture differs from the last where they differ.
    const QRect column = move.column.translated(at) & window;
    const int reach = std::abs(move.dy);
    QRegion edges;
    QRegion outside = changed;
    if (!last.size.isEmpty()) {
        const QRect picture(at, last.size);
        for (const int edge : {picture.top(), picture.bottom() + 1})
            edges += QRect(window.left(), edge - reach, window.width(), 2 * reach);
        for (const Picture::Part &part : last.parts) {
            const QRect r = part.rect.translated(at);
            if (!column.contains(r))
                outside += QRegion(r) + r.translated(0, move.dy);
        }
    }
    return ((move.changed.translated(at) & column) + (outside - column) + edges) & window;
}

void TVELMORA1::startmover()
{
    // Shown before it is mapped: the mover learns of the window's visibility from the start.
    if (mover && mover->window() == winId())
        return;
    mover = WindowMover::create(this, [this](const QRect &lost) { lostrows(lost); });
    if (mover)
        windowHandle()->installEventFilter(this);
}

WaylandFrames *TVELMORA1::waylandframes()
{
    // Changes while the window is not shown reach none of the buffers: new ones later.
    if (!isVisible() || !windowHandle() || !windowHandle()->isExposed()) {
        frames.reset();
        endawait();
        return nullptr;
    }
    void *surface = WaylandFrames::surfaceof(this);
    if (!surface)
        return nullptr;
    // Frames of another scale than the surface's (it changed since): Qt paints them until
    // frames of its scale come. A buffer's scale is a whole number.
    const double d = shownscale();
    if (windowHandle()->devicePixelRatio() != d || d != std::floor(d)) {
        frames.reset();
        endawait();
        return nullptr;
    }
    if (frames && frames->surface() == surface && frames->size() == shownsize())
        return frames.get();
    // A new surface or size: buffers of their own, and Qt's backing store shows it whole
    // first.
    endawait();
    frames = WaylandFrames::create(this, static_cast<int>(d), [this] {
        QMetaObject::invokeMethod(
            this, [this] { presentframe(); }, Qt::QueuedConnection);
    });
    if (frames) {
        frames->oncallback([this](std::uint32_t ms) {
            if (callbacksource)
                callbacksource->called(ms);
            endawait();
        });
        frames->onpresented([this](const Presentation &p) { reportedframe(p); });
        unreported.clear();
        windowHandle()->removeEventFilter(this);
        windowHandle()->installEventFilter(this);
        update();
    }
    return nullptr;
}

bool TVELMORA1::panelshown() const
{
    for (const QObject *child : children())
        if (const auto *w = qobject_cast<const QWidget *>(child);
            w && !w->isWindow() && w->isVisible())
            return true;
    return false;
}

void TVELMORA1::presentframe()
{
    if (!frames || panelshown() || !isVisible() || !windowHandle()->isExposed())
        return;
    const bool out = frames->present(
        [this](QPainter &p, const QRegion &region) { drawshown(p, region, QPoint(0, 0)); },
        shown.number);
    if (out && env.timers) {
        // The next frame waits for the compositor's call back: taken then, or after a
        // while without one (a surface gone).
        std::lock_guard guard(framelock);
        awaiteduntil = env.timers->nowus() + kAwaitUs;
    }
    if (out && framelog && callbacksource && shown.refresh.moving && shown.refresh.msc != 0) {
        unreported[shown.number] = {shown.risen, shownrise()};
        // Reports the compositor never sent (a surface gone) are not waited for forever.
        while (unreported.size() > 64)
            unreported.erase(unreported.begin());
    }
}

void TVELMORA1::reportedframe(const Presentation &p)
{
    if (!callbacksource)
        return;
    const auto it = unreported.find(p.tag);
    const bool logged = it != unreported.end();
    const auto [risen, rise] = logged ? it->second : std::pair<std::uint64_t, std::uint64_t>{};
    // Frames before it that were not reported are not now.
    unreported.erase(unreported.begin(), logged ? std::next(it) : unreported.lower_bound(p.tag));
    if (!p.shown)
        return;
    // The clock learns from every frame shown; without presentation times the frame's
    // callback is the time it was shown at.
    const Refresh r = p.fromcallback ? callbacksource->last()
                                     : callbacksource->presented(p.ust, p.refreshns, p.seq);
    if (!logged || !framelog)
        return;
    const std::uint64_t msc = p.seq != 0 ? p.seq : r.msc;
    framelog->add(std::to_string(r.ust) + ' ' + std::to_string(msc) + ' ' + std::to_string(risen) +
                  ' ' + std::to_string(rise));
}

void TVELMORA1::lostrows(const QRect &lost)
{
    // A copy whose source was covered (by a window of another program) left old pixels
    // there, and later moves may have carried them on, but only within what was moved
    // and not painted since: all of that is painted again.
    update(stale + inpixels(lost, shownscale()));
}

void TVELMORA1::paintstale()
{
    // An expose shows the backing store: the rows it has stale are painted first.
    if (!stale.isEmpty())
        update(stale);
}

void TVELMORA1::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    stale -= event->region();
    // The frame's device pixels one to one onto the backing store's: the region in the
    // device pixels Qt clips the painter to (indevice).
    const double d = shownscale();
    if (d == 1) {
        drawshown(p, event->region(), QPoint(0, 0));
        return;
    }
    p.scale(1.0 / d, 1.0 / d);
    drawshown(p, indevice(event->region(), d), QPoint(0, 0));
}

void TVELMORA1::drawshown(QPainter &p, const QRegion &region, QPoint offset) const
{
    if (plainview()) {
        drawplain(p, region, offset);
        return;
    }
    const Band band = viewband();
    const QRgb background = colorfromvalue(backbrush).rgb();
    const unsigned dim = guide.on() ? static_cast<unsigned>(guide.dim) : 0;
    // The lines, risen between two ticks or not, are written flipped and dimmed straight
    // into p's image, in the one pass a plain frame takes; the standing parts, the window's
    // colour about the picture and what p cannot take that way are drawn below.
    QRegion rest = region;
    const Picture *picture = shown.picture.get();
    const QRect shownat = shownrect();
    if (picture && (picture->phase != 0 || picture->plainbackground) && picture->lines > 0 &&
        !shownat.isEmpty()) {
        const QPoint at = shownat.topLeft();
        RowView view;
        view.reversed = mirror != Mirror::Off;
        view.upsidedown = mirror == Mirror::Both;
        view.bandtop = band.top - at.y();
        view.bandbottom = band.bottom - at.y();
        view.dim = dim;
        view.background = background;
        const QRegion lines = (viewed(region) & shownat) - picture->standing().translated(at);
        // What cannot be written so is drawn below: the rest is found once, not a
        // rectangle at a time.
        QRegion missed;
        for (const QRect &from : lines) {
            const QRect r = viewed(from);
            if (!picture->drawviewed(p, from.translated(-at), r.topLeft() + offset, view))
                missed += r;
        }
        rest = (region - viewed(lines)) + missed;
    }
    // Each rectangle is drawn plain from where the mirror takes it, dimmed outside the band,
    // flipped and put in its place.
    for (const QRect &r : rest) {
        const QRect from = viewed(r);
        QImage pixels(from.size(), QImage::Format_RGB32);
        if (pixels.isNull())
            continue;
        {
            QPainter plain(&pixels);
            drawplain(plain, QRegion(from), -from.topLeft());
        }
        if (dim > 0)
            for (int y = 0; y < pixels.height(); ++y) {
                const int row = from.top() + y;
                if (row >= band.top && row < band.bottom)
                    continue;
                dimrow(reinterpret_cast<std::uint32_t *>(pixels.scanLine(y)),
                       static_cast<std::size_t>(pixels.width()), background, dim);
            }
        if (mirror != Mirror::Off)
            pixels = std::move(pixels).mirrored(true, mirror == Mirror::Both);
        p.drawImage(r.topLeft() + offset, pixels);
    }
}

QRect TVELMORA1::shownrect() const
{
    // Shifts from a settings file may lie far outside the window: such a picture shows
    // nothing, and no rectangle is formed that overflows.
    const Shown &f = shown;
    const QSize device = shownsize();
    const bool visible = f.picture && !f.picture->size.isEmpty() && f.hshift < device.width() &&
                         f.vshift < device.height() &&
                         std::int64_t{f.hshift} + f.picture->size.width() > 0 &&
                         std::int64_t{f.vshift} + f.picture->size.height() > 0;
    return visible ? QRect(QPoint(f.hshift, f.vshift), f.picture->size) : QRect();
}

void TVELMORA1::drawplain(QPainter &p, const QRegion &region, QPoint offset) const
{
    // The picture the window shows, which only showlatest() changes: every part of the
    // window is painted from the same one.
    const QRect picture = shownrect();
    // Only the region asked for (what changed, or what a panel uncovered) is drawn: the
    // window's colour where the picture does not cover the window, the picture elsewhere.
    const QColor window = colorfromvalue(windowcolor);
    for (const QRect &r : region.subtracted(QRegion(picture)))
        p.fillRect(r.translated(offset), window);
    if (!picture.isEmpty())
        shown.picture->draw(p, region.intersected(picture).translated(-picture.topLeft()),
                            picture.topLeft() + offset);
}

} // namespace velmora
