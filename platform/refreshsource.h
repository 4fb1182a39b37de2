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

/// The compositor's frame callbacks (Wayland's wl_surface.frame) as refreshes. A request
/// has ask run on the GUI thread (through post): it makes the compositor call back at its
/// next refresh, sharing a callback already asked for. The GUI thread tells every callback
/// with called(), asked for or not. The UST is the callback's time, ms x 1000 (the
/// compositor's clock is the steady one, in ms modulo 2^32); the MSC counts the callbacks,
/// and the refreshes the compositor let pass between two that came more than a period
/// apart, so that it stays a counter of refreshes. Where ask cannot (no surface of ours),
/// the refresh is told 20 ms on from the timer service.
class CallbackRefreshSource final : public RefreshSource
{
public:
    using Post = std::function<void(std::function<void()>)>;
    /// A request whose callback never came (the surface gone) asks again after this long.
    static constexpr std::int64_t kAskAgainUs = 500'000;

    CallbackRefreshSource(TimerService &timers, Post post, std::function<bool()> ask);
    ~CallbackRefreshSource() override;
    /// Callbacks of frames that go out anyway come within this long: an anchor waits for
    /// the next one rather than asking for one of its own.
    static constexpr std::int64_t kAnchorWaitUs = 250'000;

    void request() override;
    void anchor() override;
    void stop() override;
    /// A frame callback came with the compositor's time ms (GUI thread).
    void called(std::uint32_t ms);
    /// The steady clock's time in microseconds of a callback's ms, the service's time being
    /// nowus: the nearest such time; nowus where the compositor's clock is not ours.
    static std::int64_t ustof(std::uint32_t ms, std::int64_t nowus);

private:
    void arm();
    void fallback();
    /// The refresh at ust, counted (under mutex_).
    Refresh count(std::int64_t ust);

    TimerService &timers_;
    Post post_;
    std::function<bool()> ask_;
    std::mutex mutex_;
    bool requested_ = false;
    bool stopped_ = false;
    std::int64_t askedat_ = 0;
    /// An anchor waits for the next callback (under mutex_).
    bool anchored_ = false;
    std::uint32_t fallback_ = 0;
    std::unique_ptr<DisplayClock> clock_; // the period, for the refreshes let pass
    std::uint64_t msc_ = 0;
    std::int64_t lastust_ = 0;
};

} // namespace velmora
