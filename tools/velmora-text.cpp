// velmora-text.cpp - the viewer's breaking and search from the command line.
//
//   velmora-text break [--utf8] [--keep-line-ends] FILE WIDTH
//   velmora-text find [--utf8] [--keep-line-ends] FILE WIDTH PATTERN [START]
//   velmora-text text FILE
//   velmora-text --help | --version
//
// --utf8 works as the viewer does under the UTF-8 charset: the width counts characters,
// PATTERN is UTF-8 and the lines are compared by character. --keep-line-ends breaks as
// the viewer does with KEEP LINE ENDS: every line end ends a line. A book (EPUB, FB2,
// packed or not) is read as its text, which is UTF-8, and broken as the viewer breaks a
// book: it implies both. text writes the text the viewer breaks.
#include "book.h"
#include "breaking.h"
#include "errors.h"
#include "matcher.h"
#include "records.h"
#include "textlist.h"
#include "textread.h"
#include "utf8.h"

#include <charconv>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char kUsage[] =
    "usage: velmora-text break [--utf8] [--keep-line-ends] FILE WIDTH\n"
    "       velmora-text find [--utf8] [--keep-line-ends] FILE WIDTH PATTERN [START]\n"
    "       velmora-text text FILE\n";

int usage()
{
    std::fputs(kUsage, stderr);
    return 2;
}

/// --help and --version: what was asked for on standard output.
int answer(const char *text)
{
    std::fputs(text, stdout);
    if (text == kUsage)
        std::fputs("\n"
                   "break writes the lines of FILE broken at WIDTH (1 to 200), one a line;\n"
                   "find prints the number of the first broken line at or after START that\n"
                   "holds PATTERN with about one character in five allowed to differ, or -1.\n"
                   "--utf8 counts characters of UTF-8 instead of bytes, as the viewer does\n"
                   "under its UTF-8 charset; --keep-line-ends ends a line at every line end\n"
                   "of the text, as the viewer does with KEEP LINE ENDS. A book is broken as\n"
                   "the viewer breaks it: both are implied.\n"
                   "\n"
                   "  --help     print this help and exit\n"
                   "  --version  print the version and exit\n",
                   stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

bool parseint(const char *text, long long lo, long long hi, long long &out)
{
    const char *end = text + std::strlen(text);
    const auto [ptr, ec] = std::from_chars(text, end, out);
    return ec == std::errc() && ptr == end && out >= lo && out <= hi;
}

/// A book's reason, as the viewer gives it, after the file's name.
class BookFailure : public std::runtime_error
{
public:
    BookFailure(const char *path, const velmora::books::BookError &e)
        : std::runtime_error(std::string("velmora-text: ") + path + ": " + e.what())
    {
    }
};

/// How the lines are broken: the units and what the line ends do.
struct Breaking {
    velmora::Units units = velmora::Units::bytes;
    velmora::LineEnds ends = velmora::LineEnds::joined;
};

/// The text of a file as the viewer reads it; a book is always broken by UTF-8 character
/// with its line ends kept.
std::string readtext(const char *path, Breaking &how)
{
    try {
        // As the viewer reads it: a plain text only up to its first NUL byte.
        velmora::ReadWatch watch;
        watch.isbook = [](std::string_view head) {
            return velmora::books::looksbook(head.data(), head.size());
        };
        const velmora::WatchedReads watched(watch);
        velmora::books::Reading r = velmora::books::readfile(path);
        if (r.kind == velmora::books::Kind::book)
            how = {velmora::Units::utf8, velmora::LineEnds::kept};
        return std::move(r.text);
    } catch (const velmora::books::BookError &e) {
        throw BookFailure(path, e);
    }
}

/// Standard output as the sink of the broken lines, resuming after partial writes.
class StdoutSink : public velmora::LineSink
{
public:
    bool write(const char *data, std::size_t size) override
    {
        while (size > 0) {
            const ssize_t w = ::write(STDOUT_FILENO, data, size);
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            data += w;
            size -= static_cast<std::size_t>(w);
        }
        return true;
    }
};

/// A file shrunk while it is mapped takes its pages away: reading them is a read error.
extern "C" void onbuserror(int)
{
    static const char message[] = "Stream read error\n";
    [[maybe_unused]] const ssize_t w = ::write(STDERR_FILENO, message, sizeof message - 1);
    ::_exit(1);
}

/// The bytes of a regular file mapped for reading (no copy and no fresh memory to clear),
/// when it holds bytes and holds no more than fstat said; empty otherwise, and the file is
/// then read by readwholefile, which also gives every error its text.
class MappedFile
{
public:
    explicit MappedFile(const char *path)
    {
        const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return;
        struct stat sb {
        };
        if (::fstat(fd, &sb) == 0 && S_ISREG(sb.st_mode) && sb.st_size > 0) {
            const std::size_t size = static_cast<std::size_t>(sb.st_size);
            void *p = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
            char more = 0;
            if (p != MAP_FAILED && ::pread(fd, &more, 1, sb.st_size) == 0) {
                data_ = static_cast<const char *>(p);
                size_ = size;
            } else if (p != MAP_FAILED) {
                ::munmap(p, size); // grown since fstat: read it to its end instead
            }
        }
        ::close(fd);
    }
    ~MappedFile()
    {
        if (data_ != nullptr)
            ::munmap(const_cast<char *>(data_), size_);
    }
    MappedFile(const MappedFile &) = delete;
    MappedFile &operator=(const MappedFile &) = delete;

    bool valid() const { return data_ != nullptr; }
    std::string_view bytes() const { return std::string_view(data_, size_); }

private:
    const char *data_ = nullptr;
    std::size_t size_ = 0;
};

/// Each line followed by one LF, written in large blocks as the breaking makes them.
int writelines(const char *path, int width, Breaking how)
{
    StdoutSink out;
    const MappedFile mapped(path);
    if (!mapped.valid() ||
        velmora::books::looksbook(mapped.bytes().data(), mapped.bytes().size())) {
        const std::string text = readtext(path, how);
        return velmora::writebroken(text, width, out, how.units, how.ends) ? 0 : 1;
    }
    struct sigaction bus {
    };
    bus.sa_handler = onbuserror;
    ::sigaction(SIGBUS, &bus, nullptr);
    return velmora::writebroken(mapped.bytes(), width, out, how.units, how.ends) ? 0 : 1;
}

} // namespace

/// The text the viewer breaks: a book's text, a plain file's bytes up to the first NUL.
int writetext(const char *path)
{
    Breaking how;
    const std::string text = readtext(path, how);
    const std::string_view shown = std::string_view(text).substr(0, text.find('\0'));
    StdoutSink out;
    return out.write(shown.data(), shown.size()) ? 0 : 1;
}

int main(int argc, char **argv)
{
    if (argc == 2 && std::string_view(argv[1]) == "--help")
        return answer(kUsage);
    if (argc == 2 && std::string_view(argv[1]) == "--version")
        return answer("velmora-text " VELMORA_VERSION "\n");
    if (argc == 3 && std::string_view(argv[1]) == "text") {
        try {
            return writetext(argv[2]);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
    }
    if (argc < 4)
        return usage();
    const std::string_view command = argv[1];
    // The options right after the command, in any order: the arguments after them keep
    // their places.
    Breaking how;
    for (;;) {
        const std::string_view option = argv[2];
        if (option == "--utf8")
            how.units = velmora::Units::utf8;
        else if (option == "--keep-line-ends")
            how.ends = velmora::LineEnds::kept;
        else
            break;
        for (int i = 2; i + 1 < argc; ++i)
            argv[i] = argv[i + 1];
        --argc;
        if (argc < 4)
            return usage();
    }
    long long width = 0;
    if (!parseint(argv[3], 1, 200, width)) {
        std::fputs("velmora-text: WIDTH must be a whole number from 1 to 200\n", stderr);
        return 2;
    }
    try {
        if (command == "break" && argc == 4)
            return writelines(argv[2], static_cast<int>(width), how);
        if (command == "find" && (argc == 5 || argc == 6)) {
            long long start = 0;
            if (argc == 6 && !parseint(argv[5], 0, 0x7FFFFFFF, start)) {
                std::fputs("velmora-text: START must be a whole number from 0\n", stderr);
                return 2;
            }
            Breaking found = how;
            std::string text = readtext(argv[2], found);
            const bool byutf8 = found.units == velmora::Units::utf8;
            const std::string_view pattern = argv[4];
            const std::size_t m = byutf8 ? velmora::utf8count(pattern) : pattern.size();
            if (m < 1 || m > 32) {
                std::fputs(byutf8 ? "velmora-text: PATTERN must hold 1 to 32 characters\n"
                                  : "velmora-text: PATTERN must hold 1 to 32 bytes\n",
                           stderr);
                return 2;
            }
            const velmora::TextList lines = velmora::breaktext(
                std::move(text), static_cast<int>(width), 0, found.units, found.ends);
            const auto from = static_cast<std::int32_t>(start);
            std::printf("%d\n", byutf8 ? velmora::findtextutf8(lines, pattern, from)
                                       : velmora::findtext(lines, pattern, from));
            return 0;
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return usage();
}
