// testenv.h - a viewer window in a controlled environment: a chosen screen, a temporary
// executable folder, chosen arguments, the manual timer clock, recorded messages and waits.
#pragma once

#include "inputwait.h"
#include "linewindow.h"
#include "velmora1.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dirent.h>
#include <ftw.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace velmora::test {

/// The nice values of all threads of the process (each task in /proc/self/task).
inline std::vector<int> threadnices()
{
    std::vector<int> out;
    for (const QString &tid :
         QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        errno = 0;
        const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(tid.toInt()));
        if (errno == 0)
            out.push_back(nice);
    }
    return out;
}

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
        removeall(QFile::encodeName(dir_.path()).toStdString());
    }

    /// Removes everything in folder by the file system's bytes (QTemporaryDir cannot
    /// remove names that are not UTF-8); the folder itself stays.
    static void removeall(const std::string &folder)
    {
        ::nftw(
            folder.c_str(),
            [](const char *path, const struct stat *, int, struct FTW *at) {
                if (at->level > 0)
                    ::remove(path);
                return 0;
            },
            16, FTW_DEPTH | FTW_PHYS);
    }
    /// The names in folder, as readdir gives their bytes, without "." and "..".
    static std::vector<std::string> entries(const std::string &folder)
    {
        std::vector<std::string> names;
        if (DIR *d = ::opendir(folder.c_str())) {
            while (const dirent *e = ::readdir(d))
                if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                    names.emplace_back(e->d_name);
            ::closedir(d);
        }
        std::sort(names.begin(), names.end());
        return names;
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
    /// Writes bytes to the file at path, a path of file-system bytes.
    static void writebytes(const std::string &path, const std::string &bytes)
    {
        std::FILE *f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr) << path;
        EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        std::fclose(f);
    }
    /// The bytes of a text of n lines textline(0) ... textline(n-1), CR LF after each.
    static std::string textbytes(int n)
    {
        std::string bytes;
        for (int i = 0; i < n; ++i)
            bytes += textline(i) + "\r\n";
        return bytes;
    }
    std::string readfile(const QString &name) const
    {
        QFile f(path(name));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        const QByteArray b = f.readAll();
        return std::string(b.constData(), static_cast<std::size_t>(b.size()));
    }

    /// Builds the window without starting it; the arguments as file-system bytes.
    TVELMORA1 &createbytes(std::vector<std::string> args)
    {
        VelmoraEnv env;
        env.screen = screen_;
        env.monitor = monitor_.isValid() ? monitor_ : screen_;
        env.exepath = exefolder_.empty() ? QFile::encodeName(exepath()).toStdString() : exefolder_;
        env.args = std::move(args);
        env.timers = timers_ ? timers_ : &clock;
        env.showmessage = [this](const QString &text) { messages.push_back(text); };
        env.sleepms = [this](int ms) {
            sleeps.push_back(ms);
            if (realwaits_)
                waitpastinput(*window_->environment().timers, ms);
        };
        env.raisepriority = false;
        env.refreshsource = refreshsource_;
        env.framelog = framelog_;
        // A load runs at once on the test's thread, unless the test holds the loads.
        if (threaded_)
            env.runload = nullptr; // the window's own threads
        else if (held_)
            env.runload = [held = held_](std::function<void()> work, std::function<void()> done) {
                held->push_back({std::move(work), std::move(done)});
            };
        else
            env.runload = [](std::function<void()> work, std::function<void()> done) {
                work();
                done();
            };
        window_ = std::make_unique<TVELMORA1>(std::move(env));
        return *window_;
    }
    /// Builds the window without starting it.
    TVELMORA1 &create(const QStringList &args = {})
    {
        std::vector<std::string> bytes;
        for (const QString &arg : args)
            bytes.push_back(QFile::encodeName(arg).toStdString());
        return createbytes(std::move(bytes));
    }
    /// Builds the window and runs start-up (the first activation).
    TVELMORA1 &start(const QStringList &args = {})
    {
        create(args);
        window_->FormActivate();
        return *window_;
    }
    /// The same with the arguments as file-system bytes.
    TVELMORA1 &startbytes(std::vector<std::string> args)
    {
        createbytes(std::move(args));
        window_->FormActivate();
        return *window_;
    }
    /// Another executable's folder (bytes, with its trailing "/") instead of the temporary
    /// one; set before create().
    void setexefolder(std::string folder) { exefolder_ = std::move(folder); }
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
    QString writetext(const QString &name, int n) const { return writefile(name, textbytes(n)); }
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
    /// The display's clock the window gets (none: the 20 ms timer); set before create().
    void setrefreshsource(std::function<std::unique_ptr<RefreshSource>(QWidget *)> make)
    {
        refreshsource_ = std::move(make);
    }
    /// A load held until the test lets it run: its work, then its end.
    struct HeldLoad {
        std::function<void()> work;
        std::function<void()> done;
    };
    /// Holds the loads of texts in held, in the order they began, instead of running them
    /// at once; set before create().
    void holdloads(std::vector<HeldLoad> *held) { held_ = held; }
    /// Loads on threads of the window's own, as in the program; set before create().
    void threadloads() { threaded_ = true; }
    /// The waits of the keys are the program's own (frames go on, input waits) on the
    /// viewer's timers instead of only recorded; set before create().
    void userealwaits() { realwaits_ = true; }
    /// The frame log's file; set before create().
    void setframelog(std::string path) { framelog_ = std::move(path); }
    /// Closes and frees the window.
    void closewindow()
    {
        if (window_)
            window_->close();
        window_.reset();
    }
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
    std::string exefolder_;
    TimerService *timers_ = nullptr;
    std::function<std::unique_ptr<RefreshSource>(QWidget *)> refreshsource_;
    std::string framelog_;
    std::vector<HeldLoad> *held_ = nullptr;
    bool threaded_ = false;
    bool realwaits_ = false;
    std::unique_ptr<TVELMORA1> window_;
};

/// Chooses a file command of the menu and OK with name typed into the chooser's edit.
inline void choosefile(TVELMORA1 &w, const char *item, const QString &name)
{
    w.item(QLatin1String(item))->trigger();
    w.findChild<QLineEdit *>(QStringLiteral("Edit4"))->setText(name);
    w.btn11Click();
}

} // namespace velmora::test
