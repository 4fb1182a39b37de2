// remote.cpp - the remote control: turned on and off from the menu, its panel, its
// commands given to the window as keys and the figures sent back.
#include "velmora1.h"

#include "ui_velmora1.h"

#include "linewindow.h"
#include "remote.h"
#include "remoteserver.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QPixmap>

#include <cstdio>

// The resources live in a static library: named here so that the page is in the program.
static void initremoteresources()
{
    Q_INIT_RESOURCE(velmora);
}

namespace velmora {

namespace {

const QString kPageResource = QStringLiteral(":/remote.html");

/// The token in groups of five, to be read out or typed.
QString grouped(const std::string &token)
{
    QString out;
    for (std::size_t i = 0; i < token.size(); ++i) {
        if (i > 0 && i % 5 == 0)
            out += QLatin1Char('-');
        out += QLatin1Char(token[i]);
    }
    return out;
}

} // namespace

void TVELMORA1::REMOTE1Click()
{
    if (remote)
        remoteoff();
    else
        remoteon();
}

void TVELMORA1::btn18Click()
{
    hidepanel(ui->Panel8);
}

void TVELMORA1::remoteon()
{
    if (remote || closed)
        return;
    initremoteresources();
    QFile file(kPageResource);
    if (!file.open(QIODevice::ReadOnly))
        throw VelmoraError("Cannot open file " + kPageResource.toStdString());
    const QByteArray page = file.readAll();
    // On every address unless velmora.ini names one: the remote is a phone on the network.
    QHostAddress host = QHostAddress::Any;
    if (const std::optional<std::string> named = ini.get("remotehost"); named && !named->empty()) {
        if (!host.setAddress(QString::fromStdString(*named)))
            throw VelmoraError("REMOTE: no address " + *named);
    }
    // The refusals' minute on the timer service's clock (the steady clock, or the tests').
    auto server = std::make_unique<RemoteServer>(
        this, [this] { return env.timers ? env.timers->nowus() / 1000 : 0; });
    if (!server->start(host, page))
        throw VelmoraError("REMOTE: cannot listen on " + host.toString().toStdString());
    server->oncommand = [this](RemoteCommand c) { run([&] { remotekeys(c); }); };
    server->onremote = [this](QWebSocket *) { remotefigures(true); };
    remote = std::move(server);
    remotesent.clear();
    item(QStringLiteral("REMOTE1"))->setChecked(true);

    const QString url = remote->url();
    std::fprintf(stderr, "velmora: remote %s\n", url.toUtf8().constData());
    std::fflush(stderr);
    settext(ui->Label21, url);
    ui->Label21->setWordWrap(true);
    ui->Label21->setGeometry(8, 4, ui->Panel8->width() - 16, 34);
    const QImage qr = qrcodeimage(url, 4);
    ui->Label22->setPixmap(QPixmap::fromImage(qr));
    settext(ui->Label23, QStringLiteral("CODE: ") + grouped(remote->token()));
    ui->Label23->setGeometry(8, ui->Label23->y(), ui->Panel8->width() - 16, ui->Label23->height());
    QWidget *panel = ui->Panel8;
    panel->move(static_cast<int>(roundhalfeven(width() / 2.0 - panel->width() / 2.0)),
                static_cast<int>(roundhalfeven(height() / 2.0 - panel->height() / 2.0)));
    panel->show();
    panel->raise();
    ui->btn18->setFocus(Qt::OtherFocusReason);
}

void TVELMORA1::remoteoff()
{
    // The port and every socket close here, at once.
    if (remote)
        remote->stop();
    remote.reset();
    remotesent.clear();
    item(QStringLiteral("REMOTE1"))->setChecked(false);
    hidepanel(ui->Panel8);
}

void TVELMORA1::remotekeys(RemoteCommand command)
{
    // Exactly what the keys do, on the GUI thread, through the same handler.
    const RemoteKey k = remotekey(command);
    for (int i = 0; i < k.times; ++i)
        velmora1Keydown(k.key, Qt::NoModifier);
    remotefigures();
}

void TVELMORA1::remotefigures(bool always)
{
    if (!remote)
        return;
    const Figures f = figures();
    std::string json = figuresjson(f.wpm, f.left, f.percent, f.scrolling);
    if (!always && json == remotesent)
        return;
    remote->broadcast(QString::fromStdString(json));
    remotesent = std::move(json);
}

} // namespace velmora
