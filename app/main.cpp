// main.cpp - the main routine: the toolkit, the one window, the message loop.
#include "quitsignals.h"
#include "velmora1.h"

#include <QApplication>
#include <QByteArray>
#include <QIcon>
#include <QList>
#include <QString>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string envvalue(const char *name)
{
    const char *v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

/// A message of Qt's, held back while the toolkit starts, so that a display that cannot be
/// opened is reported in one line of ours instead of the plugin's warnings and an abort.
struct HeldMessage {
    QtMsgType type;
    QByteArray category;
    QString text;
};
QList<HeldMessage> heldmessages;

/// What the toolkit was asked to open, for the one line that says it could not.
std::string tried;

[[noreturn]] void nodisplay()
{
    const std::string line = "velmora: cannot open a display (tried " + tried + ")\n";
    (void)!::write(STDERR_FILENO, line.data(), line.size());
    // Qt is half set up: leave without running any destructor.
    ::_exit(1);
}

void holdmessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtFatalMsg)
        nodisplay();
    heldmessages.append({type, QByteArray(context.category), text});
}

/// The window whose book keeps its place when the display goes away, that store done at
/// most once; Qt's handler of the messages before ours.
std::atomic<velmora::TVELMORA1 *> placewindow{nullptr};
std::once_flag placekept;
QtMessageHandler qtmessages = nullptr;

/// Whether text is the warning with which Qt's X11 or Wayland platform reports that its
/// connection broke, just before it ends the process (exit or _exit, no close, no
/// destructor of ours).
bool connectionbroke(const QString &text)
{
    return text.startsWith(QLatin1String("The X11 connection broke")) ||
           text.startsWith(QLatin1String("The Wayland connection broke")) ||
           text.startsWith(QLatin1String("The Wayland connection experienced a fatal error"));
}

/// Qt's messages as before; the one of a broken display first stores the open book's place.
void watchmessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    // The first thread to see the connection break stores the place; another that sees it
    // too (Qt reads the display on more than one) waits here until that is done, before Qt
    // ends the process.
    if (type != QtDebugMsg && connectionbroke(text))
        std::call_once(placekept, [] {
            if (velmora::TVELMORA1 *window = placewindow.load())
                window->displaylost();
        });
    if (qtmessages)
        qtmessages(type, context, text);
}

/// Whether Qt will look for a display of a window system (and not for offscreen, vnc, ...).
bool wantswindowsystem(const std::string &platform)
{
    if (platform.empty())
        return true;
    return platform.find("xcb") != std::string::npos ||
           platform.find("wayland") != std::string::npos;
}

constexpr const char kUsage[] =
    "usage: velmora [FILE]\n"
    "A full-screen reader that scrolls a plain-text file upwards on its own.\n"
    "All arguments, each followed by one blank, form the path of the text; without\n"
    "any, the text of the saved position opens. The right mouse button opens the menu.\n"
    "\n"
    "  --help     print this help and exit\n"
    "  --version  print the version and exit\n";

/// For a lone "--help" or "--version" that names no file: what to print instead of
/// opening a window; nullptr otherwise (the argument is then the text's name).
const char *infoanswer(int argc, char *argv[])
{
    if (argc != 2)
        return nullptr;
    const std::string_view arg = argv[1];
    if (arg != "--help" && arg != "--version")
        return nullptr;
    struct stat st {
    };
    if (::stat(argv[1], &st) == 0)
        return nullptr;
    return arg == "--help" ? kUsage : "velmora " VELMORA_VERSION "\n";
}

} // namespace

int main(int argc, char *argv[])
{
    // Under a limit on the size of files (RLIMIT_FSIZE) a write past it ends the process
    // unless the signal is ignored; then the write fails with EFBIG and is reported as
    // any failed save is.
    std::signal(SIGXFSZ, SIG_IGN);
    if (const char *answer = infoanswer(argc, argv)) {
        std::fputs(answer, stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    const std::string platform = envvalue("QT_QPA_PLATFORM");
    const bool x11 = !envvalue("DISPLAY").empty();
    const bool wayland = !envvalue("WAYLAND_DISPLAY").empty();
    if (platform.empty() && !x11 && !wayland) {
        std::fputs("velmora: cannot open a display (DISPLAY and WAYLAND_DISPLAY are not set)\n",
                   stderr);
        return 1;
    }
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const std::string v = envvalue(name);
        if (!v.empty())
            tried += (tried.empty() ? "" : ", ") + std::string(name) + "=" + v;
    }
    // With a Wayland display alone, Qt's default (X11) would find nothing.
    const bool waylandonly = platform.empty() && !x11;
    if (waylandonly)
        qputenv("QT_QPA_PLATFORM", "wayland");
    // A Wayland socket named relative to a runtime folder that is not set cannot be found
    // (and the Wayland library would say so in words of its own).
    const std::string socket = envvalue("WAYLAND_DISPLAY");
    if ((waylandonly || platform.find("wayland") == 0) && !socket.empty() &&
        socket.front() != '/' && envvalue("XDG_RUNTIME_DIR").empty()) {
        tried += ", XDG_RUNTIME_DIR not set";
        nodisplay();
    }

    // Every argument after the program's name is the viewer's: Qt gets the name alone, so
    // that its option parser never takes "-platform" or "-reverse" from a path (its
    // environment variables, QT_QPA_PLATFORM and the like, still apply).
    const std::vector<std::string> args =
        argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
    char fallbackname[] = "velmora";
    char *qtargv[] = {argc > 0 ? argv[0] : fallbackname, nullptr};
    int qtargc = 1;

    const bool hold = wantswindowsystem(platform);
    const QtMessageHandler previous = hold ? qInstallMessageHandler(holdmessage) : nullptr;
    QApplication app(qtargc, qtargv);
    if (hold) {
        qInstallMessageHandler(previous);
        for (const HeldMessage &m : std::as_const(heldmessages))
            if (previous)
                previous(m.type, QMessageLogContext(nullptr, 0, nullptr, m.category.constData()),
                         m.text);
        heldmessages.clear();
    }

    // The launcher entry and the theme's icon (hicolor) the desktop shows for the window.
    QGuiApplication::setDesktopFileName("velmora");
    QApplication::setWindowIcon(QIcon::fromTheme("velmora"));

    // The timer service outlives the window, whose shutdown stops its timers.
    velmora::RealTimerService timers;
    velmora::TVELMORA1 window(velmora::VelmoraEnv::real(&timers, args));
    // Asks the window manager or the compositor for the full-screen state; the window has
    // set its geometry to the primary screen itself for a bare X server, which has none.
    // Stopped by the session or by a signal, the window closes as by its own means.
    velmora::closeonquitsignals(&window);
    // Gone, the display takes the window with it: the book's place is stored on the way.
    placewindow = &window;
    qtmessages = qInstallMessageHandler(watchmessage);
    window.showFullScreen();
    // Without a window manager nobody activates the window; ask for it, so that it holds
    // the keyboard focus from the start.
    window.activateWindow();
    const int status = app.exec();
    // No store on a broken display after this; one that runs is waited for.
    std::call_once(placekept, [] {});
    placewindow = nullptr;
    return status;
}
