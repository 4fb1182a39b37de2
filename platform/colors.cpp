// colors.cpp - colour values and names.
#include "colors.h"

#include <array>

namespace velmora {

// Holds the named colours and turns names into 32-bit values and values into QColor. The table is
// built on first use and then shared by enumeration and lookup, so its order is the order callers
// see. System colours are stored as numbers with the top bit set, and colorfromvalue resolves them
// through its own array.
const std::vector<NamedColor> &colortable()
{
    static const std::vector<NamedColor> table = [] {
        std::vector<NamedColor> t = {
            {"clBlack", 0x000000}, {"clMaroon", 0x000080},  {"clGreen", 0x008000},
            {"clOlive", 0x008080}, {"clNavy", 0x800000},    {"clPurple", 0x800080},
            {"clTeal", 0x808000},  {"clGray", 0x808080},    {"clSilver", 0xC0C0C0},
            {"clRed", 0x0000FF},   {"clLime", 0x00FF00},    {"clYellow", 0x00FFFF},
            {"clBlue", 0xFF0000},  {"clFuchsia", 0xFF00FF}, {"clAqua", 0xFFFF00},
            {"clWhite", 0xFFFFFF},
        };
        // The position in this list is the system colour number, so inserting or reordering names
        // changes their values.
        static const char *const system[] = {
            "clScrollBar",    "clBackground",  "clActiveCaption", "clInactiveCaption",
            "clMenu",         "clWindow",      "clWindowFrame",   "clMenuText",
            "clWindowText",   "clCaptionText", "clActiveBorder",  "clInactiveBorder",
            "clAppWorkSpace", "clHighlight",   "clHighlightText", "clBtnFace",
            "clBtnShadow",    "clGrayText",    "clBtnText",       "clInactiveCaptionText",
            "clBtnHighlight", "cl3DDkShadow",  "cl3DLight",       "clInfoText",
            "clInfoBk"};
        std::int32_t n = 0;
        for (const char *name : system)
            t.push_back(
                {name, static_cast<std::int32_t>(0x80000000u + static_cast<unsigned>(n++))});
        // The top bit is clear, so colorfromvalue drops the 0x1F and gives white, as for clWhite.
        t.push_back({"clNone", 0x1FFFFFFF});
        return t;
    }();
    return table;
}

void enumcolornames(const std::function<void(const QString &)> &proc)
{
    for (const NamedColor &c : colortable())
        proc(QString::fromLatin1(c.name));
}

std::optional<std::int32_t> colorvalue(const QString &name)
{
    for (const NamedColor &c : colortable())
        if (name.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0)
            return c.value;
    // Empty rather than 0, since 0 is the value of clBlack.
    return std::nullopt;
}

QColor colorfromvalue(std::int32_t value)
{
    // Stored system colours are negative; unsigned, the top bit can be tested and the shifts bring
    // in zeros.
    const auto v = static_cast<std::uint32_t>(value);
    if (v & 0x80000000u) {
        // The classic default system colours, 0x00BBGGRR, numbers 0..30.
        static constexpr std::array<std::uint32_t, 31> sys = {
            0xC8C8C8, 0x000000, 0xD1B499, 0xDBCDBF, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000,
            0x000000, 0x000000, 0xB4B4B4, 0xFCF7F4, 0xABABAB, 0xFF9933, 0xFFFFFF, 0xF0F0F0,
            0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000, 0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000,
            0xE1FFFF, 0x000000, 0xCC6600, 0xEAD1B9, 0xF2E4D7, 0xFF9933, 0xF0F0F0};
        const std::uint32_t n = v & 0xFF;
        const std::uint32_t bgr = n < sys.size() ? sys[n] : 0x000000;
        // Red is the low byte: clHighlight, number 13, is 0xFF9933 and becomes red 51, green 153,
        // blue 255.
        return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
    }
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

} // namespace velmora
