// breaking.cpp - cutpiece, stripbreaks and the whole breaking.
#include "breaking.h"

#include "errors.h"
#include "utf8.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <sys/mman.h>
#include <utility>
#include <vector>

namespace velmora
{

std::string_view cutpiece(std::string_view rest, std::string_view breaks, std::uint8_t width)
{
    const std::string_view window = rest.substr(0, std::min<std::size_t>(width, rest.size()));
    for (const char b : breaks) {
        const std::size_t k = window.rfind(b);
        if (k != std::string_view::npos)
            return rest.substr(0, k + 1);
    }
    return window;
}

std::string stripbreaks(std::string_view piece)
{
    std::string line;
    line.reserve(piece.size());
    for (const char c : piece)
        if (c != '\r' && c != '\n')
            line.push_back(c);
    return line;
}

namespace
{

/// Bit i set when byte i of the 64 at p is CR, LF or NUL.
std::uint64_t stopmask(const char *p)
{
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i nul = _mm_setzero_si128();
    const auto hits = [&](int at) -> std::uint64_t {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + at));
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)),
                                         _mm_cmpeq_epi8(v, nul));
        return static_cast<std::uint32_t>(_mm_movemask_epi8(hit));
    };
    return hits(0) | hits(16) << 16 | hits(32) << 32 | hits(48) << 48;
#else
    std::uint64_t mask = 0;
    for (int i = 0; i < 64; ++i)
        if (p[i] == '\r' || p[i] == '\n' || p[i] == '\0')
            mask |= std::uint64_t{1} << i;
    return mask;
#endif
}

/// Index of the last c in the len bytes at p; len when there is none.
std::size_t findlast(const char *p, std::size_t len, char c)
{
    std::size_t end = len;
#if defined(__SSE2__)
    const __m128i cc = _mm_set1_epi8(c);
    while (end >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + end - 16));
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, cc)));
        if (mask != 0)
            return end - 16 + static_cast<std::size_t>(31 - __builtin_clz(mask));
        end -= 16;
    }
#endif
    while (end > 0) {
        --end;
        if (p[end] == c)
            return end;
    }
    return len;
}

/// Walks the text one stop (CR, LF or the NUL or end that ends the text) after the other.
/// The text is looked at in blocks of 64 bytes, each turned into a mask of its stops
/// once; the stop found last is remembered, so the pieces of a long line ask for it
/// without looking again.
class Stops
{
public:
    Stops(const char *text, std::size_t size) : text_(text), size_(size)
    {
        load(0);
        next_ = find(0);
    }

    /// The first stop at or after pos; size when the text has none.
    std::size_t next(std::size_t pos)
    {
        if (next_ < pos)
            next_ = find(pos);
        return next_;
    }
    /// True when the stop at e is a line end, false when the text ends there.
    bool islineend(std::size_t e) const { return e < size_ && text_[e] != '\0'; }
    /// Bytes taken by the line end at e: 2 for CR LF, else 1.
    std::size_t length(std::size_t e) const
    {
        return e + 1 < size_ && text_[e] == '\r' && text_[e + 1] == '\n' ? 2 : 1;
    }

private:
    std::size_t find(std::size_t pos)
    {
        if (pos >= size_)
            return size_;
        if ((pos >> 6) != block_)
            load(pos >> 6);
        std::uint64_t m = mask_ & (~std::uint64_t{0} << (pos & 63));
        while (m == 0) {
            if ((block_ + 1) << 6 >= size_)
                return size_;
            load(block_ + 1);
            m = mask_;
        }
        return (block_ << 6) + static_cast<std::size_t>(__builtin_ctzll(m));
    }
    void load(std::size_t block)
    {
        block_ = block;
        const std::size_t at = block << 6;
        if (at + 64 <= size_) {
            mask_ = stopmask(text_ + at);
            return;
        }
        // The last, short block: padded with a byte that is no stop, cut at the end.
        char tailbytes[64];
        std::memset(tailbytes, 'x', sizeof tailbytes);
        std::memcpy(tailbytes, text_ + at, size_ - at);
        mask_ = stopmask(tailbytes) & ((std::uint64_t{1} << (size_ - at)) - 1);
    }

    const char *text_;
    std::size_t size_;
    std::size_t block_ = 0;
    std::uint64_t mask_ = 0;
    std::size_t next_ = 0; // the first stop at or after every pos up to it
};

/// Asks for huge pages for a large block not touched yet (a hint; failures are ignored):
/// the offsets of a long book then cost a few page faults instead of one per 4 KiB.
void advisehuge(void *data, std::size_t size)
{
    constexpr std::uintptr_t huge = std::uintptr_t{2} << 20;
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(data) + huge - 1) & ~(huge - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(huge - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
}

/// The line end offsets being collected. The list grows towards the count the part
/// already broken predicts for the whole text, so that a long text is not copied over
/// and over and little capacity is left over at the end.
class Ends
{
public:
    Ends(std::size_t textsize, int width, std::size_t tail) : textsize_(textsize), tail_(tail)
    {
        reserve(textsize / (4 * static_cast<std::size_t>(width)) + tail + 1024);
    }
    std::size_t count() const { return ends_.size(); }
    void push(std::uint64_t end, std::size_t done)
    {
        if (ends_.size() == ends_.capacity())
            grow(done);
        ends_.push_back(end);
    }
    std::vector<std::uint64_t> finish(std::uint64_t end)
    {
        ends_.insert(ends_.end(), tail_, end);
        if (ends_.capacity() - ends_.size() > ends_.size() / 16 + 1024)
            ends_.shrink_to_fit();
        return std::move(ends_);
    }

private:
    void grow(std::size_t done)
    {
        const std::size_t have = ends_.size();
        const double predicted = static_cast<double>(have) * static_cast<double>(textsize_ + 2) /
                                 static_cast<double>(std::max<std::size_t>(done, 1)) * 1.03;
        std::size_t want = have + have / 8 + 1024;
        if (predicted < 1e15)
            want = std::max(want, static_cast<std::size_t>(predicted));
        reserve(want + tail_);
    }
    void reserve(std::size_t count)
    {
        ends_.reserve(count);
        advisehuge(ends_.data() + ends_.size(),
                   (ends_.capacity() - ends_.size()) * sizeof(std::uint64_t));
    }

    std::vector<std::uint64_t> ends_;
    std::size_t textsize_;
    std::size_t tail_;
};

/// Single bytes: every byte is one character.
struct ByteUnits {
    /// Moves pos over at most n characters, not beyond end; returns how many it passed.
    std::size_t advance(std::size_t &pos, std::size_t end, std::size_t n) const
    {
        const std::size_t k = std::min(n, end - pos);
        pos += k;
        return k;
    }
};

/// UTF-8 characters: a well-formed sequence is one character, any other byte one of its
/// own (utf8length). Runs of ASCII and of well-formed two- and three-byte sequences are
/// passed 16 bytes at a time, counting the bytes that are no continuation bytes; anything
/// else (four-byte sequences, E0, ED, ill-formed bytes) is taken one character at a time.
/// Line ends are ASCII and so never inside a character: the characters from any cut are
/// those the text has from its start.
class Utf8Units
{
public:
    explicit Utf8Units(const char *text) : text_(text) {}

    std::size_t advance(std::size_t &pos, std::size_t end, std::size_t n) const
    {
        std::size_t p = pos;
        std::size_t k = 0;
        while (k < n && p < end) {
#if defined(__SSE2__)
            if (end - p >= 16 && block(p, k, n))
                continue;
#endif
            p += utf8length(text_ + p, end - p);
            ++k;
        }
        pos = p;
        return k;
    }

private:
#if defined(__SSE2__)
    /// Passes the 16 bytes at p (all readable, p at a character's start) when they are
    /// ASCII or whole well-formed sequences of two or three bytes (a sequence that runs
    /// over the end of the block is left for the next step), at most n - k characters.
    /// False, with nothing moved, when the block holds anything else.
    bool block(std::size_t &p, std::size_t &k, std::size_t n) const
    {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text_ + p));
        const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(v));
        if (high == 0) {
            const std::size_t take = std::min<std::size_t>(16, n - k);
            p += take;
            k += take;
            return true;
        }
        // As signed bytes: 80..BF are -128..-65, C2..DF -62..-33, E1..EF -31..-17.
        const auto in = [&v](int lo, int hi) {
            return static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(
                _mm_cmpgt_epi8(v, _mm_set1_epi8(static_cast<char>(lo - 1))),
                _mm_cmplt_epi8(v, _mm_set1_epi8(static_cast<char>(hi + 1))))));
        };
        const unsigned cont = in(-128, -65);
        const unsigned lead2 = in(-62, -33);
        const unsigned lead3 =
            in(-31, -17) &
            ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(-19))));
        if ((high & ~(cont | lead2 | lead3)) != 0)
            return false; // E0, ED, four-byte leads or bytes that lead nothing
        std::size_t len = 16;
        if (((lead2 | lead3) & 0x8000) != 0)
            len = 15;
        if ((lead3 & 0x4000) != 0)
            len = 14;
        const unsigned valid = (1u << len) - 1;
        const unsigned l2 = lead2 & valid;
        const unsigned l3 = lead3 & valid;
        if (((l2 | l3) << 1 | l3 << 2) != (cont & valid))
            return false; // a continuation byte out of place, or one missing
        unsigned starts = ~cont & valid;
        const std::size_t chars = static_cast<std::size_t>(__builtin_popcount(starts));
        if (k + chars <= n) {
            p += len;
            k += chars;
            return true;
        }
        // The n-th character ends in the block: where character n - k + 1 starts.
        for (std::size_t r = n - k; r > 0; --r)
            starts &= starts - 1;
        p += static_cast<std::size_t>(__builtin_ctz(starts));
        k = n;
        return true;
    }
#endif

    const char *text_;
};

} // namespace

std::string jointext(std::string_view filebytes)
{
    std::string joined;
    joined.reserve(filebytes.size() + filebytes.size() / 16 + 2);
    Stops stops(filebytes.data(), filebytes.size());
    std::size_t pos = 0;
    for (;;) {
        const std::size_t e = stops.next(pos);
        const bool lineend = stops.islineend(e);
        if (!lineend && e == pos)
            break; // the text ends at the start of a line
        joined.append(filebytes.data() + pos, e - pos);
        joined += "\r\n";
        if (!lineend)
            break; // a last line without a line end of its own
        pos = e + stops.length(e);
    }
    return joined;
}

// The pieces are cut from the joined text without building it. In the joined text every
// line is followed by CR LF, so a CR lies in a window exactly when the end of a line does,
// and every line end takes two places whatever it was in the file. A piece either ends at
// the CR of the last line end within the window (its LF then begins the next piece and
// takes one of its places), or lies inside one line and is cut after the last blank, ".",
// ";" or "," of the window in that order, or is the whole window. The bytes of each line
// are moved to the front of the buffer as it is made: they never overtake the bytes not
// read yet, as lines hold no more bytes than the file gave for them.
namespace
{

/// Cuts the whole text at t into pieces and hands them to out: out.take(from, len) adds
/// bytes of the text to the piece being made, out.end(pos) closes it once the text up to
/// pos has been read. Returns false as soon as out.end does.
template <class U, class Out>
bool cutall(const char *t, std::size_t size, std::size_t w, const U &units, Out &out)
{
    Stops stops(t, size);
    std::size_t pos = 0;
    bool linestart = true; // pos is at the start of a line
    bool lf = false;       // the next piece begins with the LF of the line end cut before
    bool last = false;     // every line end has been taken: only that LF is left
    while (!last) {
        const std::size_t places = w - (lf ? 1 : 0);
        if (places == 0) {
            if (!out.end(pos)) // width 1: the LF alone
                return false;
            lf = false;
            continue;
        }
        std::size_t e = stops.next(pos);
        bool lineend = stops.islineend(e);
        if (!lineend && e == pos && linestart)
            break; // no line at all: the joined text is empty
        std::size_t windowend = pos;
        const std::size_t used0 = units.advance(windowend, e, places);
        if (used0 < places) {
            // Take every line whose CR lies in the window; the piece ends at the last one.
            std::size_t start = pos;
            std::size_t used = used0; // the place of that CR in the window
            for (;;) {
                out.take(start, e - start);
                if (!lineend) {
                    pos = e; // the missing line end of the last line
                    last = true;
                    break;
                }
                pos = e + stops.length(e);
                const std::size_t e2 = stops.next(pos);
                const bool lineend2 = stops.islineend(e2);
                if (!lineend2 && e2 == pos) {
                    last = true; // the text ends with this line end
                    break;
                }
                if (used + 2 >= places)
                    break;
                std::size_t at = pos;
                const std::size_t used2 = used + 2 + units.advance(at, e2, places - used - 2);
                if (used2 >= places)
                    break;
                start = pos;
                e = e2;
                lineend = lineend2;
                used = used2;
            }
            if (!out.end(pos))
                return false;
            linestart = true;
            lf = true;
            continue;
        }
        // The window lies inside one line. The break characters are ASCII, so each is a
        // character of its own and a cut after one falls between characters.
        const char *window = t + pos;
        const std::size_t bytes = windowend - pos;
        std::size_t len = bytes;
        for (const char b : kBreaks.substr(1)) {
            const std::size_t k = findlast(window, bytes, b);
            if (k < bytes) {
                len = k + 1;
                break;
            }
        }
        out.take(pos, len);
        pos += len;
        if (!out.end(pos))
            return false;
        linestart = false;
        lf = false;
    }
    // The last LF of a joined text is a piece of its own; an empty joined text gives
    // one empty piece.
    return out.end(pos);
}

/// Cuts the text at t in the given units.
template <class Out>
bool cutall(const char *t, std::size_t size, std::size_t w, Units units, Out &out)
{
    if (units == Units::utf8)
        return cutall(t, size, w, Utf8Units(t), out);
    return cutall(t, size, w, ByteUnits{}, out);
}

/// Bytes at the start of the text that are not part of it: a UTF-8 byte order mark.
std::size_t skipped(std::string_view text, Units units)
{
    return units == Units::utf8 && text.starts_with(kUtf8Bom) ? kUtf8Bom.size() : 0;
}

/// The lines gathered at the front of the text's own buffer, with their end offsets. The
/// bytes of each line never overtake the bytes not read yet, as lines hold no more bytes
/// than the file gave for them.
class InPlace
{
public:
    /// The text begins skip bytes into the buffer at t; its lines are gathered from t on.
    InPlace(char *t, std::size_t skip, std::size_t size, Ends &ends)
        : t_(t), skip_(skip), size_(size), ends_(ends)
    {
    }
    void take(std::size_t from, std::size_t len)
    {
        // Once the lines lag 64 bytes or more behind the text, a short line is moved as
        // one block of 64 bytes: the bytes written past it fall on text already taken.
        const std::size_t at = from + skip_;
        if (len <= 64 && at - out_ >= 64 && from + 64 <= size_)
            std::memcpy(t_ + out_, t_ + at, 64);
        else if (at != out_)
            std::memmove(t_ + out_, t_ + at, len);
        out_ += len;
    }
    bool end(std::size_t pos)
    {
        ends_.push(out_, pos);
        return true;
    }
    std::size_t out() const { return out_; }

private:
    char *t_;
    std::size_t skip_;
    std::size_t size_; // of the text after the skipped bytes
    Ends &ends_;
    std::size_t out_ = 0; // end of the line bytes gathered at the front
};

/// The lines, each followed by LF, gathered in a small block that is handed to a sink
/// whenever it fills.
class Streamed
{
public:
    Streamed(const char *t, std::size_t size, LineSink &sink)
        : t_(t), size_(size), sink_(sink), block_(new char[kBlock + kSpare])
    {
    }
    void take(std::size_t from, std::size_t len)
    {
        // A piece holds at most kMaxWidth characters, so a short line may be copied as
        // one block of 64 bytes into the spare room after it.
        if (len <= 64 && from + 64 <= size_)
            std::memcpy(block_.get() + used_, t_ + from, 64);
        else
            std::memcpy(block_.get() + used_, t_ + from, len);
        used_ += len;
    }
    bool end(std::size_t)
    {
        block_[used_++] = '\n';
        return used_ < kBlock || flush();
    }
    bool flush()
    {
        const bool ok = used_ == 0 || sink_.write(block_.get(), used_);
        used_ = 0;
        return ok;
    }

private:
    static constexpr std::size_t kBlock = std::size_t{1} << 17;
    // One piece (up to four bytes a character) and a 64-byte block past it.
    static constexpr std::size_t kSpare = 4 * kMaxWidth + 128;

    const char *t_;
    std::size_t size_;
    LineSink &sink_;
    std::unique_ptr<char[]> block_;
    std::size_t used_ = 0;
};

} // namespace

// The pieces are cut from the joined text without building it. In the joined text every
// line is followed by CR LF, so a CR lies in a window exactly when the end of a line does,
// and every line end takes two places whatever it was in the file. A piece either ends at
// the CR of the last line end within the window (its LF then begins the next piece and
// takes one of its places), or lies inside one line and is cut after the last blank, ".",
// ";" or "," of the window in that order, or is the whole window. The bytes of each line
// are moved to the front of the buffer as it is made.
TextList breaktext(std::string &&filebytes, int width, std::size_t tail, Units units)
{
    if (width < kMinWidth || width > kMaxWidth)
        throwrangeerror();
    std::string buffer = std::move(filebytes);
    const std::size_t skip = skipped(buffer, units);
    const std::size_t size = buffer.size() - skip;
    Ends ends(size, width, tail);
    InPlace out(buffer.data(), skip, size, ends);
    cutall(buffer.data() + skip, size, static_cast<std::size_t>(width), units, out);

    std::vector<std::uint64_t> offsets = ends.finish(out.out());
    buffer.resize(out.out());
    if (buffer.capacity() - buffer.size() > buffer.size() / 16 + 4096)
        buffer.shrink_to_fit();
    TextList list;
    list.assign(std::move(buffer), std::move(offsets));
    return list;
}

bool writebroken(std::string_view filebytes, int width, LineSink &sink, Units units)
{
    if (width < kMinWidth || width > kMaxWidth)
        throwrangeerror();
    const std::string_view text = filebytes.substr(skipped(filebytes, units));
    Streamed out(text.data(), text.size(), sink);
    return cutall(text.data(), text.size(), static_cast<std::size_t>(width), units, out) &&
           out.flush();
}

void breaktext(std::string_view filebytes, int width, TextList &out, Units units)
{
    // Only the text before a NUL is copied; the bytes after it are never read.
    TextList lines =
        breaktext(std::string(filebytes.substr(0, filebytes.find('\0'))), width, 0, units);
    if (out.empty())
        out.swap(lines);
    else
        out.append(lines);
}

} // namespace velmora
