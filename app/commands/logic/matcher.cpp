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
#include "matcher.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace velmora {

int tolerance(int m) { return (m + 2) / 5; }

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

/// The first line from start that holds a hit, the lines' bytes taken as one stream.
template <class W, unsigned K, bool Folded>
std::int32_t streamfind(const TextList &lines, std::int32_t start, const Plan<W> &plan)
{
    const std::vector<std::uint64_t> &ends = lines.ends();
    const std::size_t count = ends.size();
    const unsigned char *const bytes = bytesof(lines.bytes());
    const std::size_t m = plan.m;
    const std::size_t total = static_cast<std::size_t>(ends.back());
    std::size_t nextline = static_cast<std::size_t>(start);

    // The lines not yet scanned that hold window ends from..to-1, scanned exactly.
    auto verify = [&](std::size_t from, std::size_t to) -> std::int32_t {
        auto first = std::upper_bound(ends.begin() + static_cast<std::ptrdiff_t>(nextline),
                                      ends.end(), static_cast<std::uint64_t>(from));
        for (auto l = static_cast<std::size_t>(first - ends.begin()); l < count; ++l) {
            const std::size_t begin = l == 0 ? 0 : static_cast<std::size_t>(ends[l - 1]);
            if (begin >= to)
                break;
            nextline = l + 1;
            const std::string_view s = lines[l];
            if (scanline<W, K, Folded>(bytesof(s), s.size(), plan))
                return static_cast<std::int32_t>(l);
        }
        return -1;
    };

    std::size_t p =
        start == 0 ? 0 : static_cast<std::size_t>(ends[static_cast<std::size_t>(start) - 1]);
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

/// Patterns longer than the bit-parallel words take: each window counted directly.
bool scandirect(std::string_view s, std::string_view p, int t)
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
class Scanner {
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
        switch (method_) {
        case Method::wide4:
        case Method::wide1:
            p64_ = std::make_unique<Plan<std::uint64_t>>();
            prepare(*p64_, pattern, t_, bwide, method_ == Method::wide4 ? 4 : 1);
            break;
        case Method::folded64x4:
            p64_ = std::make_unique<Plan<std::uint64_t>>();
            prepare(*p64_, pattern, t_, bfold, 4);
            break;
        case Method::folded128x4:
        case Method::folded128x2:
        case Method::folded128x1:
            p128_ = std::make_unique<Plan<Word128>>();
            prepare(*p128_, pattern, t_, bfold,
                    method_ == Method::folded128x4   ? 4
                    : method_ == Method::folded128x2 ? 2
                                                     : 1);
            break;
        case Method::direct:
            break;
        }
    }

    /// Whether the line holds a hit.
    bool hits(std::string_view s) const
    {
        const unsigned char *b = bytesof(s);
        const std::size_t n = s.size();
        switch (method_) {
        case Method::wide4:
            return scanline<std::uint64_t, 4, false>(b, n, *p64_);
        case Method::wide1:
            return scanline<std::uint64_t, 1, false>(b, n, *p64_);
        case Method::folded64x4:
            return scanline<std::uint64_t, 4, true>(b, n, *p64_);
        case Method::folded128x4:
            return scanline<Word128, 4, true>(b, n, *p128_);
        case Method::folded128x2:
            return scanline<Word128, 2, true>(b, n, *p128_);
        case Method::folded128x1:
            return scanline<Word128, 1, true>(b, n, *p128_);
        case Method::direct:
            break;
        }
        return scandirect(s, pattern_, t_);
    }

    /// The first line at or after start (within the list) that holds a hit, or -1.
    std::int32_t find(const TextList &lines, std::int32_t start) const
    {
        switch (method_) {
        case Method::wide4:
            return streamfind<std::uint64_t, 4, false>(lines, start, *p64_);
        case Method::wide1:
            return streamfind<std::uint64_t, 1, false>(lines, start, *p64_);
        case Method::folded64x4:
            return streamfind<std::uint64_t, 4, true>(lines, start, *p64_);
        case Method::folded128x4:
            return streamfind<Word128, 4, true>(lines, start, *p128_);
        case Method::folded128x2:
            return streamfind<Word128, 2, true>(lines, start, *p128_);
        case Method::folded128x1:
            return streamfind<Word128, 1, true>(lines, start, *p128_);
        case Method::direct:
            break;
        }
        const std::size_t count = lines.count();
        for (auto l = static_cast<std::size_t>(start); l < count; ++l)
            if (hits(lines[l]))
                return static_cast<std::int32_t>(l);
        return -1;
    }

private:
    enum class Method { wide4, wide1, folded64x4, folded128x4, folded128x2, folded128x1, direct };
    std::string_view pattern_;
    int t_ = 0;
    Method method_ = Method::direct;
    std::unique_ptr<Plan<std::uint64_t>> p64_;
    std::unique_ptr<Plan<Word128>> p128_;
};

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
    return Scanner(pattern).find(lines, start);
}

} // namespace velmora
