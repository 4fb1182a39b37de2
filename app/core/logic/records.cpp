// records.cpp - raw record transfer and whole-file reading over POSIX calls.
#include "records.h"

#include "errors.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace velmora {

void ShortString::assign(std::string_view text)
{
    const std::size_t n = std::min<std::size_t>(text.size(), 255);
    if (n > 0) // an empty view may have no data at all
        std::memcpy(chars, text.data(), n);
    len = static_cast<std::uint8_t>(n);
}

void ShortString::copyfrom(const ShortString &other)
{
    std::memcpy(chars, other.chars, other.len);
    len = other.len;
}

namespace {

/// Closes a descriptor on every way out.
class FileHandle {
public:
    explicit FileHandle(int fd) : fd_(fd) {}
    ~FileHandle()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileHandle(const FileHandle &) = delete;
    FileHandle &operator=(const FileHandle &) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

private:
    int fd_;
};

/// Asks for huge pages for a large buffer not touched yet: a book of many megabytes then
/// costs a few page faults instead of one per 4 KiB. Only a hint; failures are ignored.
void advisehugepages(char *data, std::size_t size)
{
    constexpr std::uintptr_t huge = 2u << 20;
    if (size < 2 * huge)
        return;
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(data) + huge - 1) & ~(huge - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(huge - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
}

/// Reads up to size bytes; returns how many were read (fewer only at the end of the file).
std::size_t readfully(int fd, char *out, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t r = ::read(fd, out + done, size - done);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            throwreaderror();
        }
        if (r == 0)
            break;
        done += static_cast<std::size_t>(r);
    }
    return done;
}

void writefully(int fd, const char *data, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t w = ::write(fd, data + done, size - done);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            throwwriteerror();
        }
        if (w == 0)
            throwwriteerror();
        done += static_cast<std::size_t>(w);
    }
}

bool isregular(int fd)
{
    struct stat sb {};
    return ::fstat(fd, &sb) == 0 && S_ISREG(sb.st_mode);
}

/// Opens an existing regular file, trying the path without trailing blanks as well.
int openexisting(const std::string &path, int flags)
{
    for (const std::string &p : {path, withouttrailingblanks(path)}) {
        if (p.empty())
            continue;
        // O_NONBLOCK: a FIFO or device named by a hostile path must not hang the viewer.
        const int fd = ::open(p.c_str(), flags | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            continue;
        if (isregular(fd))
            return fd;
        ::close(fd);
    }
    return -1;
}

} // namespace

std::string withouttrailingblanks(const std::string &path)
{
    std::size_t end = path.size();
    while (end > 0 && path[end - 1] == ' ')
        --end;
    return path.substr(0, end);
}

void readrecord(const std::string &path, void *record, std::size_t size)
{
    FileHandle fd(openexisting(path, O_RDONLY));
    if (!fd.valid())
        throwcannotopen(path);
    std::vector<char> buffer(size);
    if (readfully(fd.get(), buffer.data(), size) != size)
        throwreaderror();
    std::memcpy(record, buffer.data(), size);
}

bool haswildcard(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    return path.find_first_of("*?", start) != std::string::npos;
}

void writerecord(const std::string &path, const void *record, std::size_t size)
{
    // A name with wildcards is a mask left in the file chooser's edit, never a file name.
    if (haswildcard(path))
        throwcannotcreate(path);
    FileHandle fd(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0644));
    if (!fd.valid() || !isregular(fd.get()))
        throwcannotcreate(path);
    writefully(fd.get(), static_cast<const char *>(record), size);
}

void overwriterecord(const std::string &path, const void *record, std::size_t size)
{
    FileHandle fd(openexisting(path, O_WRONLY));
    if (!fd.valid())
        throwcannotopen(path);
    writefully(fd.get(), static_cast<const char *>(record), size);
}

std::string readwholefile(const std::string &path)
{
    FileHandle fd(openexisting(path, O_RDONLY));
    if (!fd.valid())
        throwcannotopen(path);
    struct stat sb {};
    if (::fstat(fd.get(), &sb) != 0)
        throwreaderror();
    // Read through a small buffer that stays in the cache and append: the text's own
    // memory is then written once, not zeroed first and filled afterwards. Reading on
    // until the end also takes what a file grown since fstat holds.
    std::string bytes;
    const std::size_t expected = sb.st_size > 0 ? static_cast<std::size_t>(sb.st_size) : 0;
    bytes.reserve(expected);
    advisehugepages(bytes.data(), expected);
    std::vector<char> chunk(std::size_t{1} << 18);
    for (;;) {
        const std::size_t got = readfully(fd.get(), chunk.data(), chunk.size());
        bytes.append(chunk.data(), got);
        if (got < chunk.size())
            break;
    }
    return bytes;
}

} // namespace velmora
