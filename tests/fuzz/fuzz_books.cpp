// fuzz_books.cpp - the book reader on any bytes: zip, gzip, FB2, and the same bytes once
// more as an XHTML document of an EPUB.
//
// Nothing may crash, hang or leak. A reading either fails with a BookError or gives: for a
// plain file its bytes untouched; for a packed text no NUL (it ends at its first); for a
// book well-formed UTF-8 without NUL or other controls but tab, every line ended by CR LF,
// no empty line first, last or after another; and the same bytes read again give the same
// text.
#include "book.h"
#include "markup.h"
#include "utf8.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr std::size_t kLimit = std::size_t{16} << 20;

void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz_books: %s\n", what);
        std::abort();
    }
}

void checklines(const std::string &text)
{
    std::size_t i = 0;
    bool lastempty = true; // no empty line first
    while (i < text.size()) {
        const std::size_t e = text.find("\r\n", i);
        check(e != std::string::npos, "a line without CR LF");
        const std::string_view line(text.data() + i, e - i);
        check(!(line.empty() && lastempty), "an empty line first or after another");
        for (std::size_t k = 0; k < line.size();) {
            const auto c = static_cast<unsigned char>(line[k]);
            check(c >= 0x20 || c == '\t', "a control character");
            check(c != 0x7F, "DEL");
            const std::size_t len = velmora::utf8length(line.data() + k, line.size() - k);
            check(c < 0x80 || len > 1, "ill-formed UTF-8");
            check(!(c == 0xC2 && len == 2 && static_cast<unsigned char>(line[k + 1]) == 0xAD),
                  "a soft hyphen");
            k += len;
        }
        lastempty = line.empty();
        i = e + 2;
    }
    check(text.empty() || !lastempty, "an empty line last");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    using namespace velmora::books;
    try {
        const Reading r = readbook(bytes, kLimit);
        if (r.kind == Kind::plain) {
            check(r.text == bytes, "a plain file changed");
        } else if (r.kind == Kind::packed) {
            check(r.text.find('\0') == std::string::npos, "a packed text past its NUL");
        } else if (r.kind == Kind::book) {
            checklines(r.text);
            check(readbook(bytes, kLimit).text == r.text, "two readings differ");
        }
    } catch (const BookError &) {
    }
    try {
        detail::TextOut out(kLimit);
        std::string store;
        detail::xhtmltext(detail::toutf8(bytes, store), out);
        checklines(out.take());
    } catch (const BookError &) {
    }
    return 0;
}
