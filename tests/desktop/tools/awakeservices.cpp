// awakeservices.cpp - stand-ins for the desktop services that keep the screen awake, on the
// session bus.
//
//     velmora_awakeservices [--slow] LOG SERVICE...   SERVICE: portal, gnome or screensaver
//
// Each service takes its well-known name and writes every call it gets to LOG, one line
// each, "ready" once all names are taken; with --slow each Inhibit is answered 2 s after it
// came (its line written when it came):
//     portal Inhibit HANDLE FLAGS WINDOW        org.freedesktop.portal.Inhibit.Inhibit
//     portal Close HANDLE                       org.freedesktop.portal.Request.Close
//     gnome Inhibit COOKIE FLAGS APP            org.gnome.SessionManager.Inhibit
//     gnome Uninhibit COOKIE
//     screensaver Inhibit COOKIE APP            org.freedesktop.ScreenSaver.Inhibit
//     screensaver UnInhibit COOKIE
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFile>
#include <QObject>
#include <QStringList>
#include <QTextStream>
#include <QTimer>
#include <QVariantMap>

#include <cstdio>

namespace {

// Plays up to three desktop services in one process and logs the calls they get. main checks the
// arguments, sets the log path and the slow flag, then registers an object and a bus name for each
// service asked for. From then on the event loop delivers calls to the slots, which log first and
// then return through answer(), where a slow reply is put off. The portal also makes one Request
// object per Inhibit, which lives until its Close.
QString logpath;
bool slow = false;
// Shared by all services and by the portal's own tokens, and raised before use: a gnome Inhibit
// followed by a screensaver one gives 41 and 42, so a cookie in the log points to a single call.
uint lastcookie = 40;

void write(const QString &line)
{
    // Opened anew for each line, so the line is in the file before the slot returns and a test
    // polling the log sees it at once.
    QFile f(logpath);
    if (f.open(QIODevice::Append | QIODevice::Text))
        QTextStream(&f) << line << '\n';
}

/// The answer to the call being served: at once, or 2 s late with --slow.
template <class T> T answer(QDBusContext &call, const T &value)
{
    if (slow) {
        // Tells QtDBus not to send the slot's return value; without it the caller would be
        // answered at once and again later.
        call.setDelayedReply(true);
        // Built now, because message() is valid only while the call is being served. The timer
        // keeps copies of the reply and the connection, and the event loop stays free for other
        // calls meanwhile.
        const QDBusMessage reply = call.message().createReply(QVariant::fromValue(value));
        QTimer::singleShot(2000, [bus = call.connection(), reply] { bus.send(reply); });
    }
    return value;
}

class Request final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Request")

public:
    explicit Request(const QString &path) : path_(path) {}

public Q_SLOTS:
    void Close()
    {
        write(QStringLiteral("portal Close %1").arg(path_));
        // After this a second Close on the same handle finds no object and logs nothing.
        QDBusConnection::sessionBus().unregisterObject(path_);
        // The object is still running its own slot, so it is deleted from the event loop and not
        // here.
        deleteLater();
    }

private:
    QString path_;
};

class Portal final : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Inhibit")

public Q_SLOTS:
    QDBusObjectPath Inhibit(const QString &window, uint flags, const QVariantMap &options)
    {
        QString token = options.value(QStringLiteral("handle_token")).toString();
        if (token.isEmpty())
            token = QStringLiteral("t%1").arg(++lastcookie);
        // The caller's unique name becomes a path element, where a dot is not allowed: ":1.42"
        // turns into "1_42".
        QString sender = message().service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString handle =
            QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
        // Registered before the answer goes out, so a Close works even while a slow Inhibit is
        // still unanswered.
        QDBusConnection::sessionBus().registerObject(handle, new Request(handle),
                                                     QDBusConnection::ExportAllSlots);
        write(QStringLiteral("portal Inhibit %1 %2 %3")
                  .arg(handle)
                  .arg(flags)
                  .arg(window.isEmpty() ? QStringLiteral("-") : window));
        return answer(*this, QDBusObjectPath(handle));
    }
};

class Gnome final : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.SessionManager")

public Q_SLOTS:
    // The unnamed parameters must stay: their types form the D-Bus signature that calls are
    // matched against.
    uint Inhibit(const QString &app, uint, const QString &, uint flags)
    {
        const uint cookie = ++lastcookie;
        write(QStringLiteral("gnome Inhibit %1 %2 %3").arg(cookie).arg(flags).arg(app));
        return answer(*this, cookie);
    }
    void Uninhibit(uint cookie) { write(QStringLiteral("gnome Uninhibit %1").arg(cookie)); }
};

class Saver final : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public Q_SLOTS:
    uint Inhibit(const QString &app, const QString &)
    {
        const uint cookie = ++lastcookie;
        write(QStringLiteral("screensaver Inhibit %1 %2").arg(cookie).arg(app));
        return answer(*this, cookie);
    }
    // The slot name is the D-Bus method name and case counts: UnInhibit here, Uninhibit for gnome.
    void UnInhibit(uint cookie) { write(QStringLiteral("screensaver UnInhibit %1").arg(cookie)); }
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    slow = !args.isEmpty() && args.first() == QLatin1String("--slow");
    if (slow)
        args.removeFirst();
    const QStringList known = {QStringLiteral("portal"), QStringLiteral("gnome"),
                               QStringLiteral("screensaver")};
    bool usage = args.size() < 2;
    // Starts at 1 because the first argument is the log.
    for (qsizetype i = 1; i < args.size(); ++i)
        usage = usage || !known.contains(args[i]);
    if (usage) {
        std::fputs("usage: velmora_awakeservices [--slow] LOG portal|gnome|screensaver...\n",
                   stderr);
        return 2;
    }
    logpath = args.takeFirst();
    QDBusConnection bus = QDBusConnection::sessionBus();
    for (const QString &service : args) {
        QObject *object = nullptr;
        QString name;
        QString path;
        if (service == QLatin1String("portal")) {
            object = new Portal;
            name = QStringLiteral("org.freedesktop.portal.Desktop");
            path = QStringLiteral("/org/freedesktop/portal/desktop");
        } else if (service == QLatin1String("gnome")) {
            object = new Gnome;
            name = QStringLiteral("org.gnome.SessionManager");
            path = QStringLiteral("/org/gnome/SessionManager");
        } else {
            object = new Saver;
            name = QStringLiteral("org.freedesktop.ScreenSaver");
            path = QStringLiteral("/org/freedesktop/ScreenSaver");
        }
        // The object goes first, so whoever sees the name appear finds it in place. Naming a
        // service twice ends here, as its path is already taken.
        if (!bus.registerObject(path, object, QDBusConnection::ExportAllSlots) ||
            !bus.registerService(name)) {
            std::fprintf(stderr, "velmora_awakeservices: cannot take %s on the session bus\n",
                         qPrintable(name));
            return 1;
        }
    }
    // Calls are served only once exec runs, so this is the first line this run writes.
    write(QStringLiteral("ready"));
    return app.exec();
}

#include "awakeservices.moc"
