// remoteserver.h - the remote control's page and its socket on the local network.
#pragma once

#include "remote.h"

#include <QHostAddress>
#include <QImage>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class QTcpSocket;
class QWebSocket;

namespace velmora {

class RemoteHttp;
class RemoteListener;

/// Serves one page at "/" and its WebSocket at "/socket", both only with the token of this
/// turn-on as "?t=" (Qt HttpServer and Qt WebSockets, on the GUI thread's event loop).
/// Every request and socket without it is refused (401, or the socket closed) and counted;
/// 20 refusals from one address within a minute have its connections closed unanswered for
/// a minute. A socket's text messages are the commands of remotecommand(); anything else
/// closes it. At most kRemoteMax sockets at once. Nothing of the file system is served.
class RemoteServer final : public QObject
{
    Q_OBJECT

public:
    /// The milliseconds of a steady clock (the refusals' minute).
    using Clock = std::function<std::int64_t()>;
    explicit RemoteServer(QObject *parent = nullptr, Clock clock = {});
    ~RemoteServer() override;

    /// Listens on host at a free port with a new token, serving page at "/"; false when it
    /// cannot.
    bool start(const QHostAddress &host, const QByteArray &page);
    /// Closes the port and every connection at once.
    void stop();
    bool running() const;
    quint16 port() const;
    const std::string &token() const { return token_; }
    /// The page's address for a remote: http://ADDRESS:PORT/?t=TOKEN, where ADDRESS is
    /// the host listened on, or, on all addresses, the first one of the local network.
    QString url() const;
    /// Sends text to every remote.
    void broadcast(const QString &text);
    /// Remotes connected now.
    int remotes() const;
    /// Refusals counted so far in this turn-on.
    int refusals() const { return refused_; }

    /// A command from a remote (on the GUI thread).
    std::function<void(RemoteCommand)> oncommand;
    /// A remote has connected: it wants the figures.
    std::function<void(QWebSocket *)> onremote;

private:
    friend class RemoteHttp;
    friend class RemoteListener;
    /// Whether the query of url carries the token.
    bool authorised(const QUrl &url) const;
    /// Counts a refusal of address.
    void refuse(const QHostAddress &address);
    bool ignored(const QHostAddress &address);
    void takesockets();
    void message(QWebSocket *socket, const QString &text);
    std::int64_t nowms() const;

    Clock clock_;
    std::unique_ptr<RemoteHttp> http_;
    QPointer<RemoteListener> listener_;
    QHostAddress host_;
    std::string token_;
    Refusals refusals_;
    int refused_ = 0;
    std::vector<std::unique_ptr<QWebSocket>> sockets_;
};

/// The QR code of text as an image, each module scale pixels with a quiet zone of four
/// modules; a null image when it cannot be made.
QImage qrcodeimage(const QString &text, int scale);

} // namespace velmora
