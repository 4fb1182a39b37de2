// framelog.h - lines appended to a file by a thread of their own.
#pragma once

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velmora {

/// A file that lines are appended to. add() only queues the line: a thread of the log's
/// own writes them, a few times a second at most, so the caller never waits for the
/// disk. Lines still queued are written when the log goes.
class FrameLog
{
public:
    /// Opens path for appending; ok() tells whether it could.
    explicit FrameLog(const std::string &path);
    ~FrameLog();
    FrameLog(const FrameLog &) = delete;
    FrameLog &operator=(const FrameLog &) = delete;

    bool ok() const { return file_ != nullptr; }
    /// Queues one line (without its line feed). Beyond a bound of queued lines, lines are
    /// dropped rather than held.
    void add(std::string line);

private:
    void run();

    static constexpr std::size_t kMaxQueued = 1 << 16;
    std::FILE *file_ = nullptr;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<std::string> queued_;
    bool stop_ = false;
    std::thread thread_;
};

} // namespace velmora
