// fakescreensaver.cpp - a stand-in for the desktop's screen saver on the session bus:
// takes the name org.freedesktop.ScreenSaver and writes each Inhibit and UnInhibit it is
// asked for to the log named on its command line, one line each ("ready" first).
#include <QCoreApplication>
#include <QDBusConnection>
#include <QFile>
#include <QObject>
#include <QTextStream>

#include <cstdio>

class FakeScreenSaver final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    explicit FakeScreenSaver(const QString &log) : log_(log) {}
    void write(const QString &line)
    {
        QFile f(log_);
        if (f.open(QIODevice::Append | QIODevice::Text))
            QTextStream(&f) << line << '\n';
    }

public Q_SLOTS:
    uint Inhibit(const QString &application, const QString &reason)
    {
        const uint cookie = ++last_;
        write(QStringLiteral("Inhibit %1 %2 (%3)").arg(cookie).arg(application, reason));
        return cookie;
    }
    void UnInhibit(uint cookie) { write(QStringLiteral("UnInhibit %1").arg(cookie)); }

private:
    QString log_;
    uint last_ = 40;
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("usage: fakescreensaver LOG\n", stderr);
        return 2;
    }
    FakeScreenSaver saver(QString::fromLocal8Bit(argv[1]));
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &saver,
                            QDBusConnection::ExportAllSlots) ||
        !bus.registerService(QStringLiteral("org.freedesktop.ScreenSaver"))) {
        std::fputs("fakescreensaver: cannot take the name on the session bus\n", stderr);
        return 1;
    }
    saver.write(QStringLiteral("ready"));
    return app.exec();
}

#include "fakescreensaver.moc"
