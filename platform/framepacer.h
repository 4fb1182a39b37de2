// framepacer.h - frames made at the display's refreshes, one per refresh while needed.
#pragma once

#include "refreshsource.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace velmora {

class TimerService;

/// The display's clock learnt from its refreshes: a straight line through the last
/// refresh times (UST over MSC), so that one late report does not move the frames.
class DisplayClock
{
public:
    /// The period assumed before two refreshes are known, in microseconds (60 Hz).
    static constexpr double kDefaultPeriod = 1e6 / 60;
    /// The refreshes the line is fitted to, by default.
    static constexpr std::size_t kSamples = 64;
    /// The refreshes a line is fitted to that follows a compositor's timer: its refreshes
    /// drift by a little at each (a timer set again from each one), so only the last second
    /// or so lie on one line.
    static constexpr std::size_t kFollowed = 32;

    /// A line through the last samples refreshes.
    explicit DisplayClock(std::size_t samples = kSamples) : window_(samples) {}
    /// The line goes on through the last samples refreshes.
    void setwindow(std::size_t samples);

    /// A refresh reported by the display. A counter that goes back or jumps, or times far
    /// off the line a few times in a row, start the line again (another display, another
    /// mode), and so does newline (another clock) with period (0: the period stays until
    /// the new line has its own).
    void add(std::uint64_t msc, std::int64_t ust, bool newline = false, double period = 0);
    bool known() const { return !samples_.empty(); }
    /// Whether the line rests on enough refreshes to be followed without reports.
    bool trusted() const { return samples_.size() >= kTrusted; }
    /// The time of the newest refresh reported (0 before any).
    std::int64_t newest() const { return samples_.empty() ? 0 : samples_.back().second; }
    /// The last refresh on the line at or before ust.
    std::uint64_t before(std::int64_t ust) const;
    /// The time of refresh msc on the line.
    std::int64_t at(std::uint64_t msc) const;
    /// The refresh period in microseconds.
    double period() const { return period_; }

private:
    void fit();

    /// From this many samples on, a refresh far off the line is doubted.
    static constexpr std::size_t kTrusted = 8;
    std::size_t window_;
    std::deque<std::pair<std::uint64_t, std::int64_t>> samples_;
    double period_ = kDefaultPeriod;
    // The line: ust = base_ + period_ * (msc - basemsc_).
    std::uint64_t basemsc_ = 0;
    double base_ = 0;
    int misses_ = 0; // refreshes in a row far off the line
};

/// Makes frames on the display's clock. want() says that something changed: a frame is
/// made at the next refresh on the display's line when the display reported lately, else
/// at the refresh after the one it is asked to report. While moving() holds, a frame is
/// made at every refresh. Each frame runs paint on the timer service's thread at the
/// refresh's time, in order with the other ticks there, so it shows exactly the scroll
/// ticks due by then. A refresh reported by the display schedules the frame of the
/// refresh after it; from there each frame schedules the next on the display's clock,
/// which a report every few frames keeps on the display's refreshes. Nothing runs while
/// nothing is wanted and nothing moves.
class FramePacer
{
public:
    /// The refresh a frame is made for, and whether the text moved when it was asked for.
    struct Frame {
        std::int64_t ust = 0;
        std::uint64_t msc = 0;
        bool moving = false;
    };
    using Paint = std::function<void(const Frame &)>;
    /// How long the display's line is followed without a report (microseconds): clocks 50
    /// ppm apart part by half a millisecond in this time, well within a refresh.
    static constexpr std::int64_t kFreshUs = 10'000'000;

    FramePacer(TimerService &timers, std::unique_ptr<RefreshSource> source, Paint paint,
               std::function<bool()> moving);
    ~FramePacer();
    FramePacer(const FramePacer &) = delete;
    FramePacer &operator=(const FramePacer &) = delete;

    /// Something the frame shows changed; from any thread.
    void want();
    /// Ends the frames: afterwards no paint begins and none runs (from the GUI thread, not
    /// from a tick).
    void stop();
    RefreshSource &source() { return *source_; }

private:
    void refreshed(const Refresh &r);
    /// Schedules the frame of the first refresh after after still to come (under mutex_).
    void schedule(std::uint64_t after);
    /// The frame of refresh msc, at its time at (timer thread).
    void frame(std::uint64_t msc, std::int64_t at);
    /// The time of the frame of refresh msc (under mutex_).
    std::int64_t frametime(std::uint64_t msc) const;

    /// A frame is scheduled at least this long before its refresh (microseconds).
    static constexpr std::int64_t kGuard = 300;
    /// On a source that tells every frame's refresh, a frame is made this long after the
    /// refresh it is made for: it goes out for the next one.
    static constexpr std::int64_t kAfterRefresh = 1'500;
    /// How far a frame follows the display's line beyond a period after the frame before.
    static constexpr std::int64_t kSlew = 50;
    /// Frames in a row between two reports of the display while they follow one another.
    static constexpr int kAnchor = 8;
    TimerService &timers_;
    std::unique_ptr<RefreshSource> source_;
    Paint paint_;
    std::function<bool()> moving_;
    std::atomic<bool> wanted_{false};
    std::atomic<bool> stopped_{false};
    std::atomic<bool> chaining_{false}; // a frame is scheduled, and schedules the next
    std::mutex mutex_;                  // what follows
    DisplayClock clock_;
    /// The source tells every frame's refresh (RefreshSource::everyframe).
    bool follow_ = false;
    /// The time on the line a frame of refresh msc is made at (under mutex_).
    std::int64_t online(std::uint64_t msc) const;
    /// The frames' count has left the line's (a line learnt again): it takes the line's
    /// (under mutex_).
    bool offline() const;
    std::uint64_t lastmsc_ = 0;         // the last refresh a frame was scheduled for
    std::int64_t lastat_ = 0;           // and its time
    std::deque<std::uint32_t> pending_; // the timers of scheduled frames (some may have run)
    int sinceanchor_ = 0;               // frames since the display last reported
};

} // namespace velmora
