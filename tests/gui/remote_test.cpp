// remote_test.cpp - the remote control on the loopback: its page, its socket, what is
// refused, and its commands acting as the window's keys. Every connection goes to
// 127.0.0.1 only.
#include "testenv.h"

#include "keys.h"
#include "remote.h"
#include "remoteserver.h"

#include <QAction>
#include <QLabel>
#include <QSignalSpy>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QWebSocket>

#include <memory>
#include <vector>

using namespace velmora;
using namespace velmora::test;

namespace {

// Real time, in milliseconds, that a wait may take before it gives up. A wait ends as soon as its
// condition holds, so the full length is spent only when the condition fails. The viewer's manual
// clock does not move with it.
constexpr int kWaitMs = 5000;

/// A viewer with the remote on the loopback from start-up, and a text of 200 lines.
struct Remote {
    Viewer v;
    TVELMORA1 *w = nullptr;
    Remote()
    {
        // Written before start(), because the remote is switched on from this file at start-up.
        v.writefile(QStringLiteral("velmora.ini"), "remote=on\nremotehost=127.0.0.1\n");
        w = &v.start();
        v.settext(200, 40);
    }
    // Dereferences the window's pointer, which is null while the remote is off, so this, port()
    // and token() may be called only while it is on. They ask afresh each time, since switching
    // off and on makes another server.
    RemoteServer &server() { return *w->remoteserver(); }
    quint16 port() { return server().port(); }
    QString token() { return QString::fromStdString(server().token()); }
};

// What came back for one request. A default Reply has answered false, so a failed connection and
// one closed without a byte look the same to the tests.
struct Reply {
    bool answered = false;
    QByteArray head; ///< the status line
    QByteArray body;
};

/// Sends one request (the method and target given) on s, connected to the viewer, and reads
/// the reply until the server closes or the body is complete.
Reply send(QTcpSocket &s, const QByteArray &method, const QByteArray &target, bool keepalive)
{
    s.write(method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: " +
            (keepalive ? "keep-alive" : "close") + "\r\n\r\n");
    QByteArray all;
    (void)QTest::qWaitFor(
        [&] {
            // Bytes arrive in pieces, so they are gathered over the calls and the whole is looked
            // at again each time.
            all += s.readAll();
            const qsizetype end = all.indexOf("\r\n\r\n");
            if (end >= 0) {
                // Lowering the case keeps every position, so an index found in the lowered copy
                // also fits all. A match at or after end would lie in the body and is not taken
                // for the header.
                const qsizetype at = all.toLower().indexOf("content-length:");
                if (at >= 0 && at < end) {
                    const qsizetype eol = all.indexOf("\r\n", at);
                    // 15 is the length of "content-length:". From "Content-Length: 12" the slice
                    // up to the line's end is " 12", which trims to 12.
                    const int length = all.mid(at + 15, eol - at - 15).trimmed().toInt();
                    // The 4 skips the blank line's two CR LF pairs. With end at 80 and a length of
                    // 12 the reply is complete at 96 bytes. This is what ends the wait on a
                    // connection kept open, where no close follows.
                    if (all.size() >= end + 4 + length)
                        return true;
                }
            }
            // A reply without a length, or no reply at all, is over when the server closes.
            return s.state() == QAbstractSocket::UnconnectedState;
        },
        kWaitMs);
    // Takes what may have come in between the last read and the close.
    all += s.readAll();
    Reply r;
    const qsizetype end = all.indexOf("\r\n\r\n");
    r.answered = !all.isEmpty();
    r.head = all.left(all.indexOf("\r\n"));
    if (end >= 0)
        r.body = all.mid(end + 4);
    return r;
}

bool connectto(QTcpSocket &s, quint16 port)
{
    s.connectToHost(QHostAddress::LocalHost, port);
    // The wait processes events, so the viewer's server, which lives in this same process, can run
    // meanwhile. The same holds for the other waits here.
    return QTest::qWaitFor([&] { return s.state() == QAbstractSocket::ConnectedState; }, kWaitMs);
}

/// One request on a connection of its own to 127.0.0.1:port.
Reply request(quint16 port, const QByteArray &method, const QByteArray &target)
{
    QTcpSocket s;
    // No connection gives an unanswered Reply instead of a failed test, which lets a test check
    // that a port is closed.
    if (!connectto(s, port))
        return {};
    return send(s, method, target, false);
}

/// A remote's socket to 127.0.0.1 with the query given, and what it was told.
struct Client {
    QWebSocket ws;
    QStringList got;
    bool closed = false;
    int code = 0; ///< the close code and reason
    QString reason;

    Client(quint16 port, const QString &query, const QString &path = QStringLiteral("/socket"))
    {
        // Both handlers are connected before open(), so no message and no close is missed. They
        // capture this, so a Client has to stay at its address.
        QObject::connect(&ws, &QWebSocket::textMessageReceived,
                         [this](const QString &t) { got << t; });
        QObject::connect(&ws, &QWebSocket::disconnected, [this] {
            closed = true;
            code = static_cast<int>(ws.closeCode());
            reason = ws.closeReason();
        });
        ws.open(QUrl(QStringLiteral("ws://127.0.0.1:%1%2%3").arg(port).arg(path, query)));
    }
    ~Client()
    {
        // Closed and waited for: a QWebSocket destroyed while open leaks its close reason.
        if (ws.state() == QAbstractSocket::ConnectedState) {
            ws.close();
            (void)waitclosed();
        }
    }
    // Tells only that the socket got connected. The server may still close it afterwards with a
    // code and a reason, so a test of a refusal waits with waitclosed() instead.
    bool opened()
    {
        return QTest::qWaitFor([&] { return ws.state() == QAbstractSocket::ConnectedState; },
                               kWaitMs);
    }
    bool waitclosed()
    {
        return QTest::qWaitFor([&] { return closed; }, kWaitMs);
    }
    // Counts the messages since the Client was made, not those since the call.
    bool waitmessages(int n)
    {
        return QTest::qWaitFor([&] { return got.size() >= n; }, kWaitMs);
    }
};

TEST(RemoteTest, IsOffByDefaultWithNothingListening)
{
    Viewer v;
    auto &w = v.start();
    EXPECT_EQ(w.remoteserver(), nullptr);
    EXPECT_FALSE(w.item(QStringLiteral("REMOTE1"))->isChecked());
    // Looks for a listening socket anywhere below the window, not just for the missing
    // RemoteServer.
    EXPECT_TRUE(w.findChildren<QTcpServer *>().isEmpty());
}

TEST(RemoteTest, ThePageNeedsTheTokenAndNothingElseIsServed)
{
    Remote r;
    ASSERT_NE(r.w->remoteserver(), nullptr);
    EXPECT_TRUE(r.w->item(QStringLiteral("REMOTE1"))->isChecked());
    EXPECT_EQ(r.server().url(),
              QStringLiteral("http://127.0.0.1:%1/?t=%2").arg(r.port()).arg(r.token()));
    const QByteArray t = r.token().toLatin1();

    const Reply page = request(r.port(), "GET", "/?t=" + t);
    EXPECT_EQ(page.head, "HTTP/1.1 200 OK");
    EXPECT_TRUE(page.body.contains("new WebSocket")) << page.body.left(200).constData();
    EXPECT_EQ(r.server().refusals(), 0);

    // refused tells whether the request must also raise the server's count of refusals.
    struct Case {
        QByteArray method, target, status;
        bool refused;
    };
    // The token is checked before the path: /etc/passwd is 401 without it and 404 with it. A cut
    // token and one with a letter too many are refused like a missing one. With the right token, a
    // wrong path or method is an error but not a refusal.
    const Case cases[] = {
        {"GET", "/", "HTTP/1.1 401 Unauthorized", true},
        {"GET", "/?t=", "HTTP/1.1 401 Unauthorized", true},
        {"GET", "/?t=" + t.left(25), "HTTP/1.1 401 Unauthorized", true},
        {"GET", "/?t=" + t + "x", "HTTP/1.1 401 Unauthorized", true},
        {"GET", "/etc/passwd", "HTTP/1.1 401 Unauthorized", true},
        {"GET", "/socket", "HTTP/1.1 401 Unauthorized", true},
        {"GET", "/etc/passwd?t=" + t, "HTTP/1.1 404 Not Found", false},
        {"GET", "/../../etc/passwd?t=" + t, "HTTP/1.1 404 Not Found", false},
        {"GET", "/remote.html?t=" + t, "HTTP/1.1 404 Not Found", false},
        {"GET", "/socket?t=" + t, "HTTP/1.1 404 Not Found", false},
        {"POST", "/?t=" + t, "HTTP/1.1 405 Method Not Allowed", false},
    };
    int refused = 0;
    for (const Case &c : cases) {
        const Reply reply = request(r.port(), c.method, c.target);
        EXPECT_EQ(reply.head, c.status) << c.method.constData() << " " << c.target.constData();
        EXPECT_FALSE(reply.body.contains("root:")) << c.target.constData();
        refused += c.refused ? 1 : 0;
        // Compared after each request, so a wrong count shows at its own case. The first six cases
        // bring it to 6 and the last five leave it there.
        EXPECT_EQ(r.server().refusals(), refused) << c.target.constData();
    }
}

TEST(RemoteTest, ASocketsCommandsActAsTheKeysAndTheFiguresComeBack)
{
    Remote r;
    Client c(r.port(), QStringLiteral("?t=") + r.token());
    ASSERT_TRUE(c.opened());
    // A new remote is told the figures at once.
    ASSERT_TRUE(c.waitmessages(1));
    TVELMORA1::Figures f = r.w->figures();
    EXPECT_EQ(c.got.last().toStdString(), figuresjson(f.wpm, f.left, f.percent, false));

    c.ws.sendTextMessage(QStringLiteral("pause"));
    // The command crosses the socket and takes effect later, so each step waits for the state
    // before the next command is sent.
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.v.state().scrolling == 1; }, kWaitMs));
    EXPECT_TRUE(r.v.clock.running(r.w->scrolltimerid()));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return c.got.last().contains("\"scrolling\":true"); }, kWaitMs));

    c.ws.sendTextMessage(QStringLiteral("faster10"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.v.state().settings.speed == 155; }, kWaitMs));
    EXPECT_EQ(r.v.clock.period(r.w->scrolltimerid()), 50u); // the running timer follows
    c.ws.sendTextMessage(QStringLiteral("slower"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.v.state().settings.speed == 154; }, kWaitMs));
    // The figures are asked for again on each try, until the last message agrees with the window's
    // present ones. An earlier message may still be the last one when the wait begins.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            f = r.w->figures();
            return c.got.last().toStdString() == figuresjson(f.wpm, f.left, f.percent, true);
        },
        kWaitMs));

    // The same command that started the scrolling stops it. The page commands then start from a
    // text at rest.
    c.ws.sendTextMessage(QStringLiteral("pause"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.v.state().scrolling == 0; }, kWaitMs));
    c.ws.sendTextMessage(QStringLiteral("pagedown"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.v.state().curline == 40 + 32; }, kWaitMs));
    c.ws.sendTextMessage(QStringLiteral("pageup"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.v.state().curline == 40; }, kWaitMs));
    // Bookmark 1 unset: F1 does nothing; set, it jumps there.
    r.v.key(vk::F1, Qt::ControlModifier);
    r.v.key(vk::End);
    c.ws.sendTextMessage(QStringLiteral("bookmark1"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.v.state().curline == 40; }, kWaitMs));
    EXPECT_FALSE(c.closed);
}

TEST(RemoteTest, AnythingButACommandClosesTheSocket)
{
    Remote r;
    const QString query = QStringLiteral("?t=") + r.token();
    // Uses a new Client for each message, as each one costs its socket. A socket that did not open
    // gives false, so a failed connection does not pass for a closed one.
    const auto closes = [&](const std::function<void(QWebSocket &)> &send) {
        Client c(r.port(), query);
        if (!c.opened())
            return false;
        send(c.ws);
        return c.waitclosed();
    };
    EXPECT_TRUE(closes([](QWebSocket &ws) { ws.sendTextMessage(QStringLiteral("quit")); }));
    // The names are case-sensitive: "pause" is a command, "PAUSE" is not.
    EXPECT_TRUE(closes([](QWebSocket &ws) { ws.sendTextMessage(QStringLiteral("PAUSE")); }));
    EXPECT_TRUE(
        closes([](QWebSocket &ws) { ws.sendTextMessage(QString(2000, QLatin1Char('a'))); }));
    // The bytes are those of a valid command, but only text messages are accepted.
    EXPECT_TRUE(closes([](QWebSocket &ws) { ws.sendBinaryMessage(QByteArray("pause")); }));
    // Neither the scrolling nor the starting speed of 145 has changed, so no message acted before
    // its socket was closed.
    EXPECT_EQ(r.v.state().scrolling, 0);
    EXPECT_EQ(r.v.state().settings.speed, 145);
}

TEST(RemoteTest, SocketsWithoutTheTokenAreClosedAndCounted)
{
    Remote r;
    for (const QString &query :
         {QString(), QStringLiteral("?t=wrong"), QStringLiteral("?t=") + r.token().left(10)}) {
        Client c(r.port(), query);
        ASSERT_TRUE(c.waitclosed()) << query.toStdString();
        EXPECT_EQ(c.reason, QStringLiteral("401 Unauthorized"));
        // 1008 is the WebSocket standard's close code for a policy violation. It arrives in a
        // close frame, so the handshake is completed even for a refused remote.
        EXPECT_EQ(c.code, 1008) << query.toStdString();
        EXPECT_TRUE(c.got.isEmpty());
    }
    // The right token on another path is refused as well and counted, which makes 4 with the three
    // queries above. A page request with the token and a wrong path is not counted.
    Client elsewhere(r.port(), QStringLiteral("?t=") + r.token(), QStringLiteral("/other"));
    ASSERT_TRUE(elsewhere.waitclosed());
    EXPECT_EQ(r.server().refusals(), 4);
    EXPECT_EQ(r.server().remotes(), 0);
}

TEST(RemoteTest, AtMostEightRemotes)
{
    Remote r;
    const QString query = QStringLiteral("?t=") + r.token();
    // Held by pointer, because a growing vector would otherwise have to move the clients whose
    // handlers capture this.
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < kRemoteMax; ++i) {
        clients.push_back(std::make_unique<Client>(r.port(), query));
        ASSERT_TRUE(clients.back()->opened()) << i;
    }
    // A client can be connected before the server has counted it, so the count is waited for
    // before the next one tries.
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.server().remotes() == kRemoteMax; }, kWaitMs));
    Client ninth(r.port(), query);
    ASSERT_TRUE(ninth.waitclosed());
    EXPECT_EQ(ninth.code, 1008);
    EXPECT_EQ(ninth.reason, QStringLiteral("too many remotes"));
    EXPECT_EQ(r.server().remotes(), kRemoteMax);
    // One goes, another may come.
    clients.front()->ws.close();
    // The place is free only once the server has noticed the close. A new remote sent earlier
    // could still be one too many.
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.server().remotes() == kRemoteMax - 1; }, kWaitMs));
    Client again(r.port(), query);
    EXPECT_TRUE(again.opened());
}

TEST(RemoteTest, TwentyRefusalsIgnoreTheAddressForAMinute)
{
    Remote r;
    const QByteArray t = r.token().toLatin1();
    for (int i = 0; i < Refusals::kLimit; ++i)
        EXPECT_EQ(request(r.port(), "GET", "/?t=wrong").head, "HTTP/1.1 401 Unauthorized") << i;
    // Now even the token gets no answer, page or socket.
    EXPECT_FALSE(request(r.port(), "GET", "/?t=" + t).answered);
    {
        Client c(r.port(), QStringLiteral("?t=") + r.token());
        EXPECT_TRUE(c.waitclosed());
        EXPECT_TRUE(c.got.isEmpty());
    }
    // Only the viewer's manual clock moves, so the test takes no real minute. At 59 seconds the
    // address is still ignored, and at 60 it is served. The tries made in between do not prolong
    // the time.
    r.v.clock.advance(59'000);
    EXPECT_FALSE(request(r.port(), "GET", "/?t=" + t).answered);
    r.v.clock.advance(1'000);
    EXPECT_EQ(request(r.port(), "GET", "/?t=" + t).head, "HTTP/1.1 200 OK");
}

TEST(RemoteTest, ALockedOutAddressGetsNoAnswerOnAConnectionKeptOpen)
{
    Remote r;
    QTcpSocket s;
    ASSERT_TRUE(connectto(s, r.port()));
    for (int i = 0; i < Refusals::kLimit; ++i)
        ASSERT_EQ(send(s, "GET", "/?t=wrong", true).head, "HTTP/1.1 401 Unauthorized") << i;
    // The lock applies to each request, not just to new connections: this one was opened before
    // the first refusal.
    EXPECT_FALSE(send(s, "GET", "/?t=" + r.token().toLatin1(), true).answered);
    // Shows that the server closed the connection. An unanswered Reply alone could also come from
    // a wait that ran out.
    EXPECT_EQ(s.state(), QAbstractSocket::UnconnectedState);
}

TEST(RemoteTest, OffClosesThePortAndEverySocketAndOnMakesANewToken)
{
    Remote r;
    // Port and token are copied now, because the server they are asked from is gone once the
    // remote is off.
    const quint16 port = r.port();
    const QString old = r.token();
    Client c(port, QStringLiteral("?t=") + old);
    ASSERT_TRUE(c.opened());
    r.w->item(QStringLiteral("REMOTE1"))->trigger();
    EXPECT_EQ(r.w->remoteserver(), nullptr);
    EXPECT_FALSE(r.w->item(QStringLiteral("REMOTE1"))->isChecked());
    EXPECT_TRUE(c.waitclosed());
    EXPECT_FALSE(request(port, "GET", "/?t=" + old.toLatin1()).answered);

    r.w->item(QStringLiteral("REMOTE1"))->trigger();
    ASSERT_NE(r.w->remoteserver(), nullptr);
    EXPECT_NE(r.token(), old);
    // The token is the old one but the port is the new server's, so the 401 comes from the token
    // alone.
    EXPECT_EQ(request(r.port(), "GET", "/?t=" + old.toLatin1()).head, "HTTP/1.1 401 Unauthorized");
    // The panel shows the address, its code and the token in groups.
    auto *panel = r.w->findChild<QWidget *>(QStringLiteral("Panel8"));
    ASSERT_NE(panel, nullptr);
    // A child widget is not visible while its window is hidden, so the panel is held to this only
    // when the window itself is shown.
    EXPECT_TRUE(panel->isVisible() || !r.w->isVisible());
    EXPECT_EQ(r.w->findChild<QLabel *>(QStringLiteral("Label21"))->text(), r.server().url());
    EXPECT_FALSE(r.w->findChild<QLabel *>(QStringLiteral("Label22"))->pixmap().isNull());
    // The label's "CODE: " prefix and the hyphens between the groups are removed before comparing,
    // so "CODE: ab-cd" would be read as "abcd".
    EXPECT_EQ(r.w->findChild<QLabel *>(QStringLiteral("Label23"))
                  ->text()
                  .remove(QRegularExpression(QStringLiteral("^CODE: |-"))),
              r.token());
}

TEST(RemoteTest, TheQrCodeIsMadeOfModulesWithAQuietZone)
{
    const QImage qr =
        qrcodeimage(QStringLiteral("http://127.0.0.1:1234/?t=abcdefghijklmnopqrstuvwxyz"), 4);
    ASSERT_FALSE(qr.isNull());
    EXPECT_EQ(qr.width(), qr.height());
    // Each module is 4 pixels wide, so the side is a whole number of modules.
    EXPECT_EQ(qr.width() % 4, 0);
    // The quiet zone is white, the finder pattern's corner black.
    EXPECT_EQ(qr.pixel(0, 0), qRgb(255, 255, 255));
    // The quiet zone is four modules of 4 pixels, 16 in all: pixel 15 is its last white one on the
    // diagonal and pixel 16 the first of the finder pattern.
    EXPECT_EQ(qr.pixel(15, 15), qRgb(255, 255, 255));
    EXPECT_EQ(qr.pixel(16, 16), qRgb(0, 0, 0));
}

} // namespace
