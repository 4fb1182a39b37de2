// inputwait.cpp - a nested event loop that leaves the user's input in its queue.
#include "inputwait.h"

#include "timerservice.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <cstdint>
#include <memory>

namespace velmora {

void waitpastinput(TimerService &timers, int ms)
{
    auto loop = std::make_shared<QEventLoop>();
    const std::weak_ptr<QEventLoop> weak = loop;
    // The end comes from the timer service (its thread, or the test's clock) as an event
    // for the GUI thread, which finds the loop only while it still runs.
    const std::uint32_t end = timers.startat(timers.nowus() + std::int64_t{ms} * 1000, [weak] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak] {
                if (const auto l = weak.lock())
                    l->quit();
            },
            Qt::QueuedConnection);
    });
    loop->exec(QEventLoop::ExcludeUserInputEvents);
    timers.kill(end);
}

} // namespace velmora
