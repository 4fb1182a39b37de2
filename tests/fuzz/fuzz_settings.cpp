// fuzz_settings.cpp - arbitrary settings bytes applied to a viewer with a text open.
//
// One viewer is started once (offscreen, manual clock, a small text named by velmora.sav).
// Each input replaces the first bytes of the settings block (the rest keeps the start-up
// values), is applied by forloadpos, and the viewer then paints, scrolls for a while and
// pauses again. Errors are shown as messages (they are allowed); crashes, hangs and
// sanitizer reports are not.
#include "velmora1.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

using namespace velmora;

namespace {

struct Harness {
    int argc = 1;
    char arg0[8] = "fuzz";
    char *argv[2] = {arg0, nullptr};
    std::unique_ptr<QApplication> app;
    QTemporaryDir dir;
    ManualTimerService clock;
    std::unique_ptr<TVELMORA1> window;
    TSettingsBlock startup{};
    unsigned long messages = 0;
};

Harness *h = nullptr;

void writefile(const QString &path, const void *data, std::size_t size)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        f.write(static_cast<const char *>(data), static_cast<qint64>(size)) !=
            static_cast<qint64>(size)) {
        std::fprintf(stderr, "fuzz_settings: cannot write %s\n", qPrintable(path));
        std::abort();
    }
}

// A text of about 120 broken lines with every kind of break character.
std::string sampletext()
{
    std::string text;
    for (int i = 0; i < 60; ++i) {
        text += "Paragraph " + std::to_string(i) +
                ": the keeper counted the steps, one by one; the lamp was lit.\r\n";
        if (i % 7 == 0)
            text += "\r\n";
        if (i % 11 == 0)
            text += std::string(90, 'x') + "\n";
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    h = new Harness;
    h->app = std::make_unique<QApplication>(h->argc, h->argv);
    if (!h->dir.isValid())
        std::abort();
    const QString exepath = h->dir.path() + QLatin1Char('/');

    const std::string text = sampletext();
    writefile(exepath + QStringLiteral("book.txt"), text.data(), text.size());
    TPositionRecord position{};
    position.line = 40;
    position.textname.assign(QFile::encodeName(exepath + QStringLiteral("book.txt")).toStdString());
    writefile(exepath + QStringLiteral("velmora.sav"), &position, sizeof position);

    VelmoraEnv env;
    env.screen = QSize(1024, 768);
    env.monitor = env.screen;
    env.exepath = QFile::encodeName(exepath).toStdString();
    env.timers = &h->clock;
    env.showmessage = [](const QString &) { ++h->messages; };
    env.sleepms = [](int) {};
    env.raisepriority = false;
    h->window = std::make_unique<TVELMORA1>(std::move(env));
    h->window->FormActivate();
    {
        std::lock_guard<std::recursive_mutex> hold(h->window->lock());
        h->startup = h->window->state().settings;
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    TVELMORA1 &w = *h->window;
    const MessageSink sink = [](const QString &) { ++h->messages; };

    TSettingsBlock block = h->startup;
    std::memcpy(&block, data, std::min(size, sizeof block));
    {
        // As a successful readrecord does: the whole block at once, under the lock.
        std::lock_guard<std::recursive_mutex> hold(w.lock());
        w.state().settings = block;
    }
    entry(sink, [&] { w.forloadpos(); });
    h->clock.advance(40);
    entry(sink, [&] { w.velmora1Keydown(32, Qt::NoModifier); }); // Space: scroll
    h->clock.advance(250);
    entry(sink, [&] { w.velmora1Keydown(35, Qt::NoModifier); }); // End
    h->clock.advance(60);
    {
        std::lock_guard<std::recursive_mutex> hold(w.lock());
        w.state().scrolling = 0;
    }
    entry(sink, [&] { w.restorescroll(); }); // paused again for the next input
    QCoreApplication::processEvents();
    return 0;
}
