// places.cpp - places in a text across breakings, book identities and the places file.
#include "places.h"

#include "records.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

namespace {

/// Where line i begins in the list's buffer.
std::uint64_t beginof(const TextList &list, std::size_t i)
{
    return i == 0 ? 0 : list.ends()[i - 1];
}

/// The line that holds the byte at buffer offset o; the last line when no line does.
std::size_t holderof(const TextList &list, std::uint64_t o)
{
    const std::vector<std::uint64_t> &ends = list.ends();
    const auto it = std::upper_bound(ends.begin(), ends.end(), o);
    return it == ends.end() ? ends.size() - 1 : static_cast<std::size_t>(it - ends.begin());
}

} // namespace

std::optional<TextPlace> placeofline(const TextList &list, std::int64_t line, std::uint64_t skip)
{
    if (line < 0 || static_cast<std::uint64_t>(line) >= list.count())
        return std::nullopt;
    const std::uint64_t begin = beginof(list, static_cast<std::size_t>(line));
    const std::size_t holder = holderof(list, begin);
    return TextPlace{skip + begin, holder - static_cast<std::uint64_t>(line)};
}

std::int64_t lineofplace(const TextList &list, const TextPlace &place, std::uint64_t skip)
{
    // A place inside the bytes this list leaves out (a byte order mark) is its first byte.
    const std::uint64_t o = place.offset > skip ? place.offset - skip : 0;
    const std::size_t holder = holderof(list, o);
    // Back over the empty lines that begin at the same byte, as far as the place asks.
    std::size_t line = holder;
    for (std::uint64_t k = 0;
         k < place.back && line > 0 && beginof(list, line - 1) == o && beginof(list, line) == o;
         ++k)
        --line;
    return static_cast<std::int64_t>(line);
}

std::int64_t moveline(const TextList &from, std::uint64_t fromskip, const TextList &to,
                      std::uint64_t toskip, std::int64_t line)
{
    // A line outside from, such as a negative one, has no place and is returned unchanged. The
    // test for an empty to also keeps lineofplace from searching a list without lines.
    const std::optional<TextPlace> place = placeofline(from, line, fromskip);
    if (!place || to.empty())
        return line;
    return lineofplace(to, *place, toskip);
}

BookIdentity identityof(std::uint64_t size, std::string_view head, std::string_view tail)
{
    // FNV-1a over the size's bytes, then the two ends: fixed, so the file stays readable
    // by every build.
    std::uint64_t h = 14695981039346656037ull;
    const auto mix = [&h](std::string_view bytes) {
        for (const char c : bytes) {
            // Through unsigned char, since a negative char would be sign-extended and change the
            // upper bits of h as well.
            h ^= static_cast<unsigned char>(c);
            h *= 1099511628211ull;
        }
    };
    char sizebytes[8];
    // Lowest byte first by shifting, so the hash does not depend on the processor's byte order.
    for (int k = 0; k < 8; ++k)
        sizebytes[k] = static_cast<char>((size >> (8 * k)) & 0xFF);
    mix(std::string_view(sizebytes, sizeof sizebytes));
    mix(head);
    mix(tail);
    return BookIdentity{size, h};
}

std::optional<BookIdentity> identifybook(const std::string &path)
{
    const int fd = openexisting(path, O_RDONLY);
    if (fd < 0)
        return std::nullopt;
    std::optional<BookIdentity> out;
    struct stat sb {
    };
    if (::fstat(fd, &sb) == 0 && sb.st_size >= 0) {
        const auto size = static_cast<std::uint64_t>(sb.st_size);
        const auto headsize =
            static_cast<std::size_t>(std::min<std::uint64_t>(size, kIdentityBytes));
        // The tail is the last 64 KiB that the head has not read already.
        const std::uint64_t tailfrom =
            std::max<std::uint64_t>(headsize, size > kIdentityBytes ? size - kIdentityBytes : 0);
        std::string head(headsize, '\0');
        std::string tail(static_cast<std::size_t>(size - tailfrom), '\0');
        const auto readat = [fd](std::string &into, std::uint64_t at) {
            std::size_t done = 0;
            while (done < into.size()) {
                // pread may give fewer bytes than asked, hence the loop. An error or an early end
                // of the file, as when it shrinks after fstat, leaves the book without an identity
                // rather than with one from partial bytes.
                const ssize_t r = ::pread(fd, into.data() + done, into.size() - done,
                                          static_cast<off_t>(at + done));
                if (r <= 0)
                    return false;
                done += static_cast<std::size_t>(r);
            }
            return true;
        };
        if (readat(head, 0) && readat(tail, tailfrom))
            out = identityof(size, head, tail);
    }
    ::close(fd);
    return out;
}

std::string bookpath(const std::string &path)
{
    for (const std::string &p : {path, withouttrailingblanks(path)}) {
        if (p.empty())
            continue;
        if (char *resolved = ::realpath(p.c_str(), nullptr)) {
            std::string out(resolved);
            std::free(resolved);
            return out;
        }
    }
    const std::string name = withouttrailingblanks(path);
    if (name.empty() || name.front() == '/')
        return name;
    char *here = ::getcwd(nullptr, 0);
    if (!here)
        return name;
    std::string out(here);
    std::free(here);
    return out + (out.back() == '/' ? "" : "/") + name;
}

std::string escapebytes(std::string_view bytes)
{
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        // Blanks and line feeds are escaped because they separate the fields and lines of the
        // places file, and the backslash because it begins an escape. "a b" becomes "a\x20b".
        if (c > 0x20 && c < 0x7F && c != '\\') {
            out += ch;
            continue;
        }
        out += "\\x";
        out += hex[c >> 4];
        out += hex[c & 0xF];
    }
    return out;
}

std::optional<std::string> unescapebytes(std::string_view text)
{
    const auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c <= 0x20 || c >= 0x7F)
            return std::nullopt;
        if (c != '\\') {
            out += text[i];
            continue;
        }
        // An escape takes four characters, so i + 3 must still lie inside the text. In "\x20" the
        // digits give 2 * 16 + 0 = 32, a blank; then i skips three and the loop's own step the
        // fourth.
        if (i + 3 >= text.size() || text[i + 1] != 'x')
            return std::nullopt;
        const int hi = digit(text[i + 2]);
        const int lo = digit(text[i + 3]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 3;
    }
    return out;
}

namespace {

/// Splits off the next field (up to a blank) of line.
std::string_view nextfield(std::string_view &line)
{
    // Two blanks in a row give an empty field, which number refuses.
    const std::size_t blank = line.find(' ');
    const std::string_view field = line.substr(0, blank);
    line = blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
    return field;
}

template <class T> bool number(std::string_view field, T &value, int base = 10)
{
    if (field.empty())
        return false;
    const char *end = field.data() + field.size();
    const auto [ptr, ec] = std::from_chars(field.data(), end, value, base);
    // The whole field must be used up, so "12a" fails, as does a value too large for T.
    return ec == std::errc() && ptr == end;
}

} // namespace

std::optional<BookPlace> Places::parseline(std::string_view line)
{
    // size hash offset time percent [title] path
    BookPlace book;
    if (!number(nextfield(line), book.identity.size) ||
        !number(nextfield(line), book.identity.hash, 16) || !number(nextfield(line), book.offset) ||
        !number(nextfield(line), book.time) || !number(nextfield(line), book.percent))
        return std::nullopt;
    if (book.percent < 0 || book.percent > 100 || line.empty())
        return std::nullopt;
    // Escaped fields hold no blank, so one left here means that a title stands before the path; a
    // second one makes the line invalid.
    if (line.find(' ') != std::string_view::npos) {
        std::optional<std::string> title = unescapebytes(nextfield(line));
        if (!title || title->empty() || line.find(' ') != std::string_view::npos)
            return std::nullopt;
        book.title = std::move(*title);
    }
    std::optional<std::string> path = unescapebytes(line);
    if (!path || path->empty())
        return std::nullopt;
    book.path = std::move(*path);
    return book;
}

std::string Places::lineof(const BookPlace &book)
{
    char hash[17];
    // 64 bits need at most 16 hex digits, so the conversion always fits. Zeros in front then bring
    // it to a fixed width: 1f gets fourteen of them.
    const auto [end, ec] = std::to_chars(hash, hash + 16, book.identity.hash, 16);
    (void)ec;
    std::string h(hash, end);
    h.insert(0, 16 - h.size(), '0');
    return std::to_string(book.identity.size) + ' ' + h + ' ' + std::to_string(book.offset) + ' ' +
           std::to_string(book.time) + ' ' + std::to_string(book.percent) + ' ' +
           (book.title.empty() ? std::string() : escapebytes(book.title) + ' ') +
           escapebytes(book.path);
}

void Places::parse(std::string_view text)
{
    books_.clear();
    while (!text.empty() && books_.size() < kMaxBooks) {
        const std::size_t lf = text.find('\n');
        const std::string_view line = text.substr(0, lf);
        text = lf == std::string_view::npos ? std::string_view() : text.substr(lf + 1);
        // A line that does not parse is skipped, so a damaged one costs only its own book and does
        // not count towards kMaxBooks.
        std::optional<BookPlace> book = parseline(line);
        if (!book)
            continue;
        // A book named twice keeps its first, latest line.
        const bool known = std::any_of(books_.begin(), books_.end(), [&](const BookPlace &b) {
            return b.identity == book->identity || b.path == book->path;
        });
        if (!known)
            books_.push_back(std::move(*book));
    }
}

std::string Places::text() const
{
    std::string out;
    for (const BookPlace &book : books_) {
        out += lineof(book);
        out += '\n';
    }
    return out;
}

void Places::read(const std::string &path)
{
    books_.clear();
    try {
        parse(readwholefile(path));
    } catch (const std::exception &) {
        // A places file that cannot be read is no error: the books start again.
        books_.clear();
    }
}

void Places::write(const std::string &path) const
{
    const std::string bytes = text();
    writerecord(path, bytes.data(), bytes.size());
}

// The book is taken by value, so a caller may pass an entry that find returned, although the
// erasing below destroys the original. Entries with the same identity or the same path go, which
// covers both a moved file and one with new contents. The new entry stands first, so the cut at
// kMaxBooks drops the oldest.
void Places::remember(BookPlace book)
{
    std::erase_if(books_, [&](const BookPlace &b) {
        return b.identity == book.identity || b.path == book.path;
    });
    books_.insert(books_.begin(), std::move(book));
    if (books_.size() > kMaxBooks)
        books_.resize(kMaxBooks);
}

void Places::merge(const Places &other)
{
    std::vector<BookPlace> all;
    all.reserve(books_.size() + other.books_.size());
    all.insert(all.end(), books_.begin(), books_.end());
    all.insert(all.end(), other.books_.begin(), other.books_.end());
    // Latest first; on the same second these before the other's, each in its own order.
    std::stable_sort(all.begin(), all.end(),
                     [](const BookPlace &a, const BookPlace &b) { return a.time > b.time; });
    books_.clear();
    for (BookPlace &book : all) {
        if (books_.size() == kMaxBooks)
            break;
        // The first of a book, or of a path, is the one stored last.
        const bool known = std::any_of(books_.begin(), books_.end(), [&](const BookPlace &b) {
            return b.identity == book.identity || b.path == book.path;
        });
        if (!known)
            books_.push_back(std::move(book));
    }
}

namespace {

/// An exclusive flock on a lock file, released (with its descriptor) when it goes.
class PlacesLock
{
public:
    PlacesLock(const std::string &path, std::chrono::steady_clock::time_point deadline)
    {
        // Never through a link: the lock file is created only as a file of its own beside
        // the places file. A viewer that may not write it still locks it, read-only.
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd_ < 0 && errno == EACCES)
            fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd_ < 0)
            return;
        // flock has no time-out: asked again every few milliseconds until the deadline.
        for (;;) {
            if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
                held_ = true;
                return;
            }
            if (errno != EWOULDBLOCK && errno != EINTR)
                return;
            if (std::chrono::steady_clock::now() >= deadline)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    ~PlacesLock()
    {
        if (fd_ >= 0)
            ::close(fd_); // releases the lock
    }
    PlacesLock(const PlacesLock &) = delete;
    PlacesLock &operator=(const PlacesLock &) = delete;
    bool held() const { return held_; }

private:
    int fd_ = -1;
    bool held_ = false;
};

} // namespace

std::string lockpathof(const std::string &path)
{
    const std::string name = withouttrailingblanks(path);
    const std::size_t slash = name.rfind('/');
    const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
    return name.substr(0, base) + '.' + name.substr(base) + ".lock";
}

bool storeplaces(const std::string &path, Places &places,
                 std::chrono::steady_clock::time_point deadline)
{
    const PlacesLock lock(lockpathof(path), deadline);
    if (!lock.held())
        return false;
    Places stored;
    stored.read(path);
    places.merge(stored);
    places.write(path);
    return true;
}

// Only the identity counts, so a book is found under a new path too. The pointer leads into books_
// and holds only until remember, parse or read changes it.
const BookPlace *Places::find(const BookIdentity &id) const
{
    const auto it = std::find_if(books_.begin(), books_.end(),
                                 [&](const BookPlace &b) { return b.identity == id; });
    return it == books_.end() ? nullptr : &*it;
}

} // namespace velmora
