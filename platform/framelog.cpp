// framelog.cpp - the writing thread of a line log.
#include "framelog.h"

#include <chrono>

namespace velmora {

// Appends lines to a file from a background thread. Callers put lines into queued_ under mutex_,
// and run() swaps the whole batch out and writes it unlocked. If the file didn't open, no thread
// starts and add() does nothing.
FrameLog::FrameLog(const std::string &path) : file_(std::fopen(path.c_str(), "a"))
{
    if (file_)
        thread_ = std::thread([this] { run(); });
}

FrameLog::~FrameLog()
{
    if (!file_)
        return;
    {
        // Set under the lock, so the writer can't miss it between testing its condition and
        // falling asleep.
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
    std::fclose(file_);
}

void FrameLog::add(std::string line)
{
    if (!file_)
        return;
    {
        std::lock_guard lock(mutex_);
        if (queued_.size() >= kMaxQueued)
            return;
        queued_.push_back(std::move(line));
    }
    wake_.notify_one();
}

void FrameLog::run()
{
    std::vector<std::string> lines;
    std::unique_lock lock(mutex_);
    for (;;) {
        // Asleep while nothing is queued; after a write, lines gather for a while.
        wake_.wait(lock, [this] { return stop_ || !queued_.empty(); });
        lines.swap(queued_);
        const bool last = stop_;
        lock.unlock();
        for (const std::string &line : lines) {
            std::fwrite(line.data(), 1, line.size(), file_);
            std::fputc('\n', file_);
        }
        std::fflush(file_);
        lines.clear();
        lock.lock();
        // A line queued during the last write gets another round before the thread ends.
        if (last && queued_.empty())
            return;
        // Only stop_ cuts this pause short; new lines wait it out.
        wake_.wait_for(lock, std::chrono::milliseconds(250), [this] { return stop_; });
    }
}

} // namespace velmora
