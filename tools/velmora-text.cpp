// velmora-text.cpp - the viewer's breaking and search from the command line.
//
//   velmora-text break FILE WIDTH
//   velmora-text find FILE WIDTH PATTERN [START]
#include "breaking.h"
#include "errors.h"
#include "matcher.h"
#include "records.h"
#include "textlist.h"

#include <charconv>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>
#include <sys/uio.h>
#include <unistd.h>

namespace
{

int usage()
{
    std::fputs("usage: velmora-text break FILE WIDTH\n"
               "       velmora-text find FILE WIDTH PATTERN [START]\n",
               stderr);
    return 2;
}

bool parseint(const char *text, long long lo, long long hi, long long &out)
{
    const char *end = text + std::strlen(text);
    const auto [ptr, ec] = std::from_chars(text, end, out);
    return ec == std::errc() && ptr == end && out >= lo && out <= hi;
}

velmora::TextList breakfile(const char *path, int width)
{
    return velmora::breaktext(velmora::readwholefile(path), width);
}

/// Writes all of iov[0..count) to standard output, resuming after partial writes.
bool writeall(iovec *iov, int count)
{
    while (count > 0) {
        const ssize_t w = ::writev(STDOUT_FILENO, iov, count);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        std::size_t left = static_cast<std::size_t>(w);
        while (count > 0 && left >= iov->iov_len) {
            left -= iov->iov_len;
            ++iov;
            --count;
        }
        if (count > 0) {
            iov->iov_base = static_cast<char *>(iov->iov_base) + left;
            iov->iov_len -= left;
        }
    }
    return true;
}

/// Each line followed by one LF, gathered straight from the list's buffer into batches
/// of writev: the line bytes are not copied on the way.
int writelines(const velmora::TextList &lines)
{
    static char lf = '\n';
    constexpr int kBatch = 1024; // IOV_MAX on Linux
    iovec iov[kBatch];
    int used = 0;
    char *const base = const_cast<char *>(lines.bytes().data());
    std::uint64_t begin = 0;
    for (const std::uint64_t end : lines.ends()) {
        if (end > begin)
            iov[used++] = iovec{base + begin, static_cast<std::size_t>(end - begin)};
        iov[used++] = iovec{&lf, 1};
        begin = end;
        if (used >= kBatch - 1) {
            if (!writeall(iov, used))
                return 1;
            used = 0;
        }
    }
    return writeall(iov, used) ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4)
        return usage();
    const std::string_view command = argv[1];
    long long width = 0;
    if (!parseint(argv[3], 1, 200, width)) {
        std::fputs("velmora-text: WIDTH must be a whole number from 1 to 200\n", stderr);
        return 2;
    }
    try {
        if (command == "break" && argc == 4)
            return writelines(breakfile(argv[2], static_cast<int>(width)));
        if (command == "find" && (argc == 5 || argc == 6)) {
            const std::string_view pattern = argv[4];
            if (pattern.empty() || pattern.size() > 32) {
                std::fputs("velmora-text: PATTERN must hold 1 to 32 bytes\n", stderr);
                return 2;
            }
            long long start = 0;
            if (argc == 6 && !parseint(argv[5], 0, 0x7FFFFFFF, start)) {
                std::fputs("velmora-text: START must be a whole number from 0\n", stderr);
                return 2;
            }
            const velmora::TextList lines = breakfile(argv[2], static_cast<int>(width));
            std::printf("%d\n",
                        velmora::findtext(lines, pattern, static_cast<std::int32_t>(start)));
            return 0;
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return usage();
}
