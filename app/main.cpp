// main.cpp - the main routine: the toolkit, the one window, the message loop.
#include "velmora1.h"

#include <QApplication>

#include <string>
#include <vector>

int main(int argc, char *argv[])
{
    // Every argument after the program's name is the viewer's: Qt gets the name alone, so
    // that its option parser never takes "-platform" or "-reverse" from a path (its
    // environment variables, QT_QPA_PLATFORM and the like, still apply).
    const std::vector<std::string> args =
        argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
    char fallbackname[] = "velmora";
    char *qtargv[] = {argc > 0 ? argv[0] : fallbackname, nullptr};
    int qtargc = 1;
    QApplication app(qtargc, qtargv);
    // The timer service outlives the window, whose shutdown stops its timers.
    velmora::RealTimerService timers;
    velmora::TVELMORA1 window(velmora::VelmoraEnv::real(&timers, args));
    window.show();
    // Without a window manager nobody activates the window; ask for it, so that it holds
    // the keyboard focus from the start.
    window.activateWindow();
    return app.exec();
}
