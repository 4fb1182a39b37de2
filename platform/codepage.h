// codepage.h - bytes to characters and back through the code page of a character set.
#pragma once

#include <QByteArray>
#include <QString>
#include <string>
#include <string_view>

namespace velmora {

/// The code page of a font character set: 0 -> windows-1252, 204 -> windows-1251,
/// 255 -> IBM866, 253 (kCharsetUtf8) -> UTF-8, the other Windows single-byte sets to their
/// pages, else windows-1252.
const char *codepagename(int charset);

/// The bytes as characters of the code page of charset. Under UTF-8 each well-formed
/// sequence is its character and every other byte shows as U+FFFD, one for each byte, as
/// the breaking counts them; nothing is read beyond the bytes given.
QString decodebytes(std::string_view bytes, int charset);

/// UTF-8 bytes as characters, each byte outside a well-formed sequence as U+FFFD.
QString decodeutf8(std::string_view bytes);

/// The text as bytes of the code page of charset, one byte a character.
std::string encodetext(const QString &text, int charset);

} // namespace velmora
