// records.cpp - raw record transfer and whole-file reading over POSIX calls.
#include "records.h"

#include "errors.h"
#include "hugepages.h"
#include "textread.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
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
class FileHandle
{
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

/// Reads up to size bytes; returns how many were read (fewer only at the end of the file).
std::size_t readfully(int fd, char *out, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t r = ::read(fd, out + done, size - done);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            throwreaderror(errno);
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
            throwwriteerror(errno);
        }
        if (w == 0)
            throwwriteerror();
        done += static_cast<std::size_t>(w);
    }
}

bool isregular(int fd)
{
    struct stat sb {
    };
    return ::fstat(fd, &sb) == 0 && S_ISREG(sb.st_mode);
}

} // namespace

int openexisting(const std::string &path, int flags)
{
    int reason = ENOENT;
    for (const std::string &p : {path, withouttrailingblanks(path)}) {
        if (p.empty())
            continue;
        // O_NONBLOCK: a FIFO or device named by a hostile path must not hang the viewer.
        const int fd = ::open(p.c_str(), flags | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) {
            reason = errno;
            continue;
        }
        if (isregular(fd))
            return fd;
        struct stat sb {
        };
        reason = ::fstat(fd, &sb) == 0 && S_ISDIR(sb.st_mode) ? EISDIR : 0;
        ::close(fd);
    }
    errno = reason;
    return -1;
}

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
        throwcannotopen(path, errno);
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

namespace {

/// The folder part of path with its "/", or "" for a bare name.
std::string folderof(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

/// Creates a new, empty temporary file in the folder open at dir (a dot-file, so no list
/// shows it) and returns its descriptor, or -1; name receives its name in that folder.
int createtemporary(int dir, std::string &name)
{
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = ".velmora-" + std::to_string(::getpid()) + '-' +
               std::to_string(counter.fetch_add(1)) + ".tmp";
        // 0644 as every created file, less the umask.
        const int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

/// Whether the file open at fd may be written over: a file of the user running the viewer,
/// or one that path itself names (with or without its trailing blanks, as it was opened),
/// not one reached through a symbolic link. Asked of the open file, so that a link put in
/// place of the name meanwhile changes nothing.
bool mayoverwrite(int fd, const std::string &path)
{
    struct stat file {
    };
    if (::fstat(fd, &file) != 0)
        return false;
    if (file.st_uid == ::geteuid())
        return true;
    for (const std::string &p : {path, withouttrailingblanks(path)}) {
        struct stat name {
        };
        if (!p.empty() && ::lstat(p.c_str(), &name) == 0 && !S_ISLNK(name.st_mode) &&
            name.st_dev == file.st_dev && name.st_ino == file.st_ino)
            return true;
    }
    return false;
}

} // namespace

void writerecord(const std::string &given, const void *record, std::size_t size)
{
    // A name with wildcards is a mask left in the file chooser's edit, never a file name.
    if (haswildcard(given))
        throwcannotcreate(given);
    // A created name loses its trailing blanks, as on the platform the files come from.
    std::string path = withouttrailingblanks(given);
    // A link is written through, to the file it names, but only to a file of the user
    // running the viewer: a link planted to another user's file (read by root, say) must
    // never replace it.
    struct stat link {
    };
    const bool islink = ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
    if (char *resolved = ::realpath(path.c_str(), nullptr)) {
        path = resolved;
        std::free(resolved);
    }
    // Only a regular file is replaced: a folder or a device of that name stays as it is.
    struct stat old {
    };
    const bool exists = ::stat(path.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode))
        throwcannotcreate(given, S_ISDIR(old.st_mode) ? EISDIR : 0);
    if (islink && exists && old.st_uid != ::geteuid())
        throwlinktoother(given, "Cannot create file ");

    // The folder is held open from here on, and the file looked at above must still be the
    // one it holds under that name: a folder or a name changed for a link meanwhile cannot
    // make the rename replace another file.
    const std::string folder = folderof(path);
    const std::string name = path.substr(folder.size());
    FileHandle dir(::open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid())
        throwcannotcreate(given, errno);
    if (exists) {
        struct stat now {
        };
        if (::fstatat(dir.get(), name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
            now.st_dev != old.st_dev || now.st_ino != old.st_ino)
            throwcannotcreate(given);
    }

    // The new image goes beside the old file and takes its place in one rename: a write
    // that fails (a full disk) leaves the old file whole.
    std::string temporary;
    FileHandle fd(createtemporary(dir.get(), temporary));
    if (!fd.valid())
        throwcannotcreate(given, errno);
    try {
        if (exists)
            (void)::fchmod(fd.get(), old.st_mode & 07777); // the old file's permissions
        writefully(fd.get(), static_cast<const char *>(record), size);
        if (::fsync(fd.get()) != 0)
            throwwriteerror(errno);
        if (::renameat(dir.get(), temporary.c_str(), dir.get(), name.c_str()) != 0)
            throwcannotcreate(given, errno);
    } catch (...) {
        ::unlinkat(dir.get(), temporary.c_str(), 0);
        throw;
    }
}

void overwriterecord(const std::string &path, const void *record, std::size_t size)
{
    FileHandle fd(openexisting(path, O_WRONLY));
    if (!fd.valid())
        throwcannotopen(path, errno);
    if (!mayoverwrite(fd.get(), path))
        throwlinktoother(path, "Cannot open file ");
    writefully(fd.get(), static_cast<const char *>(record), size);
}

std::string readwholefile(const std::string &path)
{
    FileHandle fd(openexisting(path, O_RDONLY));
    if (!fd.valid())
        throwcannotopen(path, errno);
    struct stat sb {
    };
    if (::fstat(fd.get(), &sb) != 0)
        throwreaderror(errno);
    // Read through a small buffer that stays in the cache and append: the text's own
    // memory is then written once, not zeroed first and filled afterwards. Reading on
    // until the end also takes what a file grown since fstat holds.
    const std::size_t expected = sb.st_size > 0 ? static_cast<std::size_t>(sb.st_size) : 0;
    watchedfile(expected); // a load tells how far its reading has come
    std::vector<char> chunk(std::size_t{1} << 18);
    std::size_t got = readfully(fd.get(), chunk.data(), chunk.size());
    watchedchunk(got);
    // A plain text read for a load ends at its first NUL byte: the rest is never read.
    const bool tonul = watchedplain(std::string_view(chunk.data(), got));
    std::string bytes;
    for (bool first = true;; first = false) {
        if (const void *nul = tonul ? std::memchr(chunk.data(), 0, got) : nullptr) {
            bytes.append(chunk.data(),
                         static_cast<std::size_t>(static_cast<const char *>(nul) - chunk.data()));
            break;
        }
        if (first) {
            bytes.reserve(expected);
            // Only a book of many megabytes is worth the hint.
            if (expected >= std::size_t{4} << 20)
                advisehugepages(bytes.data(), expected);
        }
        bytes.append(chunk.data(), got);
        if (got < chunk.size())
            break;
        got = readfully(fd.get(), chunk.data(), chunk.size());
        watchedchunk(got);
    }
    // A NUL early in a large text leaves most of the memory reserved for it unused.
    if (bytes.capacity() - bytes.size() > (std::size_t{16} << 20))
        bytes.shrink_to_fit();
    return bytes;
}

} // namespace velmora
