// inifile.h - velmora.ini: the settings of our own that the 456-byte image has no room for.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

/// The lines of a settings file of key=value lines. Keys this viewer does not know are
/// kept as they came, in their order; a damaged line (no "=", an empty key, a key with a
/// character other than a letter, a digit, "_", "-" or ".") is ignored and not written back.
class IniFile
{
public:
    /// Takes the lines of text (LF or CR LF ends); the last line of a key given twice wins.
    void parse(std::string_view text);
    /// The file's text: one "key=value" line per key, each ended by LF.
    std::string text() const;

    /// Reads the file at path; a missing or unreadable file gives no keys.
    void read(const std::string &path);
    /// Writes the file at path like every record (a new file renamed over the old one).
    /// Throws like writerecord.
    void write(const std::string &path) const;

    /// The value of key, or nothing.
    std::optional<std::string> get(std::string_view key) const;
    /// Sets key to value (a new key goes last); line ends in value become blanks.
    void set(std::string_view key, std::string_view value);
    /// Leaves key out.
    void erase(std::string_view key);

    /// "on" or "off" as a flag; fallback for a missing key or another value.
    bool flag(std::string_view key, bool fallback) const;
    void setflag(std::string_view key, bool on) { set(key, on ? "on" : "off"); }

    /// Whether key is a key the file can hold.
    static bool validkey(std::string_view key);

    const std::vector<std::pair<std::string, std::string>> &entries() const { return entries_; }

private:
    std::vector<std::pair<std::string, std::string>> entries_;
};

} // namespace velmora
