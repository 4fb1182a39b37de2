// fonts.cpp - font enumeration over the font database, face substitutes.
#include "fonts.h"

#include <QByteArray>
#include <QFont>
#include <QFontDatabase>
#include <QStringList>

#include <cstring>

namespace velmora {

int enumfontproc(const LogFont *logfont, const TextMetric *, std::uint32_t, void *data)
{
    auto *list = static_cast<QStringList *>(data);
    // The field may lack its terminator when filled by someone else: never read past it.
    const void *end = std::memchr(logfont->facename, 0, LogFont::kFaceSize);
    const qsizetype n =
        end ? static_cast<const char *>(end) - logfont->facename : qsizetype(LogFont::kFaceSize);
    list->append(QString::fromUtf8(logfont->facename, n));
    return 1;
}

namespace {

/// The UTF-8 bytes of name, at most max of them, never ending inside a character.
QByteArray cututf8(const QString &name, qsizetype max)
{
    QByteArray bytes = name.toUtf8();
    if (bytes.size() <= max)
        return bytes;
    qsizetype n = max;
    // Step back over continuation bytes (10xxxxxx) to the start of the cut character.
    while (n > 0 && (static_cast<unsigned char>(bytes[n]) & 0xC0) == 0x80)
        --n;
    bytes.truncate(n);
    return bytes;
}

} // namespace

void setfacename(LogFont &logfont, const QString &name)
{
    const QByteArray face = cututf8(name, LogFont::kFaceSize - 1);
    std::memset(logfont.facename, 0, sizeof logfont.facename);
    std::memcpy(logfont.facename, face.constData(), static_cast<std::size_t>(face.size()));
}

int enumfonts(FontEnumProc proc, void *data)
{
    int result = 1;
    const TextMetric metric;
    for (const QString &family : QFontDatabase::families()) {
        LogFont lf;
        setfacename(lf, family);
        result = proc(&lf, &metric, 0, data);
        if (result == 0)
            break;
    }
    return result;
}

void installfontsubstitutes()
{
    // The layout is drawn in the classic Windows faces; these are the closest installed.
    static const bool done = [] {
        const QStringList sans = {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans"),
                                  QStringLiteral("Nimbus Sans")};
        const QStringList serif = {QStringLiteral("Liberation Serif"),
                                   QStringLiteral("DejaVu Serif"), QStringLiteral("Nimbus Roman")};
        // The table is keyed without regard to letter case: "ms sans serif" (the text
        // font's default face) is covered by the same entry.
        QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"), sans);
        QFont::insertSubstitutions(QStringLiteral("MS Serif"), serif);
        return true;
    }();
    (void)done;
}

} // namespace velmora
