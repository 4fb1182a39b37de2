// benchqt.h - the one QApplication of the benchmark binary, on the offscreen platform.
#pragma once

#include <QApplication>

namespace velmora::bench
{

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

} // namespace velmora::bench
