// loadfile.cpp - a file's text as the viewer reads it, the last book's kept.
#include "book.h"

#include "records.h"

#include <sys/stat.h>

#include <memory>
#include <mutex>

namespace velmora::books {

namespace {

struct Key {
    std::string path;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = -1;
    timespec mtime{};

    bool operator==(const Key &o) const
    {
        return path == o.path && dev == o.dev && ino == o.ino && size == o.size &&
               mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
    }
};

/// The key of the file readwholefile reads: the path as given, else without its trailing
/// blanks; nullopt-like (size -1) when neither is there.
Key keyof(const std::string &path)
{
    Key k;
    k.path = path;
    struct stat sb {
    };
    if (::stat(path.c_str(), &sb) != 0 && ::stat(withouttrailingblanks(path).c_str(), &sb) != 0)
        return k;
    k.dev = sb.st_dev;
    k.ino = sb.st_ino;
    k.size = sb.st_size;
    k.mtime = sb.st_mtim;
    return k;
}

std::mutex cachelock;
Key cachedkey;
std::shared_ptr<const Reading> cached;

} // namespace

Reading readfile(const std::string &path)
{
    std::string bytes = readwholefile(path);
    if (!looksbook(bytes.data(), bytes.size())) {
        Reading plain;
        plain.text = std::move(bytes);
        return plain;
    }
    return readbook(std::move(bytes));
}

Reading loadfile(const std::string &path)
{
    const Key before = keyof(path);
    if (before.size >= 0) {
        const std::lock_guard lock(cachelock);
        if (cached && cachedkey == before)
            return *cached;
    }
    Reading fresh = readfile(path);
    if (fresh.kind == Kind::plain) {
        // A plain text is read as it is; the last book is no longer kept for it.
        const std::lock_guard lock(cachelock);
        cached.reset();
        return fresh;
    }
    auto reading = std::make_shared<const Reading>(std::move(fresh));
    // Kept only when the file did not change while it was read.
    if (before.size >= 0 && keyof(path) == before) {
        const std::lock_guard lock(cachelock);
        cachedkey = before;
        cached = reading;
    }
    return *reading;
}

} // namespace velmora::books
