// fonts.h - the font enumeration and the substitutes for the layout's face names.
#pragma once

#include <QString>

#include <cstdint>

namespace velmora {

/// The part of a font description that the enumeration fills: the face name, a 32-byte
/// zero-terminated field (at most 31 bytes of name).
struct LogFont {
    static constexpr int kFaceSize = 32;
    std::int32_t height = 0;
    std::int32_t weight = 0;
    std::uint8_t charset = 0;
    char facename[kFaceSize] = {};
};

/// The metrics handed to the callback beside the description; not filled.
struct TextMetric {
    std::int32_t height = 0;
};

/// The enumeration callback: returns non-zero to go on, zero to stop.
using FontEnumProc = int (*)(const LogFont *logfont, const TextMetric *metric,
                             std::uint32_t fonttype, void *data);

/// Appends the face name of logfont (the bytes up to the first zero) to the QStringList
/// that data points to; metric and fonttype are not looked at. Returns 1.
int enumfontproc(const LogFont *logfont, const TextMetric *metric, std::uint32_t fonttype,
                 void *data);

/// Fills the face-name field with name as UTF-8, cut to 31 bytes at a character
/// boundary, and zero bytes after it.
void setfacename(LogFont &logfont, const QString &name);

/// Calls proc once for each font family of the system, in the order the font database
/// reports them, until proc returns 0; each name goes through setfacename. Returns the
/// last result of proc (1 when there was no family).
int enumfonts(FontEnumProc proc, void *data);

/// Makes the layout's face names ("MS Sans Serif", "MS Serif" in any letter case) resolve
/// to installed faces. Safe to call more than once.
void installfontsubstitutes();

} // namespace velmora
