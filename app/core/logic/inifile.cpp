// inifile.cpp - velmora.ini's key=value lines.
#include "inifile.h"

#include "records.h"

#include <algorithm>

namespace velmora {

namespace {

/// text without the blanks and tabs at its two ends.
std::string_view trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    // For a text of blanks alone first is npos, and substr would throw on it.
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

} // namespace

bool IniFile::validkey(std::string_view key)
{
    if (key.empty())
        return false;
    // Blanks, "=" and line ends are refused, so a valid key written by text() is split at the same
    // place by parse.
    return std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-' || c == '.';
    });
}

void IniFile::parse(std::string_view text)
{
    entries_.clear();
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Without a final LF, end is npos and end + 1 wraps to 0; the rest is emptied instead, or
        // the loop would never finish.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // The first "=" splits the line, so "a=b=c" gives key "a" and value "b=c".
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            continue;
        const std::string_view key = trimmed(line.substr(0, eq));
        if (!validkey(key))
            continue;
        set(key, trimmed(line.substr(eq + 1)));
    }
}

std::string IniFile::text() const
{
    std::string out;
    for (const auto &[key, value] : entries_) {
        out += key;
        out += '=';
        out += value;
        out += '\n';
    }
    return out;
}

void IniFile::read(const std::string &path)
{
    try {
        parse(readwholefile(path));
    } catch (const std::exception &) {
        // When readwholefile throws, parse has not run, so keys from an earlier read would
        // otherwise survive.
        entries_.clear();
    }
}

void IniFile::write(const std::string &path) const
{
    const std::string bytes = text();
    writerecord(path, bytes.data(), bytes.size());
}

std::optional<std::string> IniFile::get(std::string_view key) const
{
    for (const auto &[k, v] : entries_)
        if (k == key)
            return v;
    return std::nullopt;
}

// The key is stored unchecked: callers pass one that validkey accepts, or parse drops its line on
// the next read. Blanks around a value last only until then, as parse trims them.
void IniFile::set(std::string_view key, std::string_view value)
{
    std::string clean(value);
    std::replace_if(
        clean.begin(), clean.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    // A known key keeps its place and only its value changes. Keys therefore stay unique, and get
    // can stop at the first match.
    for (auto &[k, v] : entries_)
        if (k == key) {
            v = std::move(clean);
            return;
        }
    entries_.emplace_back(std::string(key), std::move(clean));
}

void IniFile::erase(std::string_view key)
{
    std::erase_if(entries_, [key](const auto &entry) { return entry.first == key; });
}

bool IniFile::flag(std::string_view key, bool fallback) const
{
    // An empty optional equals neither word, so a missing key reaches fallback. The match is
    // exact: "On" or "1" gives fallback too.
    const std::optional<std::string> value = get(key);
    if (value == "on")
        return true;
    if (value == "off")
        return false;
    return fallback;
}

} // namespace velmora
