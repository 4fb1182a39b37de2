// infopanels.cpp - the information, help and about panels.
#include "velmora1.h"

#include "ui_velmora1.h"

#include "charsets.h"
#include "codepage.h"
#include "errors.h"
#include "linewindow.h"
#include "records.h"

#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>

#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <string>

// The resources live in a static library: nothing would pull them into the program
// unless someone names them.
static void initresources()
{
    Q_INIT_RESOURCE(velmora);
}

namespace velmora {

namespace {

/// The help text's resource, stored as Windows-1251 bytes.
const QString kHelpResource = QStringLiteral(":/help.txt");
/// The about panel's credit line.
const QString kCredit = QStringLiteral("for readers of long books");

/// The part of path after its last folder separator.
std::string barename(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

/// The size of the regular file path, found without opening it, so that a text the
/// reader may not write still shows its size. The path is tried as given, then without
/// its trailing blanks, as opening a text does.
std::optional<long long> filesize(const std::string &path)
{
    for (const std::string &p : {path, withouttrailingblanks(path)}) {
        struct stat sb = {};
        if (!p.empty() && ::stat(p.c_str(), &sb) == 0 && S_ISREG(sb.st_mode))
            return static_cast<long long>(sb.st_size);
    }
    return std::nullopt;
}

/// a / b in floating point, rounded to the nearest whole number with halves to even.
/// A division by zero fails as the floating-point unit reports it.
long long roundedquotient(double a, double b)
{
    if (b == 0)
        throw VelmoraError(a == 0 ? "Invalid floating point operation"
                                  : "Floating point division by zero");
    return roundhalfeven(a / b);
}

} // namespace

void TVELMORA1::info1Click()
{
    ui->Panel4->show();
    std::string name;
    std::size_t count = 0;
    std::int32_t numstrings = 0;
    std::int32_t curline = 0;
    {
        std::lock_guard lock(textlock);
        name = st.textname.str();
        count = st.textlist.count();
        numstrings = st.settings.numstrings;
        curline = st.curline;
    }
    const auto decode = [](const std::string &bytes) {
        return QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    };
    settext(ui->Label16, QStringLiteral("FILE NAME:  ") + decode(barename(name)));
    const std::optional<long long> size = name.empty() ? std::nullopt : filesize(name);
    settext(ui->Label15,
            size ? QStringLiteral("FILE SIZE:  %1 byte").arg(*size) : QStringLiteral("UNKNOWN"));
    settext(
        ui->Label10,
        QStringLiteral("PAGES: %1").arg(roundedquotient(static_cast<double>(count), numstrings)));
    settext(ui->Label11, QStringLiteral("LINES: %1").arg(count));
    settext(ui->Label12,
            QStringLiteral("CURENT PAGE: %1").arg(roundedquotient(curline, numstrings)));
    settext(ui->Label14, QStringLiteral("CURENT LINE: %1").arg(curline));
    // The speed in words a minute and the time left to the end at that speed.
    const Figures f = figures();
    settext(ui->Label20,
            QStringLiteral("WPM: %1  LEFT: %2").arg(f.wpm).arg(QString::fromStdString(f.left)));
    ui->btn16->setFocus(Qt::OtherFocusReason);
}

void TVELMORA1::btn16Click()
{
    hidepanel(ui->Panel4);
}

void TVELMORA1::HELP1Click()
{
    if (!helploaded) {
        initresources();
        QFile file(kHelpResource);
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = file.readAll();
            QString text =
                decodebytes(std::string_view(bytes.constData(), bytes.size()), kCharsetRussian);
            text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            if (text.endsWith(QLatin1Char('\n')))
                text.chop(1);
            ui->Memo1->setPlainText(text);
            helploaded = true;
        }
    }
    ui->Panel6->show();
}

void TVELMORA1::btn17Click()
{
    hidepanel(ui->Panel6);
}

void TVELMORA1::ABOUT1Click()
{
    QWidget *panel = ui->Panel7;
    const long long left = roundhalfeven(width() / 2.0 - panel->width() / 2.0);
    const long long top = roundhalfeven(height() / 2.0 - panel->height() / 2.0);
    panel->move(static_cast<int>(left), static_cast<int>(top));
    // The credit line is centred across the panel, whatever its length.
    ui->Label18->setText(kCredit);
    ui->Label18->setGeometry(
        ui->Label18->x(), ui->Label18->y(),
        std::max(panel->width() - 2 * ui->Label18->x(), ui->Label18->sizeHint().width()),
        std::max(ui->Label18->height(), ui->Label18->sizeHint().height()));
    panel->show();
    ui->Button1->setFocus(Qt::OtherFocusReason);
}

void TVELMORA1::Button1Click()
{
    hidepanel(ui->Panel7);
}

} // namespace velmora
