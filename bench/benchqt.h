// benchqt.h - the one QApplication of the benchmark binary, on the offscreen platform.
#pragma once

#include "velmora1.h"

#include <QApplication>

namespace velmora::bench {

/// Makes the benchmark binary's QApplication on first use (offscreen unless
/// QT_QPA_PLATFORM says otherwise) and keeps it until the process ends.
inline void ensureqtapp()
{
    if (QCoreApplication::instance())
        return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "velmora_bench";
    static char *argv[] = {name, nullptr};
    // Never destroyed: at exit the devices of a window that was shown would be freed
    // after the statics they unregister from.
    static QApplication *app = new QApplication(argc, argv);
    (void)app;
}

/// The environment of a benchmark's window: a 1920 x 1080 screen and monitor, /tmp/ as
/// its folder, timers as its timer service, the priority left alone.
inline VelmoraEnv fullhdenv(TimerService *timers)
{
    ensureqtapp();
    VelmoraEnv env;
    env.screen = env.monitor = QSize(1920, 1080);
    env.exepath = "/tmp/";
    env.timers = timers;
    env.raisepriority = false;
    return env;
}

} // namespace velmora::bench
