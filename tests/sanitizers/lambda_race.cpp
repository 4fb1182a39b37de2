// lambda_race.cpp - a deliberate data race inside a lambda that Qt calls, for the thread
// sanitizer's own check: its suppressions must leave such a race visible.
//   lambda_race queued     - a lambda queued to the main thread reads what another thread
//                            writes (like showlatest against the paint tick);
//   lambda_race connected  - a lambda connected to a signal does (like a control's handler).
// Built only with -fsanitize=thread; expect_race.sh runs it and wants the report.
#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>

#include <cstring>
#include <thread>

namespace {

int shared = 0; // written by the other thread and read by the lambda, on purpose unguarded

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool queued = argc > 1 && std::strcmp(argv[1], "queued") == 0;
    int seen = 0;
    QObject sender;
    QObject::connect(&sender, &QObject::objectNameChanged, &app, [&] {
        seen = shared;
        app.quit();
    });
    // Nothing orders the write after the post with the read: a race whichever comes first.
    std::thread writer([&] {
        if (queued)
            QMetaObject::invokeMethod(
                &app,
                [&] {
                    seen = shared;
                    app.quit();
                },
                Qt::QueuedConnection);
        shared = 1;
    });
    if (!queued)
        sender.setObjectName("go");
    else
        app.exec();
    writer.join();
    return seen == 0 || seen == 1 ? 0 : 1;
}
