// remoteserver.cpp - the remote's page and socket: Qt HttpServer parses the requests and
// hands the upgrades to Qt WebSockets; we only decide what each one gets.
#include "remoteserver.h"

#include <QAbstractHttpServer>
#include <QElapsedTimer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QImage>
#include <QNetworkInterface>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>

#include <qrencode.h>

#include <algorithm>

namespace velmora {

namespace {

/// Connections open at once, the remotes' and the page's together: beyond them a new one
/// is closed at once.
constexpr int kConnectionsMax = 32;
/// Of those, from one address: one machine cannot take the others' room.
constexpr int kConnectionsPerAddress = 12;
/// What a connection may have waiting unread: a request's head is far smaller.
constexpr qint64 kReadBuffer = 16 * 1024;
/// The close code of a refused socket and of one too many, told apart by their reasons: the
/// private codes 4000-4999 lie outside the range of Qt's enumeration, and Qt's clients take
/// the unnamed ones within it (1013, try again later) for a protocol error.
constexpr auto kCloseRefused = QWebSocketProtocol::CloseCodePolicyViolated;

/// Closes socket, which is deleted once the close is done (or at once when it cannot be).
void closesocket(std::unique_ptr<QWebSocket> ws, QWebSocketProtocol::CloseCode code,
                 const QString &reason)
{
    QWebSocket *raw = ws.release();
    QObject::connect(raw, &QWebSocket::disconnected, raw, &QObject::deleteLater);
    raw->close(code, reason);
    // A peer that never answers the close is not waited for long.
    QTimer::singleShot(2000, raw, [raw] { raw->abort(); });
}

} // namespace

/// The listening socket: an ignored address, or one connection too many, is closed before
/// anything reads from it.
class RemoteListener final : public QTcpServer
{
public:
    explicit RemoteListener(RemoteServer &server) : server_(server) {}

protected:
    void incomingConnection(qintptr handle) override
    {
        auto *socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(handle)) {
            delete socket;
            return;
        }
        const QList<QTcpSocket *> open = findChildren<QTcpSocket *>();
        const auto same = std::count_if(open.begin(), open.end(), [socket](QTcpSocket *s) {
            return s->peerAddress() == socket->peerAddress();
        });
        if (server_.ignored(socket->peerAddress()) || open.size() > kConnectionsMax ||
            same > kConnectionsPerAddress) {
            socket->abort();
            socket->deleteLater();
            return;
        }
        socket->setReadBufferSize(kReadBuffer);
        addPendingConnection(socket);
    }

private:
    RemoteServer &server_;
};

/// The requests: the page with the token, 401 without it, nothing else.
class RemoteHttp final : public QAbstractHttpServer
{
public:
    RemoteHttp(RemoteServer &server, QByteArray page) : server_(server), page_(std::move(page)) {}

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        // An address ignored since its connection was taken (a browser keeps it open for
        // its next requests) gets no answer either: the connection is cut.
        if (server_.ignored(socket->peerAddress())) {
            socket->abort();
            return true;
        }
        // An upgrade to a WebSocket is answered by Qt WebSockets once this returns true:
        // nothing may be written here. Its token and path are looked at when the socket is
        // taken (takesockets), where one without them is closed and counted.
        if (request.value(QByteArrayLiteral("upgrade"))
                .compare(QByteArrayLiteral("websocket"), Qt::CaseInsensitive) == 0)
            return true;
        QHttpServerResponder responder = makeResponder(request, socket);
        using Status = QHttpServerResponder::StatusCode;
        // The address carries the token: no page it links to may be told it.
        const std::initializer_list<std::pair<QByteArray, QByteArray>> plain = {
            {"Content-Type", "text/plain; charset=utf-8"},
            {"Cache-Control", "no-store"},
            {"Referrer-Policy", "no-referrer"},
            {"X-Content-Type-Options", "nosniff"}};
        if (!server_.authorised(request.url())) {
            server_.refuse(socket->peerAddress());
            responder.write(QByteArrayLiteral("401 Unauthorized\n"), plain, Status::Unauthorized);
            return true;
        }
        if (request.method() != QHttpServerRequest::Method::Get) {
            responder.write(QByteArrayLiteral("405 Method Not Allowed\n"), plain,
                            Status::MethodNotAllowed);
            return true;
        }
        if (request.url().path() != QLatin1String("/")) {
            responder.write(QByteArrayLiteral("404 Not Found\n"), plain, Status::NotFound);
            return true;
        }
        responder.write(page_,
                        {{"Content-Type", "text/html; charset=utf-8"},
                         {"Cache-Control", "no-store"},
                         {"Referrer-Policy", "no-referrer"},
                         {"X-Content-Type-Options", "nosniff"},
                         {"X-Frame-Options", "DENY"},
                         {"Content-Security-Policy",
                          "default-src 'none'; script-src 'unsafe-inline'; style-src "
                          "'unsafe-inline'; connect-src 'self' ws:; frame-ancestors 'none'"}},
                        Status::Ok);
        return true;
    }
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
    }

private:
    RemoteServer &server_;
    QByteArray page_;
};

RemoteServer::RemoteServer(QObject *parent, Clock clock) : QObject(parent), clock_(std::move(clock))
{
    if (!clock_) {
        auto steady = std::make_shared<QElapsedTimer>();
        steady->start();
        clock_ = [steady] { return steady->elapsed(); };
    }
}

RemoteServer::~RemoteServer()
{
    stop();
}

std::int64_t RemoteServer::nowms() const
{
    return clock_();
}

bool RemoteServer::start(const QHostAddress &host, const QByteArray &page)
{
    stop();
    token_ = newtoken();
    refusals_.clear();
    refused_ = 0;
    host_ = host;
    http_ = std::make_unique<RemoteHttp>(*this, page);
    auto *listener = new RemoteListener(*this);
    if (!listener->listen(host, 0)) {
        delete listener;
        http_.reset();
        return false;
    }
    listener_ = listener;
    http_->bind(listener);
    connect(http_.get(), &QAbstractHttpServer::newWebSocketConnection, this,
            &RemoteServer::takesockets);
    return true;
}

void RemoteServer::stop()
{
    // Every remote is cut off at once, then the port is closed with the connections that
    // wait on it.
    for (auto &ws : sockets_) {
        ws->disconnect(this);
        ws->abort();
    }
    sockets_.clear();
    if (listener_)
        listener_->close();
    http_.reset();
    token_.clear();
}

bool RemoteServer::running() const
{
    return http_ && listener_ && listener_->isListening();
}

quint16 RemoteServer::port() const
{
    return listener_ ? listener_->serverPort() : 0;
}

QString RemoteServer::url() const
{
    QHostAddress shown = host_;
    if (shown == QHostAddress::Any || shown == QHostAddress::AnyIPv4 ||
        shown == QHostAddress::AnyIPv6) {
        // On all addresses: the first one of the local network, else the loopback.
        shown = QHostAddress::LocalHost;
        for (const QHostAddress &a : QNetworkInterface::allAddresses())
            if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback()) {
                shown = a;
                break;
            }
    }
    QString host = shown.toString();
    if (shown.protocol() == QAbstractSocket::IPv6Protocol)
        host = QLatin1Char('[') + host + QLatin1Char(']');
    return QStringLiteral("http://%1:%2/?t=%3")
        .arg(host)
        .arg(port())
        .arg(QString::fromLatin1(token_.data(), static_cast<qsizetype>(token_.size())));
}

bool RemoteServer::authorised(const QUrl &url) const
{
    if (token_.empty())
        return false;
    const QByteArray given = QUrlQuery(url).queryItemValue(QStringLiteral("t")).toUtf8();
    return sametoken(std::string_view(given.constData(), static_cast<std::size_t>(given.size())),
                     token_);
}

void RemoteServer::refuse(const QHostAddress &address)
{
    ++refused_;
    refusals_.refuse(address.toString().toStdString(), nowms());
}

bool RemoteServer::ignored(const QHostAddress &address)
{
    return refusals_.ignored(address.toString().toStdString(), nowms());
}

void RemoteServer::takesockets()
{
    while (http_ && http_->hasPendingWebSocketConnections()) {
        std::unique_ptr<QWebSocket> ws = http_->nextPendingWebSocketConnection();
        if (!ws)
            break;
        // Qt has answered the upgrade already: a socket without the token is closed at
        // once, as refused, before it can say anything.
        if (ignored(ws->peerAddress())) {
            ws->abort();
            continue;
        }
        if (ws->requestUrl().path() != QLatin1String("/socket") || !authorised(ws->requestUrl())) {
            refuse(ws->peerAddress());
            closesocket(std::move(ws), kCloseRefused, QStringLiteral("401 Unauthorized"));
            continue;
        }
        if (remotes() >= kRemoteMax) {
            closesocket(std::move(ws), kCloseRefused, QStringLiteral("too many remotes"));
            continue;
        }
        QWebSocket *raw = ws.get();
        raw->setMaxAllowedIncomingFrameSize(kRemoteMessageMax);
        raw->setMaxAllowedIncomingMessageSize(kRemoteMessageMax);
        connect(raw, &QWebSocket::textMessageReceived, this,
                [this, raw](const QString &text) { message(raw, text); });
        connect(raw, &QWebSocket::binaryMessageReceived, this, [raw](const QByteArray &) {
            raw->close(QWebSocketProtocol::CloseCodeDatatypeNotSupported);
        });
        connect(raw, &QWebSocket::disconnected, this, [this, raw] {
            const auto it = std::find_if(sockets_.begin(), sockets_.end(),
                                         [raw](const auto &s) { return s.get() == raw; });
            if (it == sockets_.end())
                return;
            it->release()->deleteLater();
            sockets_.erase(it);
        });
        sockets_.push_back(std::move(ws));
        if (onremote)
            onremote(raw);
    }
}

void RemoteServer::message(QWebSocket *socket, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    const std::optional<RemoteCommand> command =
        remotecommand(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (!command) {
        socket->close(QWebSocketProtocol::CloseCodeProtocolError, QStringLiteral("unknown"));
        return;
    }
    if (oncommand)
        oncommand(*command);
}

void RemoteServer::broadcast(const QString &text)
{
    for (const auto &ws : sockets_)
        if (ws->state() == QAbstractSocket::ConnectedState)
            ws->sendTextMessage(text);
}

int RemoteServer::remotes() const
{
    return static_cast<int>(sockets_.size());
}

QImage qrcodeimage(const QString &text, int scale)
{
    const QByteArray bytes = text.toUtf8();
    QRcode *code = QRcode_encodeString(bytes.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
    if (!code)
        return {};
    constexpr int kQuiet = 4;
    const int modules = code->width;
    const int side = (modules + 2 * kQuiet) * scale;
    QImage image(side, side, QImage::Format_RGB32);
    if (!image.isNull()) {
        image.fill(Qt::white);
        for (int y = 0; y < modules; ++y)
            for (int x = 0; x < modules; ++x)
                if (code->data[y * modules + x] & 1)
                    for (int dy = 0; dy < scale; ++dy)
                        for (int dx = 0; dx < scale; ++dx)
                            image.setPixel((x + kQuiet) * scale + dx, (y + kQuiet) * scale + dy,
                                           qRgb(0, 0, 0));
    }
    QRcode_free(code);
    return image;
}

} // namespace velmora
