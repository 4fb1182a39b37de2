// codepage.h - bytes to characters and back through the code page of a character set.
#pragma once

#include <QByteArray>
#include <QString>
#include <string>
#include <string_view>

namespace velmora {

/// The code page of a font character set: 0 -> windows-1252, 204 -> windows-1251,
/// 255 -> IBM866, the other Windows single-byte sets to their pages, else windows-1252.
const char *codepagename(int charset);

/// The bytes as characters of the code page of charset.
QString decodebytes(std::string_view bytes, int charset);

/// The text as bytes of the code page of charset, one byte a character.
std::string encodetext(const QString &text, int charset);

} // namespace velmora
