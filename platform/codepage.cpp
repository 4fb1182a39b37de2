// codepage.cpp - code pages through Qt's ICU-backed decoders.
#include "codepage.h"

#include "charsets.h"
#include "utf8.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace velmora {

// Converts between bytes and QString through the code page chosen by a character set number. Both
// directions take the converter's name from codepagename, so a new set is added there alone.
// Decoding UTF-8 takes a separate path, decodeutf8, while encoding has no such branch.
const char *codepagename(int charset)
{
    switch (charset) {
    case 0:
        return "windows-1252";
    case 204:
        return "windows-1251";
    case 255:
        return "IBM866";
    case kCharsetUtf8:
        return "UTF-8";
    case 161:
        return "windows-1253";
    case 162:
        return "windows-1254";
    case 177:
        return "windows-1255";
    case 178:
        return "windows-1256";
    case 186:
        return "windows-1257";
    case 238:
        return "windows-1250";
    case 163:
        return "windows-1258";
    case 222:
        return "windows-874";
    default:
        return "windows-1252";
    }
}

QString decodeutf8(std::string_view bytes)
{
    QString text;
    // UTF-16 units never outnumber the bytes: a four-byte sequence gives two units, a malformed
    // byte one.
    text.reserve(static_cast<qsizetype>(bytes.size()));
    while (!bytes.empty()) {
        std::size_t len = 0;
        const char32_t c = utf8decode(bytes, len);
        if (c < 0x10000) {
            text.append(QChar(static_cast<char16_t>(c)));
        } else {
            // QChar holds 16 bits, so U+1F600 goes in as the pair D83D DE00.
            text.append(QChar(QChar::highSurrogate(c)));
            text.append(QChar(QChar::lowSurrogate(c)));
        }
        // len must be at least 1 here, or the loop would never end.
        bytes.remove_prefix(len);
    }
    return text;
}

QString decodebytes(std::string_view bytes, int charset)
{
    if (isutf8charset(charset))
        return decodeutf8(bytes);
    QStringDecoder decoder(codepagename(charset));
    // When Qt has no converter of that name, each byte becomes the character of the same number.
    if (!decoder.isValid())
        return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    return decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

std::string encodetext(const QString &text, int charset)
{
    QStringEncoder encoder(codepagename(charset));
    if (!encoder.isValid())
        return text.toLatin1().toStdString();
    const QByteArray bytes = encoder.encode(text);
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

} // namespace velmora
