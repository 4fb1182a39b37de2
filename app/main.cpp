// main.cpp - the main routine: the toolkit, the one window, the message loop.
#include "velmora1.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The timer service outlives the window, whose shutdown stops its timers.
    velmora::RealTimerService timers;
    velmora::TVELMORA1 window(velmora::VelmoraEnv::real(&timers));
    window.show();
    // Without a window manager nobody activates the window; ask for it, so that it holds
    // the keyboard focus from the start.
    window.activateWindow();
    return app.exec();
}
