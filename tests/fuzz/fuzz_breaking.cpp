// fuzz_breaking.cpp - the breaking against a plain rebuild of its rule, by byte and by
// UTF-8 character.
//
// Input: the first byte gives the width (1..200), the rest is the file's bytes. The lines
// of breaktext must equal those of the rule written out below, be at most width bytes
// long and hold no CR or LF. The same bytes broken by UTF-8 character must equal the rule
// over characters (found by decoding each sequence and checking its code point), with at
// most width characters a line, and the streamed form must give the same lines.
#include "breaking.h"
#include "utf8.h"

#include <algorithm>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The text up to its first NUL, each line (ended by CR, LF or CR LF) followed by CR LF.
std::string joined(const std::string &file)
{
    const std::string text = file.substr(0, file.find('\0'));
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", i);
        if (end == std::string::npos) {
            out += text.substr(i);
            out += "\r\n";
            break;
        }
        out += text.substr(i, end - i);
        out += "\r\n";
        i = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
    return out;
}

std::vector<std::string> rule(const std::string &file, std::size_t width)
{
    const std::string text = joined(file);
    std::vector<std::string> lines;
    std::size_t cut = 0;
    do {
        const std::string window = text.substr(cut, width);
        std::size_t len = window.size();
        for (const char b : std::string("\r .;,")) {
            const std::size_t k = window.rfind(b);
            if (k != std::string::npos) {
                len = k + 1;
                break;
            }
        }
        std::string line;
        for (const char c : window.substr(0, len))
            if (c != '\r' && c != '\n')
                line += c;
        lines.push_back(line);
        cut += len;
    } while (cut < text.size());
    return lines;
}

/// The length of the character at i: a sequence whose code point is in the shortest form,
/// no surrogate and at most U+10FFFF, with all its bytes there; else 1.
std::size_t charlength(const std::string &s, std::size_t i)
{
    const unsigned c = static_cast<unsigned char>(s[i]);
    const std::size_t n = (c & 0xF8) == 0xF0   ? 4
                          : (c & 0xF0) == 0xE0 ? 3
                          : (c & 0xE0) == 0xC0 ? 2
                                               : 1;
    if (n == 1 || i + n > s.size())
        return 1;
    char32_t cp = c & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
        const unsigned b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80)
            return 1;
        cp = cp << 6 | (b & 0x3F);
    }
    const char32_t least = n == 2 ? 0x80 : n == 3 ? 0x800 : 0x10000;
    if (cp < least || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
        return 1;
    return n;
}

/// The rule over characters: a leading byte order mark is no text; the window is the
/// first width characters.
std::vector<std::string> utf8rule(const std::string &file, std::size_t width)
{
    std::string text = file.substr(0, file.find('\0'));
    if (text.rfind("\xEF\xBB\xBF", 0) == 0)
        text.erase(0, 3);
    const std::string joinedtext = joined(text);
    std::vector<std::string> chars;
    for (std::size_t i = 0; i < joinedtext.size();) {
        const std::size_t n = charlength(joinedtext, i);
        chars.push_back(joinedtext.substr(i, n));
        i += n;
    }
    std::vector<std::string> lines;
    std::size_t cut = 0;
    do {
        const std::size_t window = std::min(width, chars.size() - cut);
        std::size_t len = window;
        bool found = false;
        for (const char *b : {"\r", " ", ".", ";", ","}) {
            for (std::size_t k = window; k-- > 0 && !found;)
                if (chars[cut + k] == b) {
                    len = k + 1;
                    found = true;
                }
            if (found)
                break;
        }
        std::string line;
        for (std::size_t k = 0; k < len; ++k)
            if (chars[cut + k] != "\r" && chars[cut + k] != "\n")
                line += chars[cut + k];
        lines.push_back(line);
        cut += len;
    } while (cut < chars.size());
    return lines;
}

class Collect : public velmora::LineSink
{
public:
    bool write(const char *data, std::size_t size) override
    {
        all.append(data, size);
        return true;
    }
    std::string all;
};

[[noreturn]] void fail(const char *what, std::size_t line)
{
    std::fprintf(stderr, "breaking: %s at line %zu\n", what, line);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const int width = 1 + data[0] % 200;
    const std::string file(reinterpret_cast<const char *>(data + 1), size - 1);

    velmora::TextList out;
    velmora::breaktext(file, width, out);
    const std::vector<std::string> expected = rule(file, static_cast<std::size_t>(width));

    for (std::size_t i = 0; i < out.count(); ++i) {
        const std::string_view line = out[i];
        if (line.size() > static_cast<std::size_t>(width))
            fail("line longer than the width", i);
        if (line.find_first_of("\r\n") != std::string_view::npos)
            fail("CR or LF in a line", i);
        if (i < expected.size() && line != expected[i])
            fail("line differs from the rule", i);
    }
    if (out.count() != expected.size())
        fail("number of lines differs from the rule", out.count());

    // Both builds of the UTF-8 breaking, chosen by the last byte.
    velmora::allowwideutf8(file.empty() || (file.back() & 1) == 0);
    velmora::TextList chars;
    velmora::breaktext(file, width, chars, velmora::Units::utf8);
    const std::vector<std::string> charlines = utf8rule(file, static_cast<std::size_t>(width));
    if (chars.count() != charlines.size())
        fail("UTF-8: number of lines differs from the rule", chars.count());
    std::string streamed;
    for (std::size_t i = 0; i < chars.count(); ++i) {
        const std::string_view line = chars[i];
        if (line != charlines[i])
            fail("UTF-8: line differs from the rule", i);
        if (velmora::utf8count(line) > static_cast<std::size_t>(width))
            fail("UTF-8: line longer than the width", i);
        streamed.append(line);
        streamed += '\n';
    }
    Collect sink;
    velmora::writebroken(file, width, sink, velmora::Units::utf8);
    if (sink.all != streamed)
        fail("UTF-8: streamed lines differ from the list", 0);
    return 0;
}
