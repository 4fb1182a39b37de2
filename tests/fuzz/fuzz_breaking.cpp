// fuzz_breaking.cpp - the breaking against a plain rebuild of its rule.
//
// Input: the first byte gives the width (1..200), the rest is the file's bytes. The lines
// of breaktext must equal those of the rule written out below, be at most width bytes
// long and hold no CR or LF.
#include "breaking.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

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
    return 0;
}
