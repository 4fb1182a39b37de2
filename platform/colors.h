// colors.h - the 32-bit colour values of the settings and the table of named colours.
#pragma once

#include <QColor>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace velmora {

/// One entry of the colour list: its name and its 32-bit value.
struct NamedColor {
    const char *name;
    std::int32_t value;
};

/// The 42 colours offered in the colour list, in list order.
const std::vector<NamedColor> &colortable();

/// Calls proc once for each name of the colour table, in table order (the toolkit's
/// colour-name enumeration).
void enumcolornames(const std::function<void(const QString &)> &proc);

/// The value of a colour name of the table, letter case ignored.
std::optional<std::int32_t> colorvalue(const QString &name);

/// The colour a 32-bit value stands for: 0x00BBGGRR plain; with the top bit set, system
/// colour number (value & 0xFF) (classic defaults; black for numbers that do not exist);
/// other high bytes ignored.
QColor colorfromvalue(std::int32_t value);

} // namespace velmora
