// matcher.cpp - the approximate search: k mismatches by shift-add over packed counters.
//
// The state word holds one counter of b bits per pattern position j: the mismatches
// between p[0..j] and the j+1 bytes ending at the current text byte. One text byte moves
// every counter up one field and adds that byte's mismatch vector:
//     S := (S << b) + T[c],   field j of T[c] = (c != p[j]).
// Field 0 of every T[c] also carries an offset of 2^(b-1) - (t+1), so the top bit of the
// top field (j = m-1) is set exactly when the last m bytes differ from the pattern in more
// than t places. A line hits when that bit is clear at some byte from the m-th on.
//
// When b can be chosen so that no counter ever runs out of its field (m - t <= 2^(b-1))
// and m fields fit 64 bits, one word does (patterns up to 12 bytes). Otherwise counters
// keep only 2^(b-1) >= t+1 and a second word records the top bit of each field once it
// has been reached (the counter is folded back, so it never carries into its neighbour).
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

template <class W> constexpr unsigned wordbits = sizeof(W) * 8;

template <class W> struct Plan {
    W table[256];
    W testbit = 0;   // top bit of field m-1
    W highbits = 0;  // top bit of every whole field (folding variant)
    W blockbits = 0; // top bits of fields m-1 .. m+K-2 (steps of K bytes)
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
void prepare(Plan<W> &plan, std::string_view pattern, int t, unsigned b, unsigned k = 1)
{
    const std::size_t m = pattern.size();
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
    for (unsigned f = 0; (f + 1) * b <= wordbits<W>; ++f)
        plan.highbits |= W(1) << (f * b + b - 1);
}

/// One word; no counter outgrows its field. The hot path of short patterns.
///
/// Beyond field m-1 the word keeps shifting the finished counters up unchanged, as if
/// the pattern went on with bytes that match anything: after a step of K bytes, fields
/// m-1 .. m+K-2 hold the counts of the K windows that end at those bytes. So K bytes
/// cost one shift and one add on the state's chain, and one test of K bits.
template <unsigned K>
bool scanwide(const unsigned char *s, std::size_t n, const Plan<std::uint64_t> &plan)
{
    const std::uint64_t *const tab = plan.table;
    const unsigned b = plan.b;
    const std::size_t m = plan.m;
    auto block = [&](const unsigned char *at) {
        std::uint64_t u = tab[at[0]];
        for (unsigned r = 1; r < K; ++r)
            u = (u << b) + tab[at[r]];
        return u;
    };
    std::uint64_t st = 0;
    std::size_t i = 0;
    // Bytes before the first whole window: counted, not tested.
    for (; i + K < m; i += K)
        st = (st << (K * b)) + block(s + i);
    for (; i + 1 < m; ++i)
        st = (st << b) + tab[s[i]];
    std::uint64_t acc = ~std::uint64_t(0);
    std::uint64_t blockacc = ~std::uint64_t(0);
    for (; i + K <= n; i += K) {
        st = (st << (K * b)) + block(s + i);
        blockacc &= st;
    }
    for (; i < n; ++i) {
        st = (st << b) + tab[s[i]];
        acc &= st;
    }
    return ((~acc & plan.testbit) | (~blockacc & plan.blockbits)) != 0;
}

/// The first line from start that holds a hit, for the four-byte steps: the bytes of all
/// lines run through the word as one stream, without a branch per line. A window that
/// may hit (it may also straddle two lines) sends the lines it can belong to, those that
/// hold its last byte, to the exact scan of one line.
std::int32_t streamfind(const TextList &lines, std::int32_t start, const Plan<std::uint64_t> &plan)
{
    const std::vector<std::uint64_t> &ends = lines.ends();
    const std::size_t count = ends.size();
    const unsigned char *const bytes = bytesof(lines.bytes());
    const std::uint64_t *const tab = plan.table;
    const unsigned b = plan.b;
    const std::size_t m = plan.m;
    const std::size_t total = static_cast<std::size_t>(ends.back());
    std::size_t nextline = static_cast<std::size_t>(start);

    // Lines not yet scanned that hold window ends from..to-1, scanned exactly.
    auto verify = [&](std::size_t from, std::size_t to) -> std::int32_t {
        auto first = std::upper_bound(ends.begin() + static_cast<std::ptrdiff_t>(nextline),
                                      ends.end(), static_cast<std::uint64_t>(from));
        for (auto l = static_cast<std::size_t>(first - ends.begin()); l < count; ++l) {
            const std::size_t begin = l == 0 ? 0 : static_cast<std::size_t>(ends[l - 1]);
            if (begin >= to)
                break;
            nextline = l + 1;
            const std::string_view s = lines[l];
            if (s.size() >= m && scanwide<4>(bytesof(s), s.size(), plan))
                return static_cast<std::int32_t>(l);
        }
        return -1;
    };
    auto block = [&](std::size_t at) {
        return (((((tab[bytes[at]] << b) + tab[bytes[at + 1]]) << b) + tab[bytes[at + 2]]) << b) +
               tab[bytes[at + 3]];
    };

    std::size_t p =
        start == 0 ? 0 : static_cast<std::size_t>(ends[static_cast<std::size_t>(start) - 1]);
    std::uint64_t st = 0;
    // Windows that end before the (m-1)-th byte begin before the first line searched.
    for (const std::size_t warm = std::min(total, p + m - 1); p < warm; ++p)
        st = (st << b) + tab[bytes[p]];
    const unsigned step = 4 * b;
    for (; p + 16 <= total; p += 16) {
        std::uint64_t acc = st = (st << step) + block(p);
        acc &= st = (st << step) + block(p + 4);
        acc &= st = (st << step) + block(p + 8);
        acc &= st = (st << step) + block(p + 12);
        if ((~acc & plan.blockbits) != 0)
            if (const std::int32_t r = verify(p, p + 16); r >= 0)
                return r;
    }
    for (; p < total; ++p) {
        st = (st << b) + tab[bytes[p]];
        if ((~st & plan.testbit) != 0)
            if (const std::int32_t r = verify(p, p + 1); r >= 0)
                return r;
    }
    return -1;
}

/// Counters folded back at their top bit, which a second word keeps.
template <class W> bool scanfolded(const unsigned char *s, std::size_t n, const Plan<W> &plan)
{
    const W *const tab = plan.table;
    const unsigned b = plan.b;
    const W high = plan.highbits;
    W st = 0;
    W over = 0;
    std::size_t i = 0;
    for (; i + 1 < plan.m; ++i) {
        st = (st << b) + tab[s[i]];
        over = (over << b) | (st & high);
        st &= ~high;
    }
    W acc = ~W(0);
    for (; i < n; ++i) {
        st = (st << b) + tab[s[i]];
        over = (over << b) | (st & high);
        st &= ~high;
        acc &= over;
    }
    return (acc & plan.testbit) == 0;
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

/// The pattern prepared for the method that fits its length and tolerance.
class Scanner {
public:
    explicit Scanner(std::string_view pattern) : pattern_(pattern)
    {
        const std::size_t m = pattern.size();
        t_ = tolerance(static_cast<int>(m));
        const unsigned tneed = static_cast<unsigned>(t_ + 1);
        const unsigned mt = static_cast<unsigned>(static_cast<int>(m) - t_);
        const unsigned bwide = fieldwidth(tneed > mt ? tneed : mt);
        const unsigned bfold = fieldwidth(tneed);
        if ((m + 3) * bwide <= 64) {
            // Steps of four bytes: the three extra windows fit the word too.
            method_ = Method::wide4;
            p64_ = std::make_unique<Plan<std::uint64_t>>();
            prepare(*p64_, pattern, t_, bwide, 4);
        } else if (m * bwide <= 64) {
            method_ = Method::wide1;
            p64_ = std::make_unique<Plan<std::uint64_t>>();
            prepare(*p64_, pattern, t_, bwide, 1);
        } else if (m * bfold <= 64) {
            method_ = Method::folded64;
            p64_ = std::make_unique<Plan<std::uint64_t>>();
            prepare(*p64_, pattern, t_, bfold);
        } else if (m <= kMaxBitParallel) {
            method_ = Method::folded128;
            p128_ = std::make_unique<Plan<Word128>>();
            prepare(*p128_, pattern, t_, bfold);
        } else {
            method_ = Method::direct;
        }
    }

    /// Whether the line (at least as long as the pattern) holds a hit.
    bool hits(std::string_view s) const
    {
        switch (method_) {
        case Method::wide4:
            return scanwide<4>(bytesof(s), s.size(), *p64_);
        case Method::wide1:
            return scanwide<1>(bytesof(s), s.size(), *p64_);
        case Method::folded64:
            return scanfolded(bytesof(s), s.size(), *p64_);
        case Method::folded128:
            return scanfolded(bytesof(s), s.size(), *p128_);
        case Method::direct:
            break;
        }
        return scandirect(s, pattern_, t_);
    }

    /// The first line at or after start (within the list) that holds a hit, or -1.
    std::int32_t find(const TextList &lines, std::int32_t start) const
    {
        if (method_ == Method::wide4)
            return streamfind(lines, start, *p64_);
        const std::size_t count = lines.count();
        for (auto l = static_cast<std::size_t>(start); l < count; ++l) {
            const std::string_view s = lines[l];
            // Empty lines and lines shorter than the pattern cannot hold a hit.
            if (s.size() >= pattern_.size() && hits(s))
                return static_cast<std::int32_t>(l);
        }
        return -1;
    }

private:
    enum class Method { wide4, wide1, folded64, folded128, direct };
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
