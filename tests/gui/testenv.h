// testenv.h - a viewer window in a controlled environment: a chosen screen, a temporary
// executable folder, chosen arguments, the manual timer clock, recorded messages and waits.
#pragma once

#include "linewindow.h"
#include "velmora1.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace velmora::test {

/// One viewer per test. Set screen, args or files before start().
class Viewer
{
public:
    explicit Viewer(QSize screen = QSize(1024, 768)) : screen_(screen)
    {
        EXPECT_TRUE(dir_.isValid());
    }
    ~Viewer()
    {
        if (window_)
            window_->close();
        window_.reset();
        QDir::setCurrent(startfolder_);
    }

    /// The executable's folder of the viewer, with its trailing "/".
    QString exepath() const { return dir_.path() + QLatin1Char('/'); }
    /// Full path of name in the executable's folder.
    QString path(const QString &name) const { return exepath() + name; }
    /// Writes bytes to name in the executable's folder; returns the full path.
    QString writefile(const QString &name, const std::string &bytes) const
    {
        QFile f(path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes.data(), static_cast<qsizetype>(bytes.size()));
        return path(name);
    }
    std::string readfile(const QString &name) const
    {
        QFile f(path(name));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        const QByteArray b = f.readAll();
        return std::string(b.constData(), static_cast<std::size_t>(b.size()));
    }

    /// Builds the window without starting it.
    TVELMORA1 &create(QStringList args = {})
    {
        VelmoraEnv env;
        env.screen = screen_;
        env.monitor = monitor_.isValid() ? monitor_ : screen_;
        env.exepath = exepath();
        env.args = std::move(args);
        env.timers = timers_ ? timers_ : &clock;
        env.showmessage = [this](const QString &text) { messages.push_back(text); };
        env.sleepms = [this](int ms) { sleeps.push_back(ms); };
        env.raisepriority = false;
        window_ = std::make_unique<TVELMORA1>(std::move(env));
        return *window_;
    }
    /// Builds the window and runs start-up (the first activation).
    TVELMORA1 &start(QStringList args = {})
    {
        create(std::move(args));
        window_->FormActivate();
        return *window_;
    }
    /// Presses a key by its Windows virtual-key code, entered as the window enters it: an
    /// error is recorded in messages with its own text.
    void key(int code, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        entry(window_->environment().showmessage, [&] { window_->velmora1Keydown(code, mods); });
    }
    /// Line i of writetext(): "line i" filled with "-" to 50 bytes, so that at the width 60
    /// every line of the file becomes one line of textlist (two never fit together).
    static std::string textline(int i)
    {
        std::string line = "line " + std::to_string(i);
        line.resize(50, '-');
        return line;
    }
    /// Writes a text of n lines textline(0) ... textline(n-1), CR LF after each, to name in
    /// the executable's folder; returns the full path.
    QString writetext(const QString &name, int n) const
    {
        std::string bytes;
        for (int i = 0; i < n; ++i)
            bytes += textline(i) + "\r\n";
        return writefile(name, bytes);
    }
    /// Writes the bytes of a record (settings or position) to name.
    template <class Record> QString writerecordfile(const QString &name, const Record &r) const
    {
        std::string bytes(sizeof(Record), '\0');
        std::memcpy(bytes.data(), &r, sizeof(Record));
        return writefile(name, bytes);
    }
    /// Puts n lines "L0" ... into textlist with the empty tail of numstrings+1 lines and
    /// refills the window at curline, without reading a file.
    void settext(int n, std::int32_t curline)
    {
        std::lock_guard guard(window_->lock());
        ViewerState &st = window_->state();
        st.textlist.clear();
        for (int i = 0; i < n; ++i)
            st.textlist.append("L" + std::to_string(i));
        st.textlist.appendempty(static_cast<std::size_t>(st.settings.numstrings) + 1);
        st.curline = curline;
        velmora::loadstrings(st);
    }
    TVELMORA1 &window() { return *window_; }
    ViewerState &state() { return window_->state(); }
    void setmonitor(QSize monitor) { monitor_ = monitor; }
    /// Runs the ticks on another timer service (a real one, declared before the Viewer so
    /// that it outlives the window) instead of the manual clock.
    void usetimers(TimerService *timers) { timers_ = timers; }
    /// Runs queued events (frame hand-off, deferred updates).
    static void processevents() { QCoreApplication::processEvents(); }

    ManualTimerService clock;
    std::vector<QString> messages;
    std::vector<int> sleeps;

private:
    QString startfolder_ = QDir::currentPath();
    QTemporaryDir dir_;
    QSize screen_;
    QSize monitor_;
    TimerService *timers_ = nullptr;
    std::unique_ptr<TVELMORA1> window_;
};

} // namespace velmora::test
