// matcher.cpp - the approximate search: k mismatches by shift-add over packed counters.
//
// The state word holds one counter of b bits per pattern position j: the mismatches
// between p[0..j] and the j+1 bytes ending at the current text byte. One text byte moves
// every counter up one field and adds that byte's mismatch vector:
//     S := (S << b) + T[c],   field j of T[c] = (c != p[j]).
// Field 0 of every T[c] also carries an offset of 2^(b-1) - (t+1), so the top bit of the
// top field (j = m-1) is set exactly when the last m bytes differ from the pattern in more
// than t places: the window ending there hits when that bit is clear.
//
// Above field m-1 the word goes on shifting the finished counts up unchanged, as if the
// pattern continued with bytes that match anything. After a step of K bytes, fields
// m-1 .. m+K-2 hold the counts of the K windows ending at those bytes, so K bytes cost one
// shift and one add on the state's chain.
//
// Wide counters: when b can be chosen so that no counter ever outgrows its field
// (m - t <= 2^(b-1)) and the fields fit 64 bits (patterns up to 12 bytes), one word does.
// Folded counters: otherwise b only needs 2^(b-1) >= t+1; a second word keeps the top bit
// of each field once reached, and the counter is folded back below it after every step.
// Within a step of K <= 2^(b-1) bytes a counter rises by at most K - 1 past its top bit,
// so it still never carries into its neighbour.
//
// The bytes of all lines run through the word as one stream, with no branch per line. A
// window that may hit (it may also straddle two lines) sends the lines that hold its last
// byte to the exact scan of one line, which starts afresh at the line's first byte.
//
// By UTF-8 character: every character becomes a code of one byte (CharCodes below), equal
// codes for equal characters, and the codes of a piece of lines run through the same
// counters. Pieces of lines that are all ASCII are their own codes and are scanned where
// they are.
#include "matcher.h"

#include "utf8.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace velmora {

int tolerance(int m)
{
    return (m + 2) / 5;
}

namespace {

__extension__ typedef unsigned __int128 Word128;

constexpr std::size_t kMaxBitParallel = 32;

template <class W> struct Plan {
    W table[256];
    W testbit = 0;   // top bit of field m-1: the window ending at the last byte
    W blockbits = 0; // top bits of fields m-1 .. m+K-2: the K windows of a step
    W highbits = 0;  // top bit of every whole field (folded counters)
    unsigned b = 1;
    std::size_t m = 0;
};

const unsigned char *bytesof(std::string_view s)
{
    return reinterpret_cast<const unsigned char *>(s.data());
}

/// Smallest field width whose top bit is at least need.
unsigned fieldwidth(unsigned need)
{
    unsigned b = 1;
    while ((1u << (b - 1)) < need)
        ++b;
    return b;
}

template <class W>
void prepare(Plan<W> &plan, std::string_view pattern, int t, unsigned b, unsigned k)
{
    const std::size_t m = pattern.size();
    constexpr unsigned wordbits = sizeof(W) * 8;
    plan.b = b;
    plan.m = m;
    const W offset = (W(1) << (b - 1)) - W(static_cast<unsigned>(t + 1));
    for (unsigned c = 0; c < 256; ++c) {
        W v = offset;
        for (std::size_t j = 0; j < m; ++j)
            if (static_cast<unsigned char>(pattern[j]) != c)
                v += W(1) << (j * b);
        plan.table[c] = v;
    }
    plan.testbit = W(1) << ((m - 1) * b + b - 1);
    plan.blockbits = 0;
    for (unsigned r = 0; r < k; ++r)
        plan.blockbits |= W(1) << ((m - 1 + r) * b + b - 1);
    plan.highbits = 0;
    for (unsigned f = 0; (f + 1) * b <= wordbits; ++f)
        plan.highbits |= W(1) << (f * b + b - 1);
}

/// The counters and their steps. tested() after a step gives the word whose clear bits
/// (among testbit or blockbits) mark windows that hit.
template <class W, unsigned K, bool Folded> class Counters
{
public:
    explicit Counters(const Plan<W> &plan) : plan_(plan) {}

    void block(const unsigned char *at)
    {
        const W *const tab = plan_.table;
        const unsigned b = plan_.b;
        W u = tab[at[0]];
        for (unsigned r = 1; r < K; ++r)
            u = (u << b) + tab[at[r]];
        st_ = (st_ << (K * b)) + u;
        fold(K * b);
    }
    void single(unsigned char c)
    {
        st_ = (st_ << plan_.b) + plan_.table[c];
        fold(plan_.b);
    }
    W tested() const
    {
        if constexpr (Folded)
            return over_;
        else
            return st_;
    }

private:
    void fold(unsigned shift)
    {
        if constexpr (Folded) {
            over_ = (over_ << shift) | (st_ & plan_.highbits);
            st_ &= ~plan_.highbits;
        } else {
            (void)shift;
        }
    }

    const Plan<W> &plan_;
    W st_ = 0;
    W over_ = 0;
};

/// Whether the line (s, n) holds a hit: every counter starts afresh at its first byte.
template <class W, unsigned K, bool Folded>
bool scanline(const unsigned char *s, std::size_t n, const Plan<W> &plan)
{
    const std::size_t m = plan.m;
    if (n < m)
        return false;
    Counters<W, K, Folded> c(plan);
    std::size_t i = 0;
    // Bytes before the end of the first whole window: counted, not tested.
    for (; i + K < m; i += K)
        c.block(s + i);
    for (; i + 1 < m; ++i)
        c.single(s[i]);
    W blocks = ~W(0);
    W singles = ~W(0);
    for (; i + K <= n; i += K) {
        c.block(s + i);
        blocks &= c.tested();
    }
    for (; i < n; ++i) {
        c.single(s[i]);
        singles &= c.tested();
    }
    return ((~blocks & plan.blockbits) | (~singles & plan.testbit)) != 0;
}

/// Lines in one byte buffer: line l spans ends[l-1]..ends[l], line 0 from base.
struct LineView {
    const unsigned char *bytes;
    const std::uint64_t *ends;
    std::size_t count;
    std::size_t base = 0;

    explicit LineView(const TextList &lines)
        : bytes(bytesof(lines.bytes())), ends(lines.ends().data()), count(lines.count())
    {
    }
    LineView(const unsigned char *b, const std::uint64_t *e, std::size_t n, std::size_t from)
        : bytes(b), ends(e), count(n), base(from)
    {
    }
    std::size_t begin(std::size_t l) const
    {
        return l == 0 ? base : static_cast<std::size_t>(ends[l - 1]);
    }
    std::string_view operator[](std::size_t l) const
    {
        const std::size_t b = begin(l);
        return std::string_view(reinterpret_cast<const char *>(bytes) + b,
                                static_cast<std::size_t>(ends[l]) - b);
    }
};

/// The first line from start that holds a hit, the lines' bytes taken as one stream.
template <class W, unsigned K, bool Folded>
std::int32_t streamfind(const LineView &lines, std::int32_t start, const Plan<W> &plan)
{
    const std::uint64_t *const ends = lines.ends;
    const std::size_t count = lines.count;
    const unsigned char *const bytes = lines.bytes;
    const std::size_t m = plan.m;
    const std::size_t total = static_cast<std::size_t>(ends[count - 1]);
    std::size_t nextline = static_cast<std::size_t>(start);

    // The lines not yet scanned that hold window ends from..to-1, scanned exactly.
    auto verify = [&](std::size_t from, std::size_t to) -> std::int32_t {
        const std::uint64_t *first =
            std::upper_bound(ends + nextline, ends + count, static_cast<std::uint64_t>(from));
        for (auto l = static_cast<std::size_t>(first - ends); l < count; ++l) {
            const std::size_t begin = lines.begin(l);
            if (begin >= to)
                break;
            nextline = l + 1;
            const std::size_t n = static_cast<std::size_t>(ends[l]) - begin;
            if (scanline<W, K, Folded>(bytes + begin, n, plan))
                return static_cast<std::int32_t>(l);
        }
        return -1;
    };

    std::size_t p = lines.begin(static_cast<std::size_t>(start));
    Counters<W, K, Folded> c(plan);
    // Windows that end before the (m-1)-th byte begin before the first line searched.
    for (const std::size_t warm = std::min(total, p + m - 1); p < warm; ++p)
        c.single(bytes[p]);
    constexpr std::size_t kGroup = 16; // bytes between two tests
    static_assert(kGroup % K == 0);
    for (; p + kGroup <= total; p += kGroup) {
        W acc = ~W(0);
        for (std::size_t r = 0; r < kGroup; r += K) {
            c.block(bytes + p + r);
            acc &= c.tested();
        }
        if ((~acc & plan.blockbits) != 0)
            if (const std::int32_t r = verify(p, p + kGroup); r >= 0)
                return r;
    }
    for (; p < total; ++p) {
        c.single(bytes[p]);
        if ((~c.tested() & plan.testbit) != 0)
            if (const std::int32_t r = verify(p, p + 1); r >= 0)
                return r;
    }
    return -1;
}

/// Patterns longer than the bit-parallel words take: each window counted directly. The
/// characters are the elements of s and p (bytes, or the bytes of UTF-8 characters).
template <class Seq> bool scandirect(const Seq &s, const Seq &p, int t)
{
    for (std::size_t r = 0; r + p.size() <= s.size(); ++r) {
        int errors = 0;
        std::size_t j = 0;
        for (; j < p.size(); ++j)
            if (s[r + j] != p[j] && ++errors > t)
                break;
        if (j == p.size())
            return true;
    }
    return false;
}

/// The pattern prepared for the counters that fit its length and tolerance.
class Scanner
{
public:
    explicit Scanner(std::string_view pattern) : pattern_(pattern)
    {
        const std::size_t m = pattern.size();
        t_ = tolerance(static_cast<int>(m));
        const unsigned tneed = static_cast<unsigned>(t_ + 1);
        const unsigned mt = static_cast<unsigned>(static_cast<int>(m) - t_);
        const unsigned bwide = fieldwidth(std::max(tneed, mt));
        const unsigned bfold = fieldwidth(tneed);
        // Steps of K bytes need the K-1 extra windows in the word too; folded counters
        // also need K <= 2^(b-1) (b >= 3 wherever they are used: t >= 3).
        auto fits = [m](unsigned b, unsigned k, unsigned wordbits) {
            return (m + k - 1) * b <= wordbits;
        };
        if (m > kMaxBitParallel) {
            method_ = Method::direct;
        } else if (fits(bwide, 4, 64)) {
            method_ = Method::wide4;
        } else if (fits(bwide, 1, 64)) {
            method_ = Method::wide1;
        } else if (bfold >= 3 && fits(bfold, 4, 64)) {
            method_ = Method::folded64x4;
        } else if (bfold >= 3 && fits(bfold, 4, 128)) {
            method_ = Method::folded128x4;
        } else if (bfold >= 2 && fits(bfold, 2, 128)) {
            method_ = Method::folded128x2;
        } else {
            method_ = Method::folded128x1;
        }
        dispatch(
            *this,
            [&]<class W, unsigned K, bool Folded>(std::unique_ptr<Plan<W>> &plan) {
                plan = std::make_unique<Plan<W>>();
                prepare(*plan, pattern, t_, Folded ? bfold : bwide, K);
            },
            [] {});
    }

    /// Whether the line holds a hit.
    bool hits(std::string_view s) const
    {
        const unsigned char *b = bytesof(s);
        const std::size_t n = s.size();
        return dispatch(
            *this,
            [&]<class W, unsigned K, bool Folded>(const std::unique_ptr<Plan<W>> &plan) {
                return scanline<W, K, Folded>(b, n, *plan);
            },
            [&] { return scandirect(s, pattern_, t_); });
    }

    /// The first line at or after start (within the list) that holds a hit, or -1.
    std::int32_t find(const LineView &lines, std::int32_t start) const
    {
        return dispatch(
            *this,
            [&]<class W, unsigned K, bool Folded>(const std::unique_ptr<Plan<W>> &plan) {
                return streamfind<W, K, Folded>(lines, start, *plan);
            },
            [&] {
                for (auto l = static_cast<std::size_t>(start); l < lines.count; ++l)
                    if (hits(lines[l]))
                        return static_cast<std::int32_t>(l);
                return std::int32_t{-1};
            });
    }

private:
    enum class Method { wide4, wide1, folded64x4, folded128x4, folded128x2, folded128x1, direct };
    std::string_view pattern_;
    int t_ = 0;
    Method method_ = Method::direct;
    std::unique_ptr<Plan<std::uint64_t>> p64_;
    std::unique_ptr<Plan<Word128>> p128_;

    /// The one place that maps a method to its counters: counted.template
    /// operator()<W, K, Folded>(plan) with the word W, the step of K bytes, folded or wide
    /// counters and self's plan of that word (p64_ or p128_); direct() for Method::direct.
    template <class Self, class Counted, class Direct>
    static auto dispatch(Self &self, Counted &&counted, Direct &&direct) -> decltype(direct())
    {
        switch (self.method_) {
        case Method::wide4:
            return counted.template operator()<std::uint64_t, 4, false>(self.p64_);
        case Method::wide1:
            return counted.template operator()<std::uint64_t, 1, false>(self.p64_);
        case Method::folded64x4:
            return counted.template operator()<std::uint64_t, 4, true>(self.p64_);
        case Method::folded128x4:
            return counted.template operator()<Word128, 4, true>(self.p128_);
        case Method::folded128x2:
            return counted.template operator()<Word128, 2, true>(self.p128_);
        case Method::folded128x1:
            return counted.template operator()<Word128, 1, true>(self.p128_);
        case Method::direct:
            break;
        }
        return direct();
    }
};

// Characters as one-byte codes, so that the byte matcher above compares characters: the
// line's characters are written as codes into a buffer of their own, one byte each, and
// the pattern is written the same way.
//   00..7F  an ASCII character: its own byte;
//   C0..FE  a two-byte character of the pattern; FF any other two-byte character;
//   80..BE  any other non-ASCII character of the pattern (three or four bytes, or a byte
//           of no well-formed sequence); BF any other such character.
// Two characters have the same code exactly when they are the same character, and a
// character the pattern does not hold has a code the pattern never holds. A code of C0 up
// also tells the fast transcoding that the next byte belongs to the character.
class CharCodes
{
public:
    explicit CharCodes(std::string_view pattern) : pairs_(65536)
    {
        for (unsigned c = 0; c < 256; ++c)
            lone_[c] = kOtherLone;
        std::vector<std::string_view> twobyte;
        for (std::size_t i = 0; i < pattern.size();) {
            const std::size_t len = utf8length(pattern.data() + i, pattern.size() - i);
            const std::string_view ch = pattern.substr(i, len);
            i += len;
            unsigned char code = 0;
            if (len == 1 && static_cast<unsigned char>(ch[0]) < 0x80) {
                code = static_cast<unsigned char>(ch[0]);
            } else if (len == 2) {
                code = assign(twobyte, ch, 0xC0, kOtherPair);
            } else {
                code = assign(others_, ch, 0x80, kOtherLone);
                if (len == 1)
                    lone_[static_cast<unsigned char>(ch[0])] = code;
            }
            if (code == kOtherPair || code == kOtherLone) {
                fits_ = false; // more distinct characters than codes: never for 1..32
                return;
            }
            codes_.push_back(static_cast<char>(code));
        }
        // Every byte but a two-byte character's first stands for itself whatever follows.
        unsigned char row[256];
        for (unsigned c0 = 0; c0 < 256; ++c0)
            row[c0] = c0 < 0x80 ? static_cast<unsigned char>(c0) : lone_[c0];
        for (unsigned c1 = 0; c1 < 256; ++c1)
            std::memcpy(pairs_.data() + c1 * 256, row, sizeof row);
        for (unsigned c0 = 0xC2; c0 < 0xE0; ++c0)
            for (unsigned c1 = 0x80; c1 < 0xC0; ++c1)
                pairs_[c0 | c1 << 8] = kOtherPair;
        for (std::size_t k = 0; k < twobyte.size(); ++k) {
            const auto b = [&](std::size_t i) -> unsigned {
                return static_cast<unsigned char>(twobyte[k][i]);
            };
            pairs_[b(0) | b(1) << 8] = static_cast<unsigned char>(0xC0 + k);
        }
    }

    /// False when the pattern holds more distinct characters than there are codes.
    bool fits() const { return fits_; }
    /// The pattern's codes, one a character.
    std::string_view pattern() const { return codes_; }

    /// Writes the codes of the line's n bytes at out (room for n + 8 bytes); returns how
    /// many characters there are.
    std::size_t transcode(const unsigned char *s, std::size_t n, unsigned char *out) const
    {
        std::size_t i = 0;
        std::size_t k = 0;
        std::size_t carry = 0; // bytes at s[i] that end a character already written
        // Words of eight bytes while the byte after them is still in the line.
        for (; i + 9 <= n; i += 8)
            word(s + i, n - i, out, k, carry);
        if (i < n) {
            // The last 1..8 bytes as the low bytes of a word, above them NULs: the NULs are
            // characters of their own after the line's last, so they come off the count.
            const std::size_t r = n - i;
            std::uint64_t y = 0;
            if (n >= 8) {
                std::memcpy(&y, s + n - 8, 8);
                y = le64(y) >> (8 * (8 - r));
            } else {
                for (std::size_t j = 0; j < r; ++j)
                    y |= std::uint64_t{s[i + j]} << (8 * j);
            }
            lastword(y, out, k, carry);
            k -= 8 - r;
        }
        return k;
    }

private:
    static constexpr unsigned char kOtherPair = 0xFF;
    static constexpr unsigned char kOtherLone = 0xBF;

    /// By the code looked up at a byte: 1 when the next byte begins a character, 0 when it
    /// is the second byte of this one (a table load is cheaper here than the comparison).
    static constexpr auto kBegins = [] {
        std::array<unsigned char, 256> b{};
        for (unsigned c = 0; c < 256; ++c)
            b[c] = c < 0xC0 ? 1 : 0;
        return b;
    }();

    /// The code of ch among the characters seen: its place in seen from first, or a new
    /// place (other when first + the places would reach it).
    static unsigned char assign(std::vector<std::string_view> &seen, std::string_view ch,
                                unsigned first, unsigned char other)
    {
        std::size_t k = 0;
        while (k < seen.size() && seen[k] != ch)
            ++k;
        if (first + k >= other)
            return other;
        if (k == seen.size())
            seen.push_back(ch);
        return static_cast<unsigned char>(first + k);
    }

    /// Writes the codes of the characters that begin in the eight bytes at s (of avail >= 9
    /// readable bytes of the line) at out[k..], k counting them. carry is the number of
    /// bytes at s that end a character already written, and becomes the number at s[8].
    void word(const unsigned char *s, std::size_t avail, unsigned char *out, std::size_t &k,
              std::size_t &carry) const
    {
        constexpr std::uint64_t kHigh = 0x8080808080808080u;
        std::uint64_t w;
        std::memcpy(&w, s, 8);
        if ((w & kHigh) == 0) {
            // Eight ASCII characters (carry is 0: s[0] is no continuation byte).
            std::memcpy(out + k, &w, 8);
            k += 8;
        } else if ((w & (w << 1) & (w << 2) & kHigh) == 0 && carry <= 1) {
            // No byte of E0 up: characters of one and two bytes and bytes of their own.
            // Each byte is looked up with the next; a byte after one whose code says "two
            // bytes" is that character's second byte, and its own code is written over.
            // (k is kept in a local: the byte stores could otherwise be taken to change it.)
            const unsigned char *const pairs = pairs_.data();
            unsigned char last = carry != 0 ? 0xFF : 0;
            std::size_t at = k;
            for (std::size_t r = 0; r < 8; ++r) {
                std::uint16_t two;
                std::memcpy(&two, s + r, 2);
                const unsigned char c = pairs[le16(two)];
                out[at] = c;
                at += kBegins[last];
                last = c;
            }
            k = at;
            carry = last >= 0xC0 ? 1 : 0;
        } else {
            std::size_t i = carry;
            while (i < 8)
                out[k++] = next(s, avail, i);
            carry = i - 8;
        }
    }

    /// word for eight bytes given as the value y, the first in its low byte, and NULs
    /// after them.
    void lastword(std::uint64_t y, unsigned char *out, std::size_t &k, std::size_t carry) const
    {
        constexpr std::uint64_t kHigh = 0x8080808080808080u;
        if ((y & (y << 1) & (y << 2) & kHigh) == 0 && carry <= 1) {
            // As the middle case of word, each byte's pair taken from y.
            const unsigned char *const pairs = pairs_.data();
            unsigned char last = carry != 0 ? 0xFF : 0;
            std::size_t at = k;
            for (std::size_t r = 0; r < 8; ++r) {
                const unsigned char c = pairs[(y >> (8 * r)) & 0xFFFF];
                out[at] = c;
                at += kBegins[last];
                last = c;
            }
            k = at;
        } else {
            unsigned char bytes[16] = {};
            for (std::size_t r = 0; r < 8; ++r)
                bytes[r] = static_cast<unsigned char>(y >> (8 * r));
            word(bytes, sizeof bytes, out, k, carry);
        }
    }

    /// Eight bytes as stored, the first in the low byte.
    static std::uint64_t le64(std::uint64_t v)
    {
        if constexpr (std::endian::native == std::endian::little)
            return v;
        else
            return __builtin_bswap64(v);
    }

    /// The two bytes read as stored, low byte first.
    static unsigned le16(std::uint16_t v)
    {
        if constexpr (std::endian::native == std::endian::little)
            return v;
        else
            return static_cast<std::uint16_t>(v >> 8 | v << 8);
    }

    /// The code of the character at s[i] (of the n bytes at s); moves i past it.
    unsigned char next(const unsigned char *s, std::size_t n, std::size_t &i) const
    {
        const unsigned c0 = s[i];
        const std::size_t len = utf8length(reinterpret_cast<const char *>(s + i), n - i);
        const std::string_view ch(reinterpret_cast<const char *>(s + i), len);
        i += len;
        if (len == 1)
            return c0 < 0x80 ? static_cast<unsigned char>(c0) : lone_[c0];
        if (len == 2)
            return pairs_[c0 | unsigned{s[i - 1]} << 8];
        for (std::size_t k = 0; k < others_.size(); ++k)
            if (others_[k] == ch)
                return static_cast<unsigned char>(0x80 + k);
        return kOtherLone;
    }

    std::vector<unsigned char> pairs_;     // by the byte and the next: the code of the first
    unsigned char lone_[256];              // the code of a byte of its own
    std::vector<std::string_view> others_; // the pattern's characters coded 80 up
    std::string codes_;
    bool fits_ = true;
};

/// Bytes of lines that the scanner sees at once: enough to keep a scan's set-up small beside
/// it, few enough for their codes to stay in the cache.
constexpr std::size_t kChunkBytes = 32 * 1024;

/// Whether the n bytes at s are all ASCII (looked at in blocks, to stop soon when not).
bool isascii(const unsigned char *s, std::size_t n)
{
    constexpr std::size_t kBlock = 256;
    std::size_t i = 0;
    for (; i + kBlock <= n; i += kBlock) {
        std::uint64_t any = 0;
        for (std::size_t j = 0; j < kBlock; j += 8) {
            std::uint64_t w;
            std::memcpy(&w, s + i + j, 8);
            any |= w;
        }
        if ((any & 0x8080808080808080u) != 0)
            return false;
    }
    for (; i < n; ++i)
        if (s[i] >= 0x80)
            return false;
    return true;
}

/// The first line at or after start that holds a hit, the lines' characters compared.
std::int32_t findcodes(const TextList &lines, const CharCodes &codes, std::int32_t start)
{
    const Scanner scanner(codes.pattern());
    const LineView all(lines);
    std::vector<unsigned char> buffer(kChunkBytes + 512);
    std::vector<std::uint64_t> ends;
    for (auto l = static_cast<std::size_t>(start); l < all.count;) {
        const std::size_t first = l;
        const std::size_t from = all.begin(first);
        while (l < all.count && all.ends[l] - from < kChunkBytes)
            ++l;
        if (l == first)
            ++l; // one line longer than a chunk
        const std::size_t to = static_cast<std::size_t>(all.ends[l - 1]);
        std::int32_t r = -1;
        if (isascii(all.bytes + from, to - from)) {
            // ASCII characters are their own codes: the lines are scanned where they are.
            r = scanner.find(LineView(all.bytes, all.ends + first, l - first, from), 0);
        } else {
            if (buffer.size() < to - from + 8)
                buffer.resize(to - from + 8);
            ends.clear();
            std::size_t k = 0;
            for (std::size_t m = first; m < l; ++m) {
                const std::size_t b = all.begin(m);
                const std::size_t n = static_cast<std::size_t>(all.ends[m]) - b;
                k += codes.transcode(all.bytes + b, n, buffer.data() + k);
                ends.push_back(k);
            }
            r = scanner.find(LineView(buffer.data(), ends.data(), ends.size(), 0), 0);
        }
        if (r >= 0)
            return static_cast<std::int32_t>(first) + r;
    }
    return -1;
}

/// The characters of s, each as its bytes.
std::vector<std::string_view> characters(std::string_view s)
{
    std::vector<std::string_view> out;
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t len = utf8length(s.data() + i, s.size() - i);
        out.push_back(s.substr(i, len));
        i += len;
    }
    return out;
}

} // namespace

bool linehits(std::string_view line, std::string_view pattern)
{
    if (pattern.empty() || line.size() < pattern.size())
        return false;
    return Scanner(pattern).hits(line);
}

std::int32_t findtext(const TextList &lines, std::string_view pattern, std::int32_t start)
{
    if (pattern.empty() || start < 0 || static_cast<std::size_t>(start) >= lines.count())
        return -1;
    return Scanner(pattern).find(LineView(lines), start);
}

bool linehitsutf8(std::string_view line, std::string_view pattern)
{
    if (pattern.empty() || line.empty())
        return false;
    const CharCodes codes(pattern);
    if (!codes.fits()) {
        const std::vector<std::string_view> p = characters(pattern);
        return scandirect(characters(line), p, tolerance(static_cast<int>(p.size())));
    }
    std::vector<unsigned char> out(line.size() + 8);
    const std::size_t n = codes.transcode(bytesof(line), line.size(), out.data());
    return Scanner(codes.pattern())
        .hits(std::string_view(reinterpret_cast<const char *>(out.data()), n));
}

std::int32_t findtextutf8(const TextList &lines, std::string_view pattern, std::int32_t start)
{
    if (pattern.empty() || start < 0 || static_cast<std::size_t>(start) >= lines.count())
        return -1;
    const CharCodes codes(pattern);
    if (codes.fits())
        return findcodes(lines, codes, start);
    // More distinct characters than codes: each window counted directly.
    const std::vector<std::string_view> p = characters(pattern);
    const int t = tolerance(static_cast<int>(p.size()));
    for (auto l = static_cast<std::size_t>(start); l < lines.count(); ++l)
        if (scandirect(characters(lines[l]), p, t))
            return static_cast<std::int32_t>(l);
    return -1;
}

} // namespace velmora
