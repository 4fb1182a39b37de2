// quitsignals.cpp - a signal handler that only writes a byte into a pipe; the GUI thread
// reads it and closes the window.
#include "quitsignals.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace velmora {

namespace {

int signalpipe[2] = {-1, -1};

void onsignal(int)
{
    const char byte = 1;
    (void)!::write(signalpipe[1], &byte, 1); // all a handler may safely do
}

} // namespace

void closeonquitsignals(QWidget *window)
{
    if (signalpipe[0] >= 0 || ::pipe2(signalpipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto *notifier =
        new QSocketNotifier(signalpipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QPointer<QWidget> target(window);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [target] {
        char bytes[16];
        while (::read(signalpipe[0], bytes, sizeof bytes) > 0) {
        }
        if (target)
            target->close();
        // Also out of a message box's own loop, which would hold the program otherwise.
        QCoreApplication::exit(0);
    });
    struct sigaction action {
    };
    action.sa_handler = onsignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int sig : {SIGTERM, SIGHUP, SIGINT})
        ::sigaction(sig, &action, nullptr);
}

} // namespace velmora
