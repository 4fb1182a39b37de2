// textread.h - the reading of a text to be shown, watched by its load: how far it has
// come, a way to stop it, and a plain text ended at its first NUL byte.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>

namespace velmora {

/// What a load tells of its reading while it reads, and how it is stopped: the bytes read
/// so far of the size of the file being read; cancelled ends the reading at its next chunk.
struct ReadWatch {
    std::atomic<std::uint64_t> read{0};
    std::atomic<std::uint64_t> size{0};
    std::atomic<bool> cancelled{false};
    /// When set, a file whose first bytes it does not take for a book (or another
    /// container) is a plain text, read by readwholefile only up to its first NUL byte: the
    /// rest is never read.
    std::function<bool(std::string_view head)> isbook;
};

/// A reading stopped through its watch.
class ReadCancelled : public std::exception
{
public:
    const char *what() const noexcept override { return "reading cancelled"; }
};

/// While it lives, the reads of its thread (readwholefile) count their
/// bytes into watch and stop with ReadCancelled once it is cancelled. One a thread.
class WatchedReads
{
public:
    explicit WatchedReads(ReadWatch &watch);
    ~WatchedReads();
    WatchedReads(const WatchedReads &) = delete;
    WatchedReads &operator=(const WatchedReads &) = delete;
};

/// Told by a reader of the thread: a file of size bytes is read from its start.
void watchedfile(std::uint64_t size);
/// Told by a reader of the thread after each chunk: bytes more were read. Throws
/// ReadCancelled when the watch of the thread was cancelled.
void watchedchunk(std::uint64_t bytes);

/// Whether readwholefile of this thread is to end the file it reads at its first NUL byte:
/// when the watch of the thread has a plain-text test (isbook) and the file's first bytes
/// (at least 64 KiB, or the whole file when shorter) do not pass it.
bool watchedplain(std::string_view head);

} // namespace velmora
