// refreshsource.h - the display's refreshes, which the frames follow.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class QWidget;

namespace velmora {

class TimerService;

/// One refresh of the display: its time in microseconds on the steady clock (the UST of
/// X11 Present) and its counter (the MSC).
struct Refresh {
    std::int64_t ust = 0;
    std::uint64_t msc = 0;
    /// Delivered on the timer service's thread at the refresh's own time (the timer that
    /// stands in for a display clock): a frame is made in the call itself.
    bool ontime = false;
    /// The first of another, better clock than the refreshes told before (the compositor's
    /// presentation times after its callbacks): the line starts again from it.
    bool newline = false;
    /// With newline: the new clock's refresh period in microseconds (0: not known).
    double period = 0;
};

/// A source of refreshes. request() asks to be told of the next refresh once; the
/// callback gets it on the source's thread, and may request again from there. While
/// nothing is requested a source does nothing: no wake-up, no tick.
///
/// Sources: the X11 Present extension (makerefreshsource), Wayland's frame callbacks
/// (CallbackRefreshSource), the 20 ms timer where the display gives no clock
/// (TimerRefreshSource), and the tests' own.
class RefreshSource
{
public:
    using Callback = std::function<void(const Refresh &)>;
    virtual ~RefreshSource() = default;

    /// Sets the callback; called once, before the first request().
    void setcallback(Callback callback) { callback_ = std::move(callback); }
    /// Asks for the next refresh; from any thread. Requests before the next refresh are one.
    virtual void request() = 0;
    /// Asks for a refresh to keep the clock on the display's, soon but not at once: frames
    /// already follow one another on it.
    virtual void anchor() { request(); }
    /// No callback begins afterwards, and one in progress has ended (unless stop is called
    /// from it); no request is honoured. From the GUI thread, not from a tick.
    virtual void stop() = 0;
    /// The id of the timer the source runs on the timer service, 0 when none runs.
    virtual std::uint32_t timerid() const { return 0; }
    /// Whether an anchor costs nothing while frames go out (each frame's own report serves)
    /// and the refreshes drift on a timer of the compositor's own: the pacer then anchors at
    /// every frame and follows the line through the last few refreshes. Asked again with
    /// each refresh that starts a new line.
    virtual bool everyframe() const { return false; }

protected:
    void deliver(const Refresh &r) const
    {
        if (callback_)
            callback_(r);
    }

private:
    Callback callback_;
};

/// The display's clock of widget's window: X11 Present on Qt's connection; nullptr where
/// the platform gives none (the caller then paints on TimerRefreshSource, or on Wayland on
/// CallbackRefreshSource, which needs the window's frames). Made once the window has its
/// native window.
std::unique_ptr<RefreshSource> makerefreshsource(QWidget *widget);
/// The X11 Present extension's refreshes of widget's window (PresentNotifyMSC, its complete
/// events read on the GUI thread); nullptr off X11 or without the extension.
std::unique_ptr<RefreshSource> makepresentsource(QWidget *widget);

/// A refresh every 20 ms on a timer of the timer service, running only while refreshes
/// are asked for: the first one 20 ms after a request, and the timer stops after a refresh
/// that asked for no other.
class TimerRefreshSource final : public RefreshSource
{
public:
    static constexpr std::uint32_t kPeriodMs = 20;
    static constexpr std::uint32_t kResolutionMs = 10;

    explicit TimerRefreshSource(TimerService &timers) : timers_(timers) {}
    ~TimerRefreshSource() override { stop(); }
    void request() override;
    void stop() override;
    std::uint32_t timerid() const override;

private:
    void tick();

    TimerService &timers_;
    mutable std::mutex mutex_;
    std::uint32_t timer_ = 0;
    bool requested_ = false;
    bool stopped_ = false;
    std::uint64_t msc_ = 0;
};

class DisplayClock;

/// The refresh period found from the gaps between reports that came one refresh apart:
/// of the last gaps, those about the shortest quarter's longest, when they are a quarter
/// of them or more (frames go out at most refreshes) and no longer than a 29 Hz display's
/// refresh; their mean, as the times come in whole ms. Nothing counted with the period feeds it, so
/// a count gone wrong (a burst of callbacks off the refreshes) cannot hold it at a fraction or a
/// multiple of the real one; while the gaps say nothing (frames sparse), it stays, and
/// before they have said anything the caller's fallback serves.
class GapPeriod
{
public:
    /// A report at ust after one at lastust (0: none).
    void add(std::int64_t lastust, std::int64_t ust);
    /// The period in microseconds: fallback until the gaps have told one.
    double period(double fallback) const { return period_ > 0 ? period_ : fallback; }

private:
    static constexpr std::size_t kGaps = 31;
    static constexpr std::int64_t kLongest = 34'500;
    static constexpr std::size_t kFewest = 12;
    /// Two gaps of one refresh differ by the compositor's ms and a little jitter.
    static constexpr std::int64_t kTolerance = 1'200;
    std::int64_t gaps_[kGaps] = {};
    std::size_t count_ = 0;
    std::size_t next_ = 0;
    double period_ = 0;
};

/// The compositor's frame callbacks (Wayland's wl_surface.frame) and, where it has them,
/// its presentation times (wp_presentation) as refreshes. A request has ask run on the GUI
/// thread (through post): it makes the compositor call back at its next refresh, sharing a
/// callback already asked for. The GUI thread tells every callback with called() and every
/// frame shown with presented(). A callback says when to draw: the refresh told is the
/// last one a frame was presented at (its time on the steady clock, its counter the
/// compositor's sequence, or where it has none its refreshes counted from the period it
/// gives). Before any presentation, the UST is the middle of the callback's ms (the
/// compositor's clock is the steady one, in whole ms modulo 2^32), and the MSC counts the
/// callbacks and the refreshes let pass between them, on the period of GapPeriod. Where
/// ask cannot (no surface of ours), the refresh is told 20 ms on from the timer service.
class CallbackRefreshSource final : public RefreshSource
{
public:
    using Post = std::function<void(std::function<void()>)>;
    /// A request whose callback never came (the surface gone) asks again after this long.
    static constexpr std::int64_t kAskAgainUs = 500'000;
    /// Callbacks more refreshes apart than this start the line of refreshes again.
    static constexpr std::uint64_t kPauseRefreshes = 8;

    CallbackRefreshSource(TimerService &timers, Post post, std::function<bool()> ask);
    ~CallbackRefreshSource() override;
    /// Callbacks of frames that go out anyway come within this long: an anchor waits for
    /// the next one rather than asking for one of its own.
    static constexpr std::int64_t kAnchorWaitUs = 250'000;

    void request() override;
    void anchor() override;
    void stop() override;
    /// While the callbacks are the clock (no presentation times).
    bool everyframe() const override;
    /// A frame callback came with the compositor's time ms (GUI thread).
    void called(std::uint32_t ms);
    /// A frame was shown at ust (steady clock, microseconds), the compositor's next refresh
    /// refreshns after it (0: not known), at its refresh counter seq (0: it has none)
    /// (GUI thread). Returns the refresh it was counted as.
    Refresh presented(std::int64_t ust, std::uint32_t refreshns, std::uint64_t seq);
    /// The refresh period the source counts with, in microseconds.
    double period() const;
    /// The last refresh counted, at its time on the line through the refreshes before it
    /// (a callback's time in whole ms says less).
    Refresh last() const;
    /// The steady clock's time in microseconds of a callback's ms, the service's time being
    /// nowus: the nearest such time; nowus where the compositor's clock is not ours.
    static std::int64_t ustof(std::uint32_t ms, std::int64_t nowus);

private:
    void arm();
    void fallback();
    /// The refresh at ust, counted (under mutex_).
    Refresh count(std::int64_t ust);
    /// The period counted with (under mutex_).
    double periodlocked() const;
    /// Delivers r when asked for (under lock, which it releases).
    void answer(std::unique_lock<std::mutex> &lock, const Refresh &r);

    TimerService &timers_;
    Post post_;
    std::function<bool()> ask_;
    mutable std::mutex mutex_;
    bool requested_ = false;
    bool stopped_ = false;
    std::int64_t askedat_ = 0;
    /// An anchor waits for the next callback (under mutex_).
    bool anchored_ = false;
    std::uint32_t fallback_ = 0;
    GapPeriod gaps_;
    /// The line through the callbacks counted: the period until the gaps tell one.
    std::unique_ptr<DisplayClock> clock_;
    std::uint64_t msc_ = 0;
    std::int64_t lastust_ = 0;
    // The last presentation: its refresh counted, its time and the compositor's counter
    // and period.
    std::uint64_t presentedmsc_ = 0;
    std::int64_t presentedust_ = 0;
    std::uint64_t lastseq_ = 0;
    double refresh_ = 0;
    /// The counter of the presentation last told (0: the compositor has none) and the
    /// period of the gaps between presentations.
    std::uint64_t seq_ = 0;
    GapPeriod presentgaps_;
    /// The next refresh told starts the line again: the first presentation's, or the first
    /// callback after a pause.
    bool newline_ = false;
};

} // namespace velmora
