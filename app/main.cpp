// main.cpp - the main routine: the toolkit, the one window, the message loop.
#include "velmora1.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    velmora::RealTimerService timers;
    velmora::TVELMORA1 window(velmora::VelmoraEnv::real(&timers));
    window.show();
    return app.exec();
}
