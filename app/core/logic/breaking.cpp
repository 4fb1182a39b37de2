// breaking.cpp - cutpiece, stripbreaks and the whole breaking.
#include "breaking.h"

#include "errors.h"
#include "utf8.h"

#include <algorithm>
#include <array>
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

/// The number of bits set in m.
inline unsigned bitcount(std::uint64_t m)
{
    m = m - ((m >> 1) & 0x5555555555555555u);
    m = (m & 0x3333333333333333u) + ((m >> 2) & 0x3333333333333333u);
    m = (m + (m >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return static_cast<unsigned>((m * 0x0101010101010101u) >> 56);
}

/// For each byte value and r, the index of its set bit number r (from 0); 8 when none.
constexpr auto kSelectInByte = [] {
    std::array<std::array<std::uint8_t, 8>, 256> table{};
    for (unsigned v = 0; v < 256; ++v) {
        unsigned r = 0;
        for (auto &at : table[v])
            at = 8;
        for (unsigned i = 0; i < 8; ++i)
            if ((v >> i & 1) != 0)
                table[v][r++] = static_cast<std::uint8_t>(i);
    }
    return table;
}();

/// The index of set bit number r (from 0) of m; m has more than r bits set. Without
/// branches: the bits are counted per byte, the counts summed up byte by byte, the byte
/// where the sum passes r found by comparing all eight sums at once.
inline unsigned selectbit(std::uint64_t m, unsigned r)
{
    constexpr std::uint64_t ones = 0x0101010101010101u;
    constexpr std::uint64_t highs = 0x8080808080808080u;
    std::uint64_t b = m - ((m >> 1) & 0x5555555555555555u);
    b = (b & 0x3333333333333333u) + ((b >> 2) & 0x3333333333333333u);
    b = (b + (b >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    const std::uint64_t sums = b * ones; // byte i: the bits set in bytes 0..i
    const std::uint64_t atmost = ((r * ones) | highs) - sums;
    const unsigned k = static_cast<unsigned>((((atmost & highs) >> 7) * ones) >> 56);
    const unsigned before = static_cast<unsigned>(((sums << 8) >> (8 * k)) & 0xFF);
    return 8 * k + kSelectInByte[(m >> (8 * k)) & 0xFF][r - before];
}

/// UTF-8 characters: a well-formed sequence is one character, any other byte one of its
/// own (utf8length). The text is looked at in blocks of 64 bytes, each turned into the
/// mask of the bytes that begin a character. A block of ASCII, continuation bytes and
/// leads of two- to four-byte sequences whose continuation bytes are all where they
/// belong is well-formed: its characters begin at the bytes that are no continuation
/// bytes. Any other block (E0, ED, F0, F4, bytes that lead nothing, a sequence cut
/// short) is walked one character at a time. Line ends are ASCII and so never inside a
/// character: the characters from any cut are those the text has from its start.
class Utf8Units
{
public:
    Utf8Units(const char *text, std::size_t size) : text_(text), size_(size) {}

    /// Moves pos (the start of a character) over at most n characters, not beyond end
    /// (a line end or the end of the text); returns how many it passed. pos never goes
    /// back from one call to the next.
    std::size_t advance(std::size_t &pos, std::size_t end, std::size_t n)
    {
        if (n == 0 || pos >= end)
            return 0;
        std::size_t block = pos >> 6;
        std::uint64_t m = startsof(block, pos) & (~std::uint64_t{0} << (pos & 63));
        std::size_t k = 0;
        for (;;) {
            const std::size_t base = block << 6;
            const bool last = end <= base + 64;
            if (last && end < base + 64)
                m &= (std::uint64_t{1} << (end - base)) - 1;
            const std::size_t c = bitcount(m);
            if (k + c > n) {
                pos = base + selectbit(m, static_cast<unsigned>(n - k));
                return n;
            }
            k += c;
            if (last) {
                pos = end;
                return k;
            }
            ++block;
            m = startsof(block, pos);
        }
    }

private:
    /// Blocks kept: more than the widest window reaches ahead (four bytes a character).
    static constexpr std::size_t kKept = 32;
    static_assert(kKept * 64 > 4 * kMaxWidth + 128);

    /// The start mask of block, made once: the blocks are made in order, each from the
    /// carry of the one before. pos is where the breaking stands: the bytes before it
    /// may have been overwritten, so a block first made while pos lies in it is made
    /// from pos on (a character's start, and no later call looks before it).
    std::uint64_t startsof(std::size_t block, std::size_t pos)
    {
        while (made_ <= block) {
            unsigned from = carry_;
            if ((pos >> 6) == made_)
                from = std::max(from, static_cast<unsigned>(pos & 63));
            kept_[made_ % kKept] = starts(made_, from, carry_);
            ++made_;
        }
        return kept_[block % kKept];
    }

    /// The mask of the bytes of block that begin a character, from byte from on (a
    /// character's start; the bytes before it are not looked at: the breaking may have
    /// moved lines over them). carry: the bytes at the start of the next block that
    /// belong to the last character of this one.
    std::uint64_t starts(std::size_t block, unsigned from, unsigned &carry) const
    {
        const std::size_t base = block << 6;
        const char *p = text_ + base;
        char padded[64];
        if (base + 64 > size_) {
            // The last, short block: padded with ASCII, which no count reaches.
            std::memset(padded, 'x', sizeof padded);
            std::memcpy(padded, p, size_ - base);
            p = padded;
        }
        const std::uint64_t valid = ~std::uint64_t{0} << from;
        std::uint64_t high = 0;
        std::uint64_t cont = 0;
        std::uint64_t odd = 0;
        classify(p, high, cont, odd);
        high &= valid;
        if (high == 0) {
            carry = 0;
            return valid;
        }
        cont &= valid;
        const std::uint64_t leads = high & ~cont;
        std::uint64_t l3 = 0;
        std::uint64_t l4 = 0;
        if ((odd & leads) != 0 && !longleads(p, leads, l3, l4))
            return walk(block, from, carry);
        const std::uint64_t l2 = leads & ~(l3 | l4);
        const std::uint64_t need = (l2 | l3 | l4) << 1 | (l3 | l4) << 2 | l4 << 3;
        if (need != cont)
            return walk(block, from, carry); // a continuation byte out of place or missing
        if (((l3 | l4) >> 62 | l4 >> 61) != 0) {
            // A sequence of three or four bytes runs into the next block: it must be
            // whole there.
            const unsigned lead = 63 - static_cast<unsigned>(__builtin_clzll(leads));
            const std::size_t want = (l4 >> lead & 1) ? 4 : 3;
            if (utf8length(text_ + base + lead, size_ - base - lead) != want)
                return walk(block, from, carry);
            carry = static_cast<unsigned>(lead + want - 64);
        } else {
            // A two-byte lead as the last byte begins a character whatever follows; the
            // next byte ends it when it is a continuation byte.
            const unsigned next =
                base + 64 < size_ ? static_cast<unsigned char>(text_[base + 64]) : 0;
            carry = static_cast<unsigned>(l2 >> 63) & ((next & 0xC0) == 0x80 ? 1u : 0u);
        }
        return ~cont & valid;
    }

    /// Bit masks of the 64 bytes at p: high (bytes 80..FF), cont (80..BF), odd (C0, C1,
    /// E0..FF: no lead of a two-byte sequence).
    static void classify(const char *p, std::uint64_t &high, std::uint64_t &cont,
                         std::uint64_t &odd)
    {
#if defined(__SSE2__)
        // As signed bytes: 80..BF are -128..-65, C0 C1 are -64 -63, E0..FF -32..-1.
        const __m128i c0 = _mm_set1_epi8(static_cast<char>(-64));
        const __m128i c2 = _mm_set1_epi8(static_cast<char>(-62));
        const __m128i df = _mm_set1_epi8(static_cast<char>(-33));
        for (int at = 0; at < 64; at += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + at));
            const auto bits = [](__m128i x) {
                return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(x)));
            };
            high |= bits(v) << at;
            cont |= bits(_mm_cmplt_epi8(v, c0)) << at;
            odd |= bits(_mm_or_si128(_mm_cmplt_epi8(v, c2), _mm_cmpgt_epi8(v, df))) << at;
        }
#else
        for (int i = 0; i < 64; ++i) {
            const unsigned char c = static_cast<unsigned char>(p[i]);
            const std::uint64_t bit = std::uint64_t{1} << i;
            if (c >= 0x80)
                high |= bit;
            if (c >= 0x80 && c <= 0xBF)
                cont |= bit;
            if (c < 0xC2 || c > 0xDF)
                odd |= bit;
        }
#endif
    }

    /// The leads of three-byte (E1..EC, EE, EF) and four-byte (F1..F3) sequences among
    /// leads; false when a lead needs a look at its second byte (E0, ED, F0, F4) or
    /// leads nothing (C0, C1, F5..FF).
    static bool longleads(const char *p, std::uint64_t leads, std::uint64_t &l3,
                          std::uint64_t &l4)
    {
        for (std::uint64_t m = leads; m != 0; m &= m - 1) {
            const unsigned i = static_cast<unsigned>(__builtin_ctzll(m));
            const unsigned char c = static_cast<unsigned char>(p[i]);
            if (c >= 0xC2 && c <= 0xDF)
                continue;
            if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF)
                l3 |= std::uint64_t{1} << i;
            else if (c >= 0xF1 && c <= 0xF3)
                l4 |= std::uint64_t{1} << i;
            else
                return false;
        }
        return true;
    }

    /// starts for a block taken one character at a time.
    std::uint64_t walk(std::size_t block, unsigned from, unsigned &carry) const
    {
        const std::size_t base = block << 6;
        const std::size_t stop = std::min<std::size_t>(64, size_ - base);
        std::uint64_t m = 0;
        std::size_t i = from;
        while (i < stop) {
            m |= std::uint64_t{1} << i;
            i += utf8length(text_ + base + i, size_ - base - i);
        }
        carry = i > 64 ? static_cast<unsigned>(i - 64) : 0;
        return m;
    }

    const char *text_;
    std::size_t size_;
    std::uint64_t kept_[kKept] = {};
    std::size_t made_ = 0;   // blocks made so far
    unsigned carry_ = 0;     // bytes of block made_ that end the last character before it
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
bool cutall(const char *t, std::size_t size, std::size_t w, U &&units, Out &out)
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
        return cutall(t, size, w, Utf8Units(t, size), out);
    return cutall(t, size, w, ByteUnits{}, out);
}

/// Bytes at the start of the text that are not part of it: a UTF-8 byte order mark.
std::size_t skipped(std::string_view text, Units units)
{
    return units == Units::utf8 && text.starts_with(kUtf8Bom) ? kUtf8Bom.size() : 0;
}

/// Copies size bytes (a multiple of 64) in blocks of 64, front to back: the source may
/// lie after the target as long as no block is written over bytes not read yet.
inline void copyblocks(char *to, const char *from, std::size_t size)
{
    for (std::size_t i = 0; i < size; i += 64)
        std::memcpy(to + i, from + i, 64);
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
        // Once the lines lag far enough behind the text, a line is moved in whole blocks
        // of 64 bytes: the bytes written past it fall on text already taken.
        const std::size_t at = from + skip_;
        const std::size_t rounded = (len + 63) & ~std::size_t{63};
        if (len <= 256 && at - out_ >= rounded && from + rounded <= size_)
            copyblocks(t_ + out_, t_ + at, rounded);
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
        // A piece holds at most kMaxWidth characters, so a line may be copied in whole
        // blocks of 64 bytes into the spare room after it.
        const std::size_t rounded = (len + 63) & ~std::size_t{63};
        if (len <= 256 && from + rounded <= size_)
            copyblocks(block_.get() + used_, t_ + from, rounded);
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
