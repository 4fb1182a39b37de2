// markup.cpp - tags, entities, encodings and the text rules of FB2 and XHTML.
#include "markup.h"

#include "utf8.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace velmora::books::detail {

namespace {

// A named character reference and the bytes that replace it. The table of these must stay sorted
// by name in byte order, because decodereference finds a name by binary search; an entry out of
// order could hide itself or its neighbours.
struct Entity {
    std::string_view name;
    std::string_view value;
};

constexpr Entity kEntities[] = {
#include "entities.inc"
};

// Bytes from 0x80 count as name characters, so a name in UTF-8 is taken whole without being
// decoded. The colon counts too, which keeps a namespace prefix with its name until the callers
// cut it off.
bool isnamechar(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == ':' || c >= 0x80;
}

bool isspace(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

// Folds ASCII letters only and leaves other bytes alone, so it does not depend on the locale and
// cannot alter part of a multi-byte UTF-8 character.
char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsnocase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return lower(x) == lower(y); });
}

// Does not check c: the caller has to replace surrogates and values above U+10FFFF first, as
// decodereference does. U+2013, for example, takes the third branch and gives E2 80 93.
void appendutf8(char32_t c, std::string &out)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// What browsers show for the numeric references 128..159 (the Windows-1252 characters).
constexpr char32_t kWindows1252[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

/// Decodes the reference at s (s[0] == '&'); its length in len, 0 when it is none.
void decodereference(std::string_view s, std::size_t &len, std::string &out)
{
    len = 0;
    // The shortest references, such as "&#5" without its semicolon, have three bytes. Leaving len
    // at 0 tells the caller that the '&' is ordinary text, and nothing has been appended to out in
    // that case.
    if (s.size() < 3)
        return;
    if (s[1] == '#') {
        std::size_t i = 2;
        const bool hex = i < s.size() && (s[i] == 'x' || s[i] == 'X');
        if (hex)
            ++i;
        const std::size_t first = i;
        std::uint32_t value = 0;
        // At most 16 digits are read, leading zeros included; digits beyond that stay in the text.
        for (; i < s.size() && i < first + 16; ++i) {
            const char c = s[i];
            int digit = -1;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (hex && lower(c) >= 'a' && lower(c) <= 'f')
                digit = lower(c) - 'a' + 10;
            if (digit < 0)
                break;
            // The value sticks at 0x110000, one past the last code point. Multiplying that by 16
            // still fits in 32 bits, so a long row of digits cannot wrap round to a valid
            // character and ends as U+FFFD below.
            value = std::min<std::uint32_t>(
                value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit), 0x110000);
        }
        // "&#" or "&#x" without a digit is no reference and stays as it was written.
        if (i == first)
            return;
        // The semicolon is optional after a number, while a named reference further down is
        // refused without it.
        if (i < s.size() && s[i] == ';')
            ++i;
        len = i;
        char32_t c = value;
        // "&#150;" is 0x96, which picks entry 22 of the table and gives U+2013, an en dash. Zero,
        // surrogates and values past U+10FFFF become the replacement character, so appendutf8
        // receives only code points it can encode.
        if (c >= 0x80 && c < 0xA0)
            c = kWindows1252[c - 0x80];
        else if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000))
            c = kReplacementChar;
        appendutf8(c, out);
        return;
    }
    // A name is ASCII letters and digits, up to 39 of them. Names are compared with their case
    // kept, since some entities differ by case alone.
    std::size_t i = 1;
    while (i < s.size() && i < 40 &&
           ((s[i] >= 'a' && s[i] <= 'z') || (s[i] >= 'A' && s[i] <= 'Z') ||
            (s[i] >= '0' && s[i] <= '9')))
        ++i;
    if (i == 1 || i >= s.size() || s[i] != ';')
        return;
    const std::string_view name = s.substr(1, i - 1);
    const auto *hit =
        std::lower_bound(std::begin(kEntities), std::end(kEntities), name,
                         [](const Entity &e, std::string_view n) { return e.name < n; });
    if (hit == std::end(kEntities) || hit->name != name)
        return;
    out += hit->value;
    len = i + 1;
}

std::size_t findnocase(std::string_view hay, std::string_view needle, std::size_t from)
{
    // needle is lower case and begins with '<'.
    while (from < hay.size()) {
        // Jumps from one '<' to the next with memchr and compares the needle only there, so long
        // stretches of script or base64 are passed quickly. The length check before the comparison
        // keeps a needle that would run past the end from matching.
        const void *p = std::memchr(hay.data() + from, '<', hay.size() - from);
        if (p == nullptr)
            return std::string_view::npos;
        const std::size_t at = static_cast<std::size_t>(static_cast<const char *>(p) - hay.data());
        if (hay.size() - at >= needle.size() && equalsnocase(hay.substr(at, needle.size()), needle))
            return at;
        from = at + 1;
    }
    return std::string_view::npos;
}

/// The position past the declaration at pos ("<!" ...), an internal subset in brackets and
/// quoted strings included.
std::size_t pastdeclaration(std::string_view doc, std::size_t pos)
{
    // A '>' ends the declaration only outside quotes and brackets. In <!DOCTYPE a [<!ENTITY b
    // "1>2">]> the first '>' is quoted and the second lies inside the brackets, so the last one
    // ends it. An unclosed declaration reaches to the end of the document.
    int brackets = 0;
    char quote = 0;
    for (std::size_t i = pos + 2; i < doc.size(); ++i) {
        const char c = doc[i];
        if (quote != 0) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '[') {
            ++brackets;
        } else if (c == ']') {
            brackets = std::max(0, brackets - 1);
        } else if (c == '>' && brackets == 0) {
            return i + 1;
        }
    }
    return doc.size();
}

// The position just after the marker, or the end of the document when the marker is missing. The
// result is never before from unless from is past the end, which lets the scanning loops use it to
// move on without a check of their own.
std::size_t pastmarker(std::string_view doc, std::size_t from, std::string_view marker)
{
    const std::size_t at = doc.find(marker, from);
    return at == std::string_view::npos ? doc.size() : at + marker.size();
}

} // namespace

// Does not return: each fault throws, and a value outside the enumeration reaches the throw after
// the switch. Callers rely on this and carry on below a failed check as if it had passed.
void fail(Fault fault)
{
    switch (fault) {
    case Fault::damaged:
        throw BookError(fault, "the archive is damaged");
    case Fault::protectedbook:
        throw BookError(fault, "the book is protected (DRM) and cannot be read");
    case Fault::notext:
        throw BookError(fault, "there is no text in it");
    case Fault::toolarge:
        throw BookError(fault, "its text is too large (over 1 GiB)");
    case Fault::unknownencoding:
        throw BookError(fault, "its encoding is unknown");
    case Fault::toodeep:
        throw BookError(fault, "it is packed more than two levels deep");
    }
    throw BookError(fault, "it cannot be read");
}

// ---- Tokens

Tokens::Type Tokens::next()
{
    // Each round either returns a token or moves pos_ forward past something that yields none, so
    // the loop ends on any input. The raw and attrs views point into the document, which has to
    // outlive them; name is a copy that the next tag overwrites.
    const std::size_t n = doc_.size();
    while (pos_ < n) {
        if (doc_[pos_] != '<') {
            const void *p = std::memchr(doc_.data() + pos_, '<', n - pos_);
            const std::size_t to =
                p == nullptr ? n
                             : static_cast<std::size_t>(static_cast<const char *>(p) - doc_.data());
            // Text runs up to the next '<' and is handed out with its references still encoded.
            // Whoever takes it decides whether to decode them.
            raw = doc_.substr(pos_, to - pos_);
            pos_ = to;
            return text;
        }
        const std::string_view rest = doc_.substr(pos_);
        if (rest.size() >= 2 && rest[1] == '!') {
            if (rest.substr(0, 4) == "<!--") {
                pos_ = pastmarker(doc_, pos_ + 4, "-->");
            } else if (rest.substr(0, 9) == "<![CDATA[") {
                // The content of a CDATA section is a type of its own because an '&' in it is a
                // plain character. A section that is not closed gives everything up to the end of
                // the document.
                const std::size_t at = doc_.find("]]>", pos_ + 9);
                const std::size_t to = at == std::string_view::npos ? n : at;
                raw = doc_.substr(pos_ + 9, to - pos_ - 9);
                pos_ = std::min(n, to + 3);
                return cdata;
            } else {
                pos_ = pastdeclaration(doc_, pos_);
            }
            continue;
        }
        if (rest.size() >= 2 && rest[1] == '?') {
            // The first '>' ends a processing instruction, so one closed without its '?' does not
            // swallow the document.
            pos_ = pastmarker(doc_, pos_ + 2, ">");
            continue;
        }
        const bool closing = rest.size() >= 2 && rest[1] == '/';
        const std::size_t namefrom = pos_ + (closing ? 2 : 1);
        // Zero stands for the end of the document here, so a '<' as the very last byte falls into
        // the branch below and comes out as text.
        const auto first = namefrom < n ? static_cast<unsigned char>(doc_[namefrom]) : 0u;
        if (!((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z') || first == '_' ||
              first >= 0x80)) {
            // A '<' that begins no tag is text ("a < b"); "</>" and "</ 3" are dropped.
            if (closing) {
                pos_ = pastmarker(doc_, pos_ + 2, ">");
                continue;
            }
            raw = doc_.substr(pos_, 1);
            ++pos_;
            return text;
        }
        std::size_t i = namefrom;
        while (i < n && isnamechar(static_cast<unsigned char>(doc_[i])))
            ++i;
        std::string_view full = doc_.substr(namefrom, i - namefrom);
        // Namespace prefixes are dropped: "dc:title" and "title" give the same name, and the
        // tables of elements need no prefixes.
        if (const std::size_t colon = full.rfind(':'); colon != std::string_view::npos)
            full.remove_prefix(colon + 1);
        // Start and end tags are both cut to 64 bytes, so an overlong name still matches its own
        // end tag.
        name.assign(full.substr(0, 64));
        for (char &c : name)
            c = lower(c);
        if (closing) {
            // Anything between the name of an end tag and its '>' is passed over.
            pos_ = pastmarker(doc_, i, ">");
            return end;
        }
        // The attributes: up to the '>' that no quote holds.
        const std::size_t attrfrom = i;
        char quote = 0;
        while (i < n) {
            const char c = doc_[i];
            if (quote != 0) {
                // A quoted value is crossed in one step, so the '>' in title="x>y" does not end
                // the tag. If the quote is never closed, the rest of the document becomes the
                // attributes and the next call returns done.
                const void *q = std::memchr(doc_.data() + i, quote, n - i);
                i = q == nullptr
                        ? n
                        : static_cast<std::size_t>(static_cast<const char *>(q) - doc_.data()) + 1;
                quote = 0;
                continue;
            }
            if (c == '>')
                break;
            if (c == '"' || c == '\'')
                quote = c;
            ++i;
        }
        attrs = doc_.substr(attrfrom, std::min(i, n) - attrfrom);
        selfclosing = !attrs.empty() && attrs.back() == '/';
        pos_ = std::min(n, i + 1);
        return start;
    }
    return done;
}

std::string_view Tokens::skipcontent(std::string_view lowername)
{
    // Has to be called right after the start token, while pos_ stands just past its '>'. The
    // content is returned as it is and the end tag is consumed with it, so no end token follows
    // and the caller must not put the element on its stack.
    std::string endtag = "</";
    endtag += lowername;
    const std::size_t from = pos_;
    for (;;) {
        const std::size_t at = findnocase(doc_, endtag, pos_);
        if (at == std::string_view::npos) {
            pos_ = doc_.size();
            return doc_.substr(from);
        }
        const std::size_t after = at + endtag.size();
        // The name must stop here: looking for "</style", a "</styles>" is passed over and the
        // search goes on behind it. Without the check a longer name would end the content too
        // early.
        if (after >= doc_.size() || !isnamechar(static_cast<unsigned char>(doc_[after]))) {
            pos_ = pastmarker(doc_, after, ">");
            return doc_.substr(from, at - from);
        }
        pos_ = after;
    }
}

std::optional<std::string> attribute(std::string_view attrs, std::string_view localname)
{
    // Walks the attributes from left to right and returns the first whose name matches without its
    // prefix and in any letter case. Asked for "href", the attributes id="a" xlink:href="b&amp;c"
    // give "b&c". An attribute that has no value gives an empty string, which callers can tell
    // from nullopt for a missing one.
    std::size_t i = 0;
    const std::size_t n = attrs.size();
    while (i < n) {
        while (i < n && (isspace(static_cast<unsigned char>(attrs[i])) || attrs[i] == '/'))
            ++i;
        const std::size_t from = i;
        while (i < n && attrs[i] != '=' && !isspace(static_cast<unsigned char>(attrs[i])) &&
               attrs[i] != '/')
            ++i;
        std::string_view key = attrs.substr(from, i - from);
        if (const std::size_t colon = key.rfind(':'); colon != std::string_view::npos)
            key.remove_prefix(colon + 1);
        while (i < n && isspace(static_cast<unsigned char>(attrs[i])))
            ++i;
        std::string_view value;
        if (i < n && attrs[i] == '=') {
            ++i;
            while (i < n && isspace(static_cast<unsigned char>(attrs[i])))
                ++i;
            if (i < n && (attrs[i] == '"' || attrs[i] == '\'')) {
                const char q = attrs[i++];
                const std::size_t vfrom = i;
                while (i < n && attrs[i] != q)
                    ++i;
                value = attrs.substr(vfrom, i - vfrom);
                if (i < n)
                    ++i;
            } else {
                // A value without quotes ends at a blank, so slashes inside a path stay part of
                // it.
                const std::size_t vfrom = i;
                while (i < n && !isspace(static_cast<unsigned char>(attrs[i])))
                    ++i;
                value = attrs.substr(vfrom, i - vfrom);
            }
        }
        // Moves on when a round consumed nothing, so that the outer loop cannot stand still.
        if (from == i)
            ++i;
        if (!key.empty() && equalsnocase(key, localname)) {
            std::string out;
            // Only the matching value is decoded. The entities a document declares itself are not
            // known here, so a reference to one of them stays as written.
            decodeentities(value, out);
            return out;
        }
    }
    return std::nullopt;
}

void decodeentities(std::string_view raw, std::string &out)
{
    std::size_t i = 0;
    while (i < raw.size()) {
        const std::size_t amp = raw.find('&', i);
        if (amp == std::string_view::npos) {
            out.append(raw.substr(i));
            return;
        }
        out.append(raw.substr(i, amp - i));
        std::size_t len = 0;
        // A slice of 48 bytes holds the longest reference that decodereference accepts, a name of
        // 39 letters with its '&' and ';'. The bound also keeps the cost of each '&' constant.
        decodereference(raw.substr(amp, 48), len, out);
        // A zero length means no reference: the '&' is copied and the scan goes on one byte later,
        // so "AT&T" comes through unchanged.
        if (len == 0) {
            out += '&';
            len = 1;
        }
        i = amp + len;
    }
}

// ---- encodings

Sniffed sniff(std::string_view doc)
{
    const auto at = [&](std::size_t i) {
        // Past the end this gives 0x100, which equals no byte, so short input fails the
        // comparisons without separate length checks.
        return i < doc.size() ? static_cast<unsigned char>(doc[i]) : 0x100u;
    };
    if (at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF)
        return {"utf-8", 3, 3, 1};
    // The UTF-32 mark FF FE 00 00 begins with the UTF-16 mark FF FE, so it has to be tested first.
    // The numbers returned are the bytes of the mark to skip, the offset of the first character's
    // ASCII byte, and the distance to the next one: UTF-16BE with a mark gives 2, 3 and 2.
    if (at(0) == 0xFF && at(1) == 0xFE && at(2) == 0 && at(3) == 0)
        return {"utf-32le", 4, 4, 4};
    if (at(0) == 0 && at(1) == 0 && at(2) == 0xFE && at(3) == 0xFF)
        return {"utf-32be", 4, 7, 4};
    if (at(0) == 0xFF && at(1) == 0xFE)
        return {"utf-16le", 2, 2, 2};
    if (at(0) == 0xFE && at(1) == 0xFF)
        return {"utf-16be", 2, 3, 2};
    // Without a byte order mark, the zero bytes around a leading '<' tell the width and order.
    // Here too the four-byte forms come before the two-byte ones, because "<" followed by three
    // zeros would also pass as UTF-16LE.
    if (at(0) == '<' && at(1) == 0 && at(2) == 0 && at(3) == 0)
        return {"utf-32le", 0, 0, 4};
    if (at(0) == 0 && at(1) == 0 && at(2) == 0 && at(3) == '<')
        return {"utf-32be", 0, 3, 4};
    if (at(0) == '<' && at(1) == 0 && at(2) != 0x100u)
        return {"utf-16le", 0, 0, 2};
    if (at(0) == 0 && at(1) == '<')
        return {"utf-16be", 0, 1, 2};
    return {};
}

namespace {

/// The bytes of one unit of an encoding: what a byte that is no character is skipped by.
std::size_t unitof(std::string_view encoding)
{
    // Expects the name in lower case, as toutf8 leaves it. Stepping by the whole unit keeps the
    // converter aligned: skipping a single byte of UTF-16 would shift every character after it.
    if (encoding.starts_with("utf-16") || encoding.starts_with("ucs-2"))
        return 2;
    if (encoding.starts_with("utf-32") || encoding.starts_with("ucs-4") ||
        encoding.starts_with("ucs4"))
        return 4;
    return 1;
}

} // namespace

std::string_view toutf8(std::string_view doc, std::string &store)
{
    // The result is a view either into doc, when no conversion is needed, or into store, so both
    // must outlive it. What the first bytes show takes precedence over the encoding that the XML
    // declaration names.
    const Sniffed sniffed = sniff(doc);
    std::string encoding(sniffed.encoding);
    const std::size_t skip = sniffed.skip;
    if (encoding.empty() && doc.substr(0, 5) == "<?xml") {
        // The declaration is looked for in the first 1024 bytes at most, so a missing "?>" does
        // not make the whole document its attributes.
        const std::string_view decl = doc.substr(0, std::min<std::size_t>(doc.find("?>"), 1024));
        if (const auto value = attribute(decl.substr(5), "encoding"))
            encoding = value->substr(0, 40);
        for (char &c : encoding)
            c = lower(c);
    }
    // These encodings need no conversion, only the byte order mark taken off. The bytes are not
    // validated here; TextOut::add replaces malformed ones when the text is built.
    if (encoding.empty() || encoding == "utf-8" || encoding == "utf8" || encoding == "us-ascii" ||
        encoding == "ascii")
        return doc.substr(skip);
    const bool zerofirst = !doc.empty() && doc[0] == 0;
    if (encoding == "utf-16" || encoding == "unicode")
        encoding = zerofirst ? "utf-16be" : "utf-16le";
    if (encoding == "utf-32" || encoding == "ucs-4")
        encoding = zerofirst ? "utf-32be" : "utf-32le";
    // The names people write that iconv does not know as such.
    if (encoding == "x-mac-cyrillic")
        encoding = "maccyrillic";
    if (encoding == "windows-866" || encoding == "cp-866")
        encoding = "ibm866";
    const iconv_t cd = ::iconv_open("UTF-8", encoding.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw BookError(Fault::unknownencoding, "its encoding \"" + encoding + "\" is unknown");
    // Closes the converter on every way out, including an exception while store grows.
    const std::unique_ptr<void, int (*)(iconv_t)> guard(cd, ::iconv_close);
    const std::size_t unit = unitof(encoding);
    store.clear();
    store.reserve(doc.size() + doc.size() / 2);
    std::array<char, 1 << 16> chunk{};
    char *in = const_cast<char *>(doc.data()) + skip;
    std::size_t inleft = doc.size() - skip;
    while (inleft > 0) {
        char *outp = chunk.data();
        std::size_t outleft = chunk.size();
        const std::size_t r = ::iconv(cd, &in, &inleft, &outp, &outleft);
        // errno is saved at once, since the append that follows may allocate memory and change it.
        const int error = errno;
        store.append(chunk.data(), static_cast<std::size_t>(outp - chunk.data()));
        if (r == static_cast<std::size_t>(-1)) {
            // A full output buffer is no fault in the input: what was converted is already in
            // store, in and inleft have moved on, and the next round continues with an empty
            // buffer.
            if (error == E2BIG)
                continue;
            // A unit that is no character (or a truncated one at the end): U+FFFD for it.
            store += "\xEF\xBF\xBD";
            // At least one byte is dropped each time, because inleft is above zero whenever the
            // conversion stops on bad input. This is what guarantees that the loop ends.
            const std::size_t step = std::min(unit, inleft);
            in += step;
            inleft -= step;
        }
    }
    // What the converter still holds (a letter that a combining mark might have followed).
    for (;;) {
        char *outp = chunk.data();
        std::size_t outleft = chunk.size();
        const std::size_t r = ::iconv(cd, nullptr, nullptr, &outp, &outleft);
        const int error = errno;
        store.append(chunk.data(), static_cast<std::size_t>(outp - chunk.data()));
        if (r != static_cast<std::size_t>(-1) || error != E2BIG)
            break;
    }
    return store;
}

EntityTable internalentities(std::string_view doc)
{
    // Collects the entities that the DOCTYPE declares between its brackets, so that <!ENTITY pub
    // "Press"> maps "pub" to "Press". Values are kept undecoded; references in them are resolved
    // when TextOut expands the entity. A document without a DOCTYPE gives an empty table.
    EntityTable table;
    std::size_t i = 0;
    const std::size_t n = std::min<std::size_t>(doc.size(), std::size_t{1} << 20);
    if (doc.substr(0, 3) == kUtf8Bom)
        i = 3;
    // The prolog: blanks, processing instructions, comments, then the DOCTYPE if any.
    for (;;) {
        while (i < n && isspace(static_cast<unsigned char>(doc[i])))
            ++i;
        if (doc.substr(i, 2) == "<?") {
            i = pastmarker(doc, i + 2, "?>");
        } else if (doc.substr(i, 4) == "<!--") {
            i = pastmarker(doc, i + 4, "-->");
        } else {
            break;
        }
    }
    if (doc.substr(i, 9) != "<!DOCTYPE")
        return table;
    const std::size_t end = pastdeclaration(doc, i);
    const std::size_t open = doc.find('[', i);
    // A '[' found beyond the end of the DOCTYPE belongs to the document's own text and declares
    // nothing.
    if (open == std::string_view::npos || open > end)
        return table;
    const std::string_view subset = doc.substr(open + 1, end - open - 1);
    std::size_t k = 0;
    while ((k = subset.find("<!ENTITY", k)) != std::string_view::npos) {
        k += 8;
        while (k < subset.size() && isspace(static_cast<unsigned char>(subset[k])))
            ++k;
        if (k < subset.size() && subset[k] == '%')
            continue; // a parameter entity: never used
        const std::size_t from = k;
        while (k < subset.size() && isnamechar(static_cast<unsigned char>(subset[k])))
            ++k;
        const std::string name(subset.substr(from, k - from));
        while (k < subset.size() && isspace(static_cast<unsigned char>(subset[k])))
            ++k;
        if (name.empty() || k >= subset.size() || (subset[k] != '"' && subset[k] != '\''))
            continue; // SYSTEM or PUBLIC: an external entity, never read
        const char quote = subset[k++];
        const std::size_t close = subset.find(quote, k);
        // With the closing quote missing there is no way to tell where the next declaration
        // starts, so the entities found so far are kept and the rest is left.
        if (close == std::string_view::npos)
            break;
        table.emplace(name,
                      std::string(subset.substr(k, close - k))); // the first declaration holds
        k = close + 1;
    }
    return table;
}

// ---- TextOut

namespace {

/// What a byte is to the text builder.
enum ByteClass : std::uint8_t {
    kPlain,    ///< ASCII that is text as it is
    kBlank,    ///< blank, tab, CR, form feed: collapse to one blank
    kControl,  ///< the other C0 controls and DEL: dropped
    kAmp,      ///< '&': a reference in raw text
    kC2,       ///< 0xC2: NBSP and Latin-1 stay, the soft hyphen goes, C1 become Windows-1252
    kLineFeed, ///< LF: a blank, or the end of a line in pre
    kHigh,     ///< any other byte from 0x80: checked as UTF-8
};

constexpr std::array<ByteClass, 256> kClasses = [] {
    // The order of the assignments matters: the ranges are filled first, then single bytes are
    // taken out of them. Tab, CR, LF and form feed would otherwise remain dropped controls, and
    // 0xC2 an ordinary high byte. What is not assigned keeps the zero value, kPlain.
    std::array<ByteClass, 256> t{};
    for (int c = 0; c < 0x20; ++c)
        t[static_cast<std::size_t>(c)] = kControl;
    for (int c = 0x80; c < 0x100; ++c)
        t[static_cast<std::size_t>(c)] = kHigh;
    t[0x7F] = kControl;
    t[' '] = kBlank;
    t['\t'] = kBlank;
    t['\r'] = kBlank;
    t['\f'] = kBlank;
    t['\n'] = kLineFeed;
    t['&'] = kAmp;
    t[0xC2] = kC2;
    return t;
}();

constexpr std::string_view kReplacement{"\xEF\xBF\xBD"};

} // namespace

void TextOut::put(const char *p, std::size_t n)
{
    // An empty run must leave the pending blank, separator and prefix untouched, because add calls
    // this with nothing whenever two special bytes follow each other.
    if (n == 0)
        return;
    // At the start of a line a waiting prefix is written, while a waiting blank or separator is
    // dropped. Later in the line the separator wins over the blank. After "one" and a pending
    // blank, putting "two" gives "one two"; in an empty line the same call gives just "two".
    if (line_.empty()) {
        if (!prefix_.empty()) {
            line_ = prefix_;
            prefix_.clear();
        }
    } else if (!separator_.empty()) {
        line_ += separator_;
    } else if (space_) {
        line_ += ' ';
    }
    space_ = false;
    separator_ = {};
    line_.append(p, n);
    // The unfinished line is checked by itself, so a text without line breaks cannot grow past the
    // limit before endline adds it to the output.
    if (line_.size() > limit_)
        fail(Fault::toolarge);
}

void TextOut::putchar(char32_t c)
{
    std::string bytes;
    appendutf8(c, bytes);
    put(bytes.data(), bytes.size());
}

// One pass over the bytes: runs of plain text (ASCII, well-formed UTF-8, single blanks
// between words) are appended whole; everything else is looked at byte by byte.
void TextOut::add(std::string_view text, bool raw)
{
    // With raw set, references are decoded; otherwise an '&' is an ordinary character, which is
    // right for CDATA and for text already decoded. The bytes from run to i are accepted but not
    // yet written, so they have to be put before anything else goes out.
    const char *p = text.data();
    const std::size_t n = text.size();
    std::size_t run = 0; // start of the plain bytes not yet put
    std::size_t i = 0;
    while (i < n) {
        i = plainrun(text, i, run);
        if (i == n)
            break;
        const auto c = static_cast<unsigned char>(p[i]);
        const ByteClass k = kClasses[c];
        if (k == kHigh) {
            const std::size_t len = utf8length(p + i, n - i);
            // A well-formed character of several bytes joins the run. Anything else costs a single
            // byte, so the character after a stray byte is still recognised.
            if (len > 1) {
                i += len;
                continue;
            }
            put(p + run, i - run); // a byte that is no character: U+FFFD for it
            put(kReplacement.data(), kReplacement.size());
            run = ++i;
            continue;
        }
        if (k == kC2) {
            const unsigned d = i + 1 < n ? static_cast<unsigned char>(p[i + 1]) : 0u;
            if (d >= 0xA0 && d <= 0xBF && d != 0xAD) {
                i += 2; // NBSP and the rest of Latin-1 stay
                continue;
            }
            put(p + run, i - run);
            run = i = addc2(text, i);
            continue;
        }
        if (k == kAmp && !raw) {
            ++i;
            continue;
        }
        // A single blank between words stays as it is: the run goes on.
        if (c == ' ' && !pre_ && i > run && i + 1 < n) {
            const ByteClass next = kClasses[static_cast<unsigned char>(p[i + 1])];
            if (next == kPlain || next == kHigh) {
                ++i;
                continue;
            }
        }
        put(p + run, i - run);
        run = i = k == kAmp ? addreference(text, i) : addspecial(text, i);
    }
    put(p + run, n - run);
}

/// The end of the plain bytes from i: ASCII, two-byte characters (Cyrillic, Greek,
/// accented Latin), a single blank between words, in one tight loop.
std::size_t TextOut::plainrun(std::string_view text, std::size_t i, std::size_t run) const
{
    // Stops at the first byte that needs a decision and leaves it to add. Bytes C3 to DF followed
    // by a continuation byte are complete, well-formed characters, so they need no call to
    // utf8length.
    const std::size_t n = text.size();
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    while (i < n) {
        const unsigned char b = at(i);
        if (kClasses[b] == kPlain) {
            ++i;
        } else if (b >= 0xC3 && b <= 0xDF && i + 1 < n && (at(i + 1) & 0xC0) == 0x80) {
            // A blank before 0xC2 is not taken here, since a soft hyphen may follow. In "a",
            // blank, soft hyphen, blank, "b" the hyphen vanishes and the two blanks have to
            // collapse into one, which only the pending blank can do.
            i += 2;
        } else if (b == ' ' && !pre_ && i > run && i + 1 < n &&
                   (kClasses[at(i + 1)] == kPlain || at(i + 1) >= 0xC3)) {
            ++i;
        } else {
            break;
        }
    }
    return i;
}

/// The 0xC2 at i that is no NBSP or Latin-1 letter: the soft hyphen is dropped, U+0080..
/// U+009F become the Windows-1252 characters (as their references do), a lone 0xC2 is
/// U+FFFD. Returns where the text goes on.
std::size_t TextOut::addc2(std::string_view text, std::size_t i)
{
    const unsigned d = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0u;
    if (d == 0xAD)
        return i + 2;
    if (d >= 0x80 && d < 0xA0) {
        putchar(kWindows1252[d - 0x80]);
        return i + 2;
    }
    // Only the 0xC2 itself is consumed; the byte after it is examined anew and may be ordinary
    // text.
    put(kReplacement.data(), kReplacement.size());
    return i + 1;
}

/// A blank, a line feed or a control character at i. Returns where the text goes on.
std::size_t TextOut::addspecial(std::string_view text, std::size_t i)
{
    const char c = text[i];
    switch (kClasses[static_cast<unsigned char>(c)]) {
    case kBlank:
        // Outside pre a blank is merely remembered, so a row of them becomes one and those at
        // either end of a line disappear. In pre, tabs and blanks are written as they are, while
        // CR and form feed are dropped, which reduces a CR LF to its LF.
        if (!pre_)
            space_ = true;
        else if (c == '\t' || c == ' ')
            put(text.data() + i, 1);
        break;
    case kLineFeed:
        if (!pre_) {
            // In pre, a line holding nothing but blanks becomes a request for an empty line, and
            // several in a row leave one empty line in the output.
            space_ = true;
        } else if (line_.empty() || line_.find_first_not_of(' ') == std::string::npos) {
            line_.clear();
            blank();
        } else {
            endline();
        }
        break;
    default: // a control character: dropped
        break;
    }
    return i + 1;
}

/// The reference at i in raw text (text[i] == '&'): an XML or HTML one, or one of the
/// document's own entities; an '&' that begins none is itself. Returns where the text
/// goes on.
std::size_t TextOut::addreference(std::string_view text, std::size_t i)
{
    std::string decoded;
    std::size_t len = 0;
    // The built-in names are tried first, so a document cannot redefine them through its own
    // entities.
    decodereference(text.substr(i, 48), len, decoded);
    if (len > 0) {
        // The decoded characters go through add so that they follow the same rules as literal
        // ones: "&#10;" collapses like a line feed and "&#173;" vanishes. Passing false prevents a
        // second decoding, so "&amp;lt;" gives the text "&lt;" and not "<".
        add(decoded, false);
        return i + len;
    }
    if (const std::size_t end = addownentity(text, i); end > 0)
        return end;
    put(text.data() + i, 1);
    return i + 1;
}

/// One of the document's own entities at i, expanded while the letters that all its
/// expansions gave stay within kExpansionBudget (and the expansions within their number
/// and depth). Returns where the text goes on, 0 when it is not expanded.
std::size_t TextOut::addownentity(std::string_view text, std::size_t i)
{
    // The depth limit also ends an entity that refers to itself. When 0 is returned, addreference
    // writes the '&' as text, so an entity that is not expanded shows as its own reference.
    if (entities_ == nullptr || entities_->empty() || depth_ >= kMaxEntityDepth)
        return 0;
    const std::size_t n = text.size();
    std::size_t e = i + 1;
    while (e < n && e < i + 65 && isnamechar(static_cast<unsigned char>(text[e])))
        ++e;
    if (e >= n || text[e] != ';' || e == i + 1)
        return 0;
    const auto it = entities_->find(std::string(text.substr(i + 1, e - i - 1)));
    if (it == entities_->end())
        return 0;
    // Counts what the outermost expansion under way has given so far; letters_ holds the total of
    // the finished ones. The min keeps the subtraction from wrapping below zero if produced() has
    // become smaller than expandfrom_.
    const std::size_t now = depth_ == 0 ? 0 : produced() - std::min(produced(), expandfrom_);
    // Entities that refer to one another multiply their text, so the total is tested before each
    // expansion and not just for each reference in the document. The number of expansions has its
    // own limit because an empty entity adds no letters.
    if (letters_ + now >= kExpansionBudget || expansions_ >= kMaxExpansions)
        return 0;
    ++expansions_;
    const bool outermost = depth_ == 0;
    if (outermost)
        expandfrom_ = produced();
    ++depth_;
    // Expanded as raw text, so references inside the value are decoded as well and may lead back
    // here one level deeper.
    add(it->second, true);
    --depth_;
    // Only the outermost expansion adds to the total: its output already includes that of the
    // nested ones, which would otherwise be counted twice.
    if (outermost)
        letters_ += produced() - std::min(produced(), expandfrom_);
    return e + 1;
}

void TextOut::endline()
{
    // A pending blank or separator belongs to the line that ends and is dropped with it. A prefix
    // is kept, so the marker of a list item survives the line ends of the blocks inside it and
    // appears before the first real text.
    space_ = false;
    separator_ = {};
    if (line_.empty())
        return;
    while (!line_.empty() && line_.back() == ' ')
        line_.pop_back();
    if (!line_.empty()) {
        // The empty line asked for earlier is written when the next line with text arrives.
        // Repeated requests therefore give one empty line, and neither the start nor the end of
        // the output gets one.
        if (wantblank_ && !out_.empty())
            out_ += "\r\n";
        wantblank_ = false;
        out_ += line_;
        out_ += "\r\n";
        checksize();
    }
    line_.clear();
}

void TextOut::checksize() const
{
    if (out_.size() > limit_)
        fail(Fault::toolarge);
}

std::string TextOut::take()
{
    // The last line may still be open and would be lost without this.
    endline();
    return std::move(out_);
}

std::string TextOut::takeline()
{
    // Takes the current line without writing it to the output, with trailing blanks removed and no
    // CR LF.
    std::string s = std::move(line_);
    line_.clear();
    space_ = false;
    separator_ = {};
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

std::string cleanline(std::string_view raw)
{
    // Uses a builder of its own to give a title or name the same treatment as the text: " The", a
    // line feed, "&amp; Co " comes out as "The & Co".
    TextOut t(kTextLimit);
    t.add(raw, true);
    return t.takeline();
}

// ---- stylesheets

namespace {

bool isidentchar(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c >= 0x80;
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

/// What a block of declarations says of display: true for none, false for anything else,
/// nullopt when it says nothing (the last declaration wins; !important is no difference).
std::optional<bool> displaynone(std::string_view block)
{
    // "color: red; display: none !important" gives true, since the value is cut at the '!' before
    // it is compared. The three results matter to hides, where an inline style that says anything
    // about display overrides the sheets and one that is silent does not.
    std::optional<bool> none;
    std::size_t i = 0;
    while (i < block.size()) {
        std::size_t semi = block.find(';', i);
        if (semi == std::string_view::npos)
            semi = block.size();
        const std::string_view declaration = block.substr(i, semi - i);
        const std::size_t colon = declaration.find(':');
        if (colon != std::string_view::npos &&
            equalsnocase(trimmed(declaration.substr(0, colon)), "display")) {
            std::string_view value = declaration.substr(colon + 1);
            value = trimmed(value.substr(0, value.find('!')));
            none = equalsnocase(value, "none");
        }
        i = semi + 1;
    }
    return none;
}

/// The css without its comments.
std::string withoutcomments(std::string_view css)
{
    std::string out;
    out.reserve(css.size());
    std::size_t i = 0;
    while (i < css.size()) {
        const std::size_t open = css.find("/*", i);
        if (open == std::string_view::npos) {
            out.append(css.substr(i));
            break;
        }
        out.append(css.substr(i, open - i));
        // A blank takes the place of the comment so that the words on either side are not joined
        // into one.
        out += ' ';
        const std::size_t close = css.find("*/", open + 2);
        i = close == std::string_view::npos ? css.size() : close + 2;
    }
    return out;
}

/// The position past the block that opens at css[open] == '{', nested blocks included.
std::size_t pastblock(std::string_view css, std::size_t open)
{
    // The first byte looked at is the opening brace, so depth is at least 1 before a closing one
    // is met. A block that is never closed reaches to the end of the sheet.
    int depth = 0;
    for (std::size_t i = open; i < css.size(); ++i) {
        if (css[i] == '{')
            ++depth;
        else if (css[i] == '}' && --depth == 0)
            return i + 1;
    }
    return css.size();
}

/// The class names of an element's class attribute.
std::vector<std::string_view> classesof(std::string_view value)
{
    // The names are views into value, so the string holding the attribute must outlive them; hides
    // keeps it in a local variable.
    std::vector<std::string_view> names;
    std::size_t i = 0;
    while (i < value.size()) {
        while (i < value.size() && isspace(static_cast<unsigned char>(value[i])))
            ++i;
        const std::size_t from = i;
        while (i < value.size() && !isspace(static_cast<unsigned char>(value[i])))
            ++i;
        if (i > from)
            names.push_back(value.substr(from, i - from));
    }
    return names;
}

} // namespace

void HiddenStyles::addsheet(std::string_view text)
{
    // Keeps the simple rules that hide an element and passes over everything else. May be called
    // repeatedly, and each sheet adds to the rules already there.
    const std::string css = withoutcomments(text);
    const std::string_view v(css);
    std::size_t i = 0;
    while (i < v.size()) {
        while (i < v.size() && isspace(static_cast<unsigned char>(v[i])))
            ++i;
        if (i >= v.size())
            break;
        if (v[i] == '@') {
            // An at-rule (@media, @font-face, @import, ...): nothing of it is applied.
            std::size_t j = i;
            while (j < v.size() && v[j] != ';' && v[j] != '{')
                ++j;
            // An at-rule with a block is passed whole, nested rules included; otherwise its
            // contents would be read as ordinary rules. One without a block, such as an @import,
            // ends at its semicolon.
            i = j < v.size() && v[j] == '{' ? pastblock(v, j) : j + 1;
            continue;
        }
        const std::size_t open = v.find('{', i);
        if (open == std::string_view::npos)
            break;
        const std::size_t end = pastblock(v, open);
        const std::string_view selectors = v.substr(i, open - i);
        // The closing brace is left out of the block when there is one; a block cut off by the end
        // of the sheet is taken up to that end.
        const std::size_t close = end > open + 1 && v[end - 1] == '}' ? end - 1 : end;
        const std::string_view block = v.substr(open + 1, close - open - 1);
        i = end;
        // The comparison with true sorts out both a block that does not mention display and one
        // that gives it another value.
        if (displaynone(block) != true)
            continue;
        std::size_t from = 0;
        while (from <= selectors.size()) {
            std::size_t comma = selectors.find(',', from);
            if (comma == std::string_view::npos)
                comma = selectors.size();
            const std::string_view one = trimmed(selectors.substr(from, comma - from));
            from = comma + 1;
            // [element](.class | #id)+, nothing else.
            Rule rule;
            // In "P.note, #x > a" the first selector is kept as element "p" with class "note". The
            // second fails at the blank after "#x", since combinators are not supported. Element
            // names are folded to lower case to match those from Tokens, while classes and ids
            // keep their case.
            std::size_t k = 0;
            while (k < one.size() && isidentchar(static_cast<unsigned char>(one[k])))
                rule.element += lower(one[k++]);
            // A bare element name or an empty selector ends here, so a rule that is kept has at
            // least one class or an id.
            bool simple = k < one.size();
            while (simple && k < one.size()) {
                const char mark = one[k++];
                const std::size_t start = k;
                while (k < one.size() && isidentchar(static_cast<unsigned char>(one[k])))
                    ++k;
                if ((mark != '.' && mark != '#') || k == start ||
                    (mark == '#' && !rule.id.empty())) {
                    simple = false;
                    break;
                }
                if (mark == '.')
                    rule.classes.emplace_back(one.substr(start, k - start));
                else
                    rule.id = one.substr(start, k - start);
            }
            if (!simple)
                continue;
            // Each rule is stored once, under its id if it has one, else under its first class.
            // The loop above guarantees that classes is not empty when there is no id, which makes
            // front() valid.
            if (!rule.id.empty())
                byid_[rule.id].push_back(std::move(rule));
            else
                byclass_[rule.classes.front()].push_back(std::move(rule));
        }
    }
}

void HiddenStyles::add(const HiddenStyles &other)
{
    for (const auto &[key, rules] : other.byclass_)
        byclass_[key].insert(byclass_[key].end(), rules.begin(), rules.end());
    for (const auto &[key, rules] : other.byid_)
        byid_[key].insert(byid_[key].end(), rules.begin(), rules.end());
}

bool HiddenStyles::hides(std::string_view name, std::string_view attrs) const
{
    // Rules need a class or an id and inline styles need an attribute, so a tag without attributes
    // cannot be hidden.
    if (attrs.empty())
        return false;
    // A quick search for part of the word avoids parsing the attributes of most tags. An inline
    // display value decides at once, whether it hides the element or shows it in spite of a sheet.
    if (attrs.find("tyle") != std::string_view::npos ||
        attrs.find("TYLE") != std::string_view::npos)
        if (const auto style = attribute(attrs, "style"))
            if (const auto none = displaynone(*style))
                return *none;
    if (empty())
        return false;
    const std::string classvalue = attribute(attrs, "class").value_or("");
    const std::string id = attribute(attrs, "id").value_or("");
    const std::vector<std::string_view> classes = classesof(classvalue);
    // Every part that the rule names must be present: for "p.a.b" the element has to be a p with
    // both classes, in any order.
    const auto matches = [&](const Rule &r) {
        if (!r.element.empty() && r.element != name)
            return false;
        if (!r.id.empty() && r.id != id)
            return false;
        for (const std::string &c : r.classes)
            if (std::find(classes.begin(), classes.end(), c) == classes.end())
                return false;
        return true;
    };
    const auto any = [&](const std::unordered_map<std::string, std::vector<Rule>> &map,
                         std::string_view key) {
        const auto it = map.find(std::string(key));
        return it != map.end() && std::any_of(it->second.begin(), it->second.end(), matches);
    };
    if (!id.empty() && any(byid_, id))
        return true;
    // Looking up each class of the element is enough although a rule is stored under its first
    // class alone, because an element without that class cannot match the rule anyway.
    for (const std::string_view c : classes)
        if (any(byclass_, c))
            return true;
    return false;
}

// ---- FB2

bool isfb2(std::string_view bytes)
{
    // The first bytes as ASCII: UTF-16 keeps every other byte.
    std::string head;
    // Only the first 64 KiB are examined. A root element that begins later does not count, and the
    // cost stays bounded for large files.
    std::string_view s = bytes.substr(0, 1 << 16);
    const Sniffed sniffed = sniff(s);
    std::size_t from = sniffed.first;
    if (sniffed.stride > 1) {
        // Taking one byte per character turns wide encodings into something that can be compared
        // as ASCII: 3C 00 3F 00 becomes "<?".
        for (std::size_t i = from; i < s.size(); i += sniffed.stride)
            head += s[i];
        s = head;
        from = 0;
    }
    std::size_t i = from;
    // Skips blanks, comments, processing instructions and declarations; the first element after
    // them decides. Any other text before it means that this is no book.
    for (;;) {
        while (i < s.size() && isspace(static_cast<unsigned char>(s[i])))
            ++i;
        if (i >= s.size() || s[i] != '<')
            return false;
        const std::string_view rest = s.substr(i);
        if (rest.substr(0, 4) == "<!--") {
            const std::size_t e = s.find("-->", i + 4);
            if (e == std::string_view::npos)
                return false;
            i = e + 3;
        } else if (rest.substr(0, 2) == "<?") {
            const std::size_t e = s.find("?>", i + 2);
            if (e == std::string_view::npos)
                return false;
            i = e + 2;
        } else if (rest.substr(0, 2) == "<!") {
            i = pastdeclaration(s, i);
        } else {
            std::size_t j = i + 1;
            while (j < s.size() && isnamechar(static_cast<unsigned char>(s[j])))
                ++j;
            std::string_view name = s.substr(i + 1, j - i - 1);
            if (const std::size_t colon = name.rfind(':'); colon != std::string_view::npos)
                name.remove_prefix(colon + 1);
            // The name has to end here, so "FictionBookshelf" is refused. A prefix such as "fb:"
            // has been cut off, and a name that ends exactly with the examined bytes is accepted.
            return equalsnocase(name, "fictionbook") &&
                   (j >= s.size() || isspace(static_cast<unsigned char>(s[j])) || s[j] == '>' ||
                    s[j] == '/');
        }
    }
}

namespace {

/// What an element does to the text; the same kinds serve FB2 and XHTML.
enum class El : std::uint8_t {
    // Has no effect on the text, but such an element still goes on the stack so that its end tag
    // finds it.
    other,
    block,   // a line of its own: p, v, text-author, li, div ...
    heading, // an empty line before and after: title, subtitle, h1-h6
    section, // an empty line before and after: section, stanza (after)
    stanza,
    row,     // tr
    cell,    // td, th
    skip,    // nothing inside is read: head, svg, description, ...
    rawskip, // content passed over unparsed: script, style, binary
    br,
    emptyline,
    pre,
    ol,
    ul,
    li,
    body,
    head,
    voidel, // no content, never on the stack: img, hr, meta, ...
    // FB2 description
    description,
    titleinfo,
    booktitle,
    author,
    namepart,
    nickname,
};

struct Open {
    // The hash stands for the name, which is not stored: entries stay small however many elements
    // are open, and an end tag is compared by this number alone.
    std::uint32_t hash;
    El kind;
};

// The 32-bit FNV-1a hash, taken over the lower-case name that Tokens gives.
std::uint32_t hashname(std::string_view s)
{
    std::uint32_t h = 2166136261u;
    for (const char c : s)
        h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return h;
}

struct NameKind {
    std::string_view name;
    El kind;
};

// An unknown name gives El::other, so unfamiliar inline tags leave their text in place instead of
// dropping it.
El lookup(const NameKind *table, std::size_t n, std::string_view name)
{
    for (std::size_t i = 0; i < n; ++i)
        if (table[i].name == name)
            return table[i].kind;
    return El::other;
}

// The same name may mean different things in the two formats: title is a heading of the text here
// but is passed over in XHTML, and section is set off by empty lines here but is a plain block
// there.
constexpr NameKind kFb2[] = {
    {"p", El::block},
    {"v", El::block},
    {"text-author", El::block},
    {"epigraph", El::block},
    {"cite", El::block},
    {"poem", El::block},
    {"annotation", El::block},
    {"date", El::block},
    {"title", El::heading},
    {"subtitle", El::heading},
    {"section", El::section},
    {"stanza", El::stanza},
    {"tr", El::row},
    {"td", El::cell},
    {"th", El::cell},
    {"table", El::block},
    {"empty-line", El::emptyline},
    {"binary", El::rawskip},
    {"body", El::body},
    {"image", El::voidel},
    {"description", El::description},
    {"title-info", El::titleinfo},
    {"book-title", El::booktitle},
    {"author", El::author},
    {"first-name", El::namepart},
    {"middle-name", El::namepart},
    {"last-name", El::namepart},
    {"nickname", El::nickname},
};

// Elements without content must be listed as voidel. They have no end tag, so anything else would
// leave them on the stack until an element around them closes.
constexpr NameKind kXhtml[] = {
    {"p", El::block},
    {"div", El::block},
    {"blockquote", El::block},
    {"section", El::block},
    {"article", El::block},
    {"aside", El::block},
    {"header", El::block},
    {"footer", El::block},
    {"nav", El::block},
    {"main", El::block},
    {"figure", El::block},
    {"figcaption", El::block},
    {"address", El::block},
    {"dt", El::block},
    {"dd", El::block},
    {"dl", El::block},
    {"table", El::block},
    {"caption", El::block},
    {"center", El::block},
    {"h1", El::heading},
    {"h2", El::heading},
    {"h3", El::heading},
    {"h4", El::heading},
    {"h5", El::heading},
    {"h6", El::heading},
    {"tr", El::row},
    {"td", El::cell},
    {"th", El::cell},
    {"li", El::li},
    {"ol", El::ol},
    {"ul", El::ul},
    {"menu", El::ul},
    {"pre", El::pre},
    {"br", El::br},
    {"body", El::body},
    {"head", El::head},
    {"svg", El::skip},
    {"math", El::skip},
    {"template", El::skip},
    {"object", El::skip},
    {"script", El::rawskip},
    {"style", El::rawskip},
    {"textarea", El::rawskip},
    {"title", El::rawskip},
    {"img", El::voidel},
    {"hr", El::voidel},
    {"meta", El::voidel},
    {"link", El::voidel},
    {"input", El::voidel},
    {"area", El::voidel},
    {"base", El::voidel},
    {"col", El::voidel},
    {"embed", El::voidel},
    {"param", El::voidel},
    {"source", El::voidel},
    {"track", El::voidel},
    {"wbr", El::voidel},
    {"image", El::voidel},
};

/// A whole number as browsers read an attribute's (blanks, a sign, digits, anything after
/// them ignored), held at the ends of 64 bits; nullopt without digits.
std::optional<std::int64_t> parseinteger(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size() && isspace(static_cast<unsigned char>(s[i])))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+'))
        negative = s[i++] == '-';
    const std::size_t first = i;
    std::int64_t value = 0;
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        const int digit = s[i] - '0';
        // The test comes before the multiplication, so the value stops at the maximum instead of
        // overflowing, and stays there for all further digits. " -12px" gives -12, and a sign
        // without digits gives nullopt.
        value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
    }
    if (i == first)
        return std::nullopt;
    return negative ? -value : value;
}

/// The walk over a document's tags: the open elements on a stack of their own (no
/// recursion, however deep), an end tag closing the nearest open element of its name and
/// everything opened inside it; an end tag of nothing open is ignored.
class Walker
{
public:
    // Scans the prolog for entities before the walk begins and lends the table to out. The
    // document and the linked function are referred to, not copied, so both must live as long as
    // the walker.
    Walker(std::string_view doc, TextOut &out, bool fb2, const StyleSource *linked = nullptr)
        : tokens_(doc), out_(out), fb2_(fb2), linked_(linked), entities_(internalentities(doc))
    {
        out_.setentities(&entities_);
    }
    // An EPUB passes the same TextOut through one walker for each document, so the pointer to this
    // walker's table has to be taken back before the table goes away. This is also why a walker
    // cannot be copied.
    ~Walker() { out_.setentities(nullptr); }
    Walker(const Walker &) = delete;
    Walker &operator=(const Walker &) = delete;

    void run(std::string &title, std::string &authors)
    {
        for (;;) {
            const Tokens::Type t = tokens_.next();
            if (t == Tokens::done)
                break;
            if (t == Tokens::text || t == Tokens::cdata)
                ontext(tokens_.raw, t == Tokens::text);
            else if (t == Tokens::start)
                onstart();
            else
                onend(tokens_.name);
        }
        // Closes whatever the document left open, so that ends of lines are written and pre mode
        // is switched off again before out is used for the next document.
        while (!stack_.empty())
            pop();
        // An FB2 that has neither a closed description nor a body still gets its header lines
        // here.
        flushheader();
        out_.endline();
        title = std::move(title_);
        authors = std::move(authors_);
    }

private:
    struct List {
        bool ordered;
        std::int64_t next;
    };

    El kindof(std::string_view name) const
    {
        return fb2_ ? lookup(kFb2, std::size(kFb2), name) : lookup(kXhtml, std::size(kXhtml), name);
    }

    // FB2 text counts only inside a body. In XHTML everything outside the head counts, so a
    // document without a body tag is still read.
    bool reading() const { return skip_ == 0 && (fb2_ ? body_ > 0 : head_ == 0); }
    bool inrow() const { return !rows_.empty(); }

    void ontext(std::string_view raw, bool decode)
    {
        // Nothing in the description reaches the text directly. The title and name parts inside
        // title-info are gathered undecoded and cleaned when their element ends, so a value split
        // by inner tags is joined first.
        if (description_ > 0) {
            if (titleinfo_ > 0 && (booktitle_ > 0 || namepart_ > 0 || nickname_ > 0))
                part_.append(raw.data(), raw.size());
            return;
        }
        if (!reading())
            return;
        if (pre_ > 0 && pretop_) {
            // The line break right after <pre> is not text.
            pretop_ = false;
            if (!raw.empty() && raw[0] == '\r')
                raw.remove_prefix(1);
            if (!raw.empty() && raw[0] == '\n')
                raw.remove_prefix(1);
        }
        out_.add(raw, decode);
    }

    /// A block begins or ends: the line ends, or inside a table row a blank keeps the
    /// words apart.
    void boundary()
    {
        if (inrow())
            out_.space();
        else
            out_.endline();
    }

    /// A heading or section begins or ends: an empty line around it (a blank in a row).
    void gap()
    {
        if (inrow()) {
            out_.space();
        } else {
            out_.endline();
            out_.blank();
        }
    }

    void onstart()
    {
        const std::string &name = tokens_.name;
        const El kind = kindof(name);
        // A tag directly after <pre> means that a line break following it is real text, so the
        // exception applies only when text comes first.
        pretop_ = false;
        // Style elements are read before the test for hidden elements, even in the head or in a
        // part that is skipped. Their rules apply to the elements that follow.
        if (!fb2_ && kind == El::rawskip && name == "style" && !tokens_.selfclosing) {
            styles_.addsheet(tokens_.skipcontent(name));
            return;
        }
        if (!fb2_ && name == "link") {
            linkstylesheet();
            return;
        }
        // The hidden element is pushed as a skip under its own name, so its end tag restores
        // reading. Elements inside it are still pushed, which keeps the stack balanced while skip_
        // holds their text back.
        if (!fb2_ && kind != El::rawskip && styles_.hides(name, tokens_.attrs)) {
            // display: none: the element and all it holds are left out.
            if (!tokens_.selfclosing && kind != El::voidel && kind != El::br &&
                kind != El::emptyline)
                push(name, El::skip);
            return;
        }
        switch (kind) {
        case El::rawskip:
            if (!tokens_.selfclosing)
                tokens_.skipcontent(name);
            return;
        case El::voidel:
            return;
        case El::br:
            if (reading())
                boundary();
            return;
        case El::emptyline:
            if (reading())
                gap();
            return;
        default:
            break;
        }
        if (tokens_.selfclosing) {
            // An element like <p/> ends the line but is not pushed, because no end tag will come
            // to pop it.
            if (reading() && kind != El::other && kind != El::cell)
                boundary();
            return;
        }
        if (kind == El::body && !fb2_) {
            // A head left open ends where the body begins.
            while (head_ > 0 && !stack_.empty())
                pop();
        }
        push(name, kind);
    }

    /// <link rel="stylesheet" href=...>: the rules of the sheet it names, if found.
    void linkstylesheet()
    {
        // Both a missing pointer and an empty function mean that there is nowhere to look for
        // sheets.
        if (linked_ == nullptr || !*linked_)
            return;
        const std::string rel = attribute(tokens_.attrs, "rel").value_or("");
        std::string lowered(rel);
        for (char &c : lowered)
            c = lower(c);
        if (lowered.find("stylesheet") == std::string::npos ||
            lowered.find("alternate") != std::string::npos)
            return;
        const auto href = attribute(tokens_.attrs, "href");
        if (!href)
            return;
        // A null result means that the sheet gives no rules. Found rules are copied into this
        // document's own set, so they do not carry over to the next document.
        if (const HiddenStyles *sheet = (*linked_)(*href))
            styles_.add(*sheet);
    }

    void push(std::string_view name, El kind)
    {
        // Every push needs its matching pop, so the counters and lists below are updated even
        // where the text is not being read; only the output depends on read.
        stack_.push_back({hashname(name), kind});
        const bool read = reading();
        switch (kind) {
        case El::block:
        case El::stanza:
            if (read)
                boundary();
            break;
        case El::heading:
        case El::section:
            if (read)
                gap();
            break;
        case El::row:
            // The line ends before the row is registered, because boundary gives just a blank once
            // a row is open. A row nested in a cell therefore stays on the line of the outer one.
            if (read)
                boundary();
            rows_.push_back(0);
            break;
        case El::cell:
            // Cells are joined by " | "; an empty one leaves no separator of its own.
            if (read && (inrow() ? rows_.back()++ : loosecells_++) > 0)
                out_.separate(" | ");
            break;
        case El::skip:
            ++skip_;
            break;
        case El::head:
            ++head_;
            break;
        case El::pre:
            if (read)
                boundary();
            // Nested pre elements are counted; the outermost switches the mode on, and pop
            // switches it off when the count is back to zero.
            if (pre_++ == 0)
                out_.setpre(true);
            pretop_ = true;
            break;
        case El::ol:
        case El::ul:
            openlist(kind, read);
            break;
        case El::li:
            if (read)
                openitem();
            break;
        case El::body:
            if (fb2_) {
                // The header is written ahead of the first body. Later bodies, which in FB2
                // usually hold the notes, are set off by an empty line.
                flushheader();
                if (bodies_++ > 0) {
                    out_.endline();
                    out_.blank();
                }
            }
            ++body_;
            break;
        default:
            opendescription(kind);
            break;
        }
    }

    void openlist(El kind, bool read)
    {
        if (read)
            boundary();
        std::int64_t first = 1;
        // A start that is missing or is no number counts as 1. The list is pushed even when it is
        // not being read, because pop removes one entry for each closed list.
        if (kind == El::ol)
            if (const auto s = attribute(tokens_.attrs, "start"))
                first = parseinteger(*s).value_or(1);
        lists_.push_back({kind == El::ol, first});
    }

    /// A list item: a line of its own with its number or bullet, indented by two blanks a
    /// level of nesting, whatever its content begins with; inside a table row the items
    /// are joined by "; " instead.
    void openitem()
    {
        boundary();
        std::string marker = "\xE2\x80\xA2 ";
        if (!lists_.empty() && lists_.back().ordered) {
            List &list = lists_.back();
            // A value attribute changes the numbering from this item on: after items 1 and 2,
            // value="7" gives "7. " and the next item gets "8. ".
            if (const auto v = attribute(tokens_.attrs, "value"))
                if (const auto value = parseinteger(*v))
                    list.next = *value;
            marker = std::to_string(list.next) + ". ";
            // Stops counting at the largest number, since going past it would overflow a signed
            // integer.
            if (list.next < std::numeric_limits<std::int64_t>::max())
                ++list.next;
        }
        if (inrow()) {
            out_.separate("; ");
            return;
        }
        const std::size_t depth = lists_.empty() ? 0 : lists_.size() - 1;
        // An item of a deeper list while its parent item has shown nothing yet: both
        // markers on the line.
        if (out_.hasprefix() && depth > prefixdepth_)
            out_.prefix(out_.takeprefix() + marker);
        else
            out_.prefix(std::string(2 * depth, ' ') + marker);
        prefixdepth_ = depth;
    }

    void opendescription(El kind)
    {
        switch (kind) {
        case El::description:
            ++description_;
            break;
        case El::titleinfo:
            ++titleinfo_;
            break;
        case El::booktitle:
            ++booktitle_;
            part_.clear();
            break;
        case El::author:
            // Only authors in the title-info of the description count, so the author of the file
            // itself, given in document-info, is left out. Since author_ stays at 0 for the
            // others, closedescription ignores them too.
            if (description_ > 0 && titleinfo_ > 0) {
                ++author_;
                names_.clear();
                nick_.clear();
            }
            break;
        case El::namepart:
            ++namepart_;
            part_.clear();
            break;
        case El::nickname:
            ++nickname_;
            part_.clear();
            break;
        default:
            break;
        }
    }

    void onend(std::string_view name)
    {
        // With p, i and b open, "</p>" pops b, i and p in that order, and each runs its own
        // closing step.
        const std::uint32_t h = hashname(name);
        const std::size_t n = stack_.size();
        // The nearest 256 open elements are looked at; the looks that find nothing have a
        // budget of their own, so that stray end tags under a deep stack stay linear.
        const std::size_t reach = missbudget_ > 0 ? 256 : 8;
        const std::size_t lowest = n > reach ? n - reach : 0;
        for (std::size_t i = n; i > lowest; --i) {
            if (stack_[i - 1].hash == h) {
                while (stack_.size() >= i)
                    pop();
                return;
            }
        }
        missbudget_ -= static_cast<std::int64_t>(n - lowest);
    }

    void pop()
    {
        const El kind = stack_.back().kind;
        // The entry goes first, but the counter for its kind is lowered in the switch below. The
        // place where reading() is called relative to that change therefore matters in each case.
        stack_.pop_back();
        switch (kind) {
        case El::block:
            if (reading())
                boundary();
            break;
        case El::heading:
        case El::section:
            if (reading())
                gap();
            break;
        case El::stanza:
            // A stanza opens with a simple line end but closes with an empty line, so stanzas are
            // separated even when nothing else stands between them.
            if (reading())
                gap();
            break;
        case El::row:
            // Has to come before boundary, which ends the line only when no row is open any more.
            rows_.pop_back();
            if (reading())
                boundary();
            break;
        case El::skip:
            --skip_;
            break;
        case El::head:
            --head_;
            break;
        case El::pre:
            if (--pre_ == 0) {
                if (reading())
                    out_.endline();
                out_.setpre(false);
            }
            break;
        case El::ol:
        case El::ul:
            if (!lists_.empty())
                lists_.pop_back();
            if (reading())
                boundary();
            break;
        case El::li:
            if (reading())
                boundary();
            // The boundary above keeps a waiting prefix, so the marker has to be removed here or
            // it would appear in front of the text after the list.
            out_.takeprefix(); // an item that showed nothing leaves no marker behind
            break;
        case El::body:
            // The last line has to end while body_ still counts this body, because in FB2
            // reading() turns false once the count drops to zero.
            if (reading())
                out_.endline();
            --body_;
            break;
        default:
            closedescription(kind);
            break;
        }
    }

    void closedescription(El kind)
    {
        switch (kind) {
        case El::description:
            --description_;
            if (description_ == 0)
                flushheader();
            break;
        case El::titleinfo:
            --titleinfo_;
            break;
        case El::booktitle:
            --booktitle_;
            // The first title that is not empty holds, and one outside title-info, for example in
            // src-title-info, is not used.
            if (titleinfo_ > 0 && title_.empty())
                title_ = cleanline(part_);
            part_.clear();
            break;
        case El::author:
            if (author_ > 0) {
                --author_;
                // The nickname is used only when no part of a name was given. Several authors are
                // joined by a comma and a blank.
                std::string who = names_.empty() ? nick_ : names_;
                if (!who.empty()) {
                    if (!authors_.empty())
                        authors_ += ", ";
                    authors_ += who;
                }
            }
            break;
        case El::namepart:
            --namepart_;
            if (author_ > 0) {
                // The parts of a name are joined by blanks in the order in which the document
                // gives them; empty ones leave no gap.
                const std::string s = cleanline(part_);
                if (!s.empty()) {
                    if (!names_.empty())
                        names_ += ' ';
                    names_ += s;
                }
            }
            part_.clear();
            break;
        case El::nickname:
            --nickname_;
            if (author_ > 0)
                nick_ = cleanline(part_);
            part_.clear();
            break;
        default:
            break;
        }
    }

    /// The FB2's title and authors lines, once, before its first body.
    void flushheader()
    {
        // Called at the end of the description, at each body and at the end of the run; the flag
        // lets the first call write and the others do nothing. For XHTML it writes nothing, as
        // readepub puts the title and authors at the top itself.
        if (!fb2_ || headerdone_)
            return;
        headerdone_ = true;
        for (const std::string *s : {&title_, &authors_}) {
            if (s->empty())
                continue;
            // Both strings were decoded by cleanline already, so they are added as plain text;
            // decoding them again would change a title that contains "&lt;" as visible characters.
            out_.add(*s, false);
            out_.endline();
        }
        out_.blank();
    }

    Tokens tokens_;
    TextOut &out_;
    bool fb2_;
    const StyleSource *linked_;
    // The TextOut holds a pointer to this member while the walker lives, so it must stay in place
    // and unchanged during the walk.
    EntityTable entities_;
    HiddenStyles styles_;
    std::vector<Open> stack_;
    std::int64_t missbudget_ = std::int64_t{1} << 26;
    std::vector<List> lists_;
    // One number for each open row, so that a table inside a cell counts its own cells and the
    // outer row goes on where it stopped.
    std::vector<int> rows_; // the open rows, each with the cells begun in it
    // The list depth at which the waiting prefix was set; openitem compares it with the current
    // depth to tell a nested item from the next one of the same list.
    std::size_t prefixdepth_ = 0;
    // Counters instead of flags, because elements of the same kind can be nested and only the end
    // of the outermost may change the state back.
    int skip_ = 0, head_ = 0, loosecells_ = 0, pre_ = 0, body_ = 0, bodies_ = 0;
    int description_ = 0, titleinfo_ = 0, booktitle_ = 0, author_ = 0, namepart_ = 0, nickname_ = 0;
    bool pretop_ = false, headerdone_ = false;
    // part_ is the one buffer for a title, name part or nickname, cleared when each of them starts
    // and ends. names_ and nick_ belong to the current author; title_ and authors_ are handed over
    // at the end of run.
    std::string part_, names_, nick_, title_, authors_;
};

} // namespace

void fb2text(std::string_view doc, TextOut &out, std::string &title, std::string &authors)
{
    // Expects UTF-8, as toutf8 returns it. The header lines go into out as well as into title and
    // authors, which is why the caller subtracts them to see whether there is any text.
    Walker(doc, out, true).run(title, authors);
}

void xhtmltext(std::string_view doc, TextOut &out, const StyleSource &linked)
{
    // These stay empty, since no XHTML element is mapped to the title or author kinds; an EPUB has
    // both from its package document. The pointer to linked is used only during this call.
    std::string title, authors;
    Walker(doc, out, false, &linked).run(title, authors);
}

} // namespace velmora::books::detail
