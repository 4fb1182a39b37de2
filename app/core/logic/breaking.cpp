// breaking.cpp - cutpiece, stripbreaks and the whole breaking.
#include "breaking.h"

#include "errors.h"
#include "hugepages.h"
#include "utf8.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VELMORA_WIDE_UTF8 1 // a second build of the UTF-8 cutting for AVX2, BMI2, popcnt
#endif
#include <utility>
#include <vector>

namespace velmora {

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

namespace {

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

/// The line end offsets being collected. The list grows towards the count the part
/// already broken predicts for the whole text, so that a long text is not copied over
/// and over and little capacity is left over at the end.
class Offsets
{
public:
    Offsets(std::size_t textsize, int width, std::size_t tail) : textsize_(textsize), tail_(tail)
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
        advisehugepages(ends_.data() + ends_.size(),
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
namespace {

// The counting and the cutting, built twice (utf8cutting.inc): plain for every processor,
// wide for those with AVX2, BMI2 and popcnt.
namespace plain {
#include "utf8cutting.inc"
} // namespace plain

#if defined(VELMORA_WIDE_UTF8)
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,bmi2,popcnt"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,bmi2,popcnt")
#endif
#define VELMORA_UTF8_WIDE 1
namespace wide {
#include "utf8cutting.inc"
} // namespace wide
#undef VELMORA_UTF8_WIDE
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

std::atomic<bool> widewanted{true};

bool widecpu()
{
    static const bool wide = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2") &&
                             __builtin_cpu_supports("popcnt");
    return wide && widewanted.load(std::memory_order_relaxed);
}
#endif

/// Cuts the text at t in the given units, its line ends joined or kept.
template <class Out>
bool cutall(const char *t, std::size_t size, std::size_t w, Units units, LineEnds ends, Out &out)
{
    const bool kept = ends == LineEnds::kept;
    if (units == Units::utf8) {
#if defined(VELMORA_WIDE_UTF8)
        if (widecpu())
            return kept ? wide::cutkept(t, size, w, wide::Utf8Units(t, size), out)
                        : wide::cutall(t, size, w, wide::Utf8Units(t, size), out);
#endif
        return kept ? plain::cutkept(t, size, w, plain::Utf8Units(t, size), out)
                    : plain::cutall(t, size, w, plain::Utf8Units(t, size), out);
    }
    return kept ? plain::cutkept(t, size, w, ByteUnits{}, out)
                : plain::cutall(t, size, w, ByteUnits{}, out);
}
/// Bytes at the start of the text that are not part of it: a UTF-8 byte order mark.
std::size_t skipped(std::string_view text, Units units)
{
    return units == Units::utf8 && text.starts_with(kUtf8Bom) ? kUtf8Bom.size() : 0;
}

/// Copies size bytes (0, 64, 128, 192 or 256) in blocks of 64, front to back: the source
/// may lie after the target as long as no block is written over bytes not read yet.
/// Written out block by block, so that it stays fixed moves and never becomes a call.
inline void copyblocks(char *to, const char *from, std::size_t size)
{
    if (size > 0)
        std::memcpy(to, from, 64);
    if (size > 64)
        std::memcpy(to + 64, from + 64, 64);
    if (size > 128)
        std::memcpy(to + 128, from + 128, 64);
    if (size > 192)
        std::memcpy(to + 192, from + 192, 64);
}

/// The lines gathered at the front of the text's own buffer, with their end offsets. The
/// bytes of each line never overtake the bytes not read yet, as lines hold no more bytes
/// than the file gave for them.
class InPlace
{
public:
    /// The text begins skip bytes into the buffer at t; its lines are gathered from t on.
    InPlace(char *t, std::size_t skip, std::size_t size, Offsets &ends)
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
    Offsets &ends_;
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

/// The bytes at the start of a file that the breaking passes over (a UTF-8 byte order mark).
std::size_t skippedbytes(std::string_view filebytes, Units units)
{
    return skipped(filebytes, units);
}

void allowwideutf8([[maybe_unused]] bool allowed)
{
#if defined(VELMORA_WIDE_UTF8)
    widewanted.store(allowed, std::memory_order_relaxed);
#endif
}

TextList breaktext(std::string &&filebytes, int width, std::size_t tail, Units units, LineEnds ends)
{
    if (width < kMinWidth || width > kMaxWidth)
        throwrangeerror();
    std::string buffer = std::move(filebytes);
    const std::size_t skip = skipped(buffer, units);
    const std::size_t size = buffer.size() - skip;
    Offsets offsets(size, width, tail);
    InPlace out(buffer.data(), skip, size, offsets);
    cutall(buffer.data() + skip, size, static_cast<std::size_t>(width), units, ends, out);

    std::vector<std::uint64_t> lineends = offsets.finish(out.out());
    buffer.resize(out.out());
    if (buffer.capacity() - buffer.size() > buffer.size() / 16 + 4096)
        buffer.shrink_to_fit();
    TextList list;
    list.assign(std::move(buffer), std::move(lineends));
    return list;
}

bool writebroken(std::string_view filebytes, int width, LineSink &sink, Units units, LineEnds ends)
{
    if (width < kMinWidth || width > kMaxWidth)
        throwrangeerror();
    const std::string_view text = filebytes.substr(skipped(filebytes, units));
    Streamed out(text.data(), text.size(), sink);
    return cutall(text.data(), text.size(), static_cast<std::size_t>(width), units, ends, out) &&
           out.flush();
}

void breaktext(std::string_view filebytes, int width, TextList &out, Units units, LineEnds ends)
{
    // Only the text before a NUL is copied; the bytes after it are never read.
    TextList lines =
        breaktext(std::string(filebytes.substr(0, filebytes.find('\0'))), width, 0, units, ends);
    if (out.empty())
        out.swap(lines);
    else
        out.append(lines);
}

} // namespace velmora
