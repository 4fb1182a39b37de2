// textload.cpp - the reflow: the text file read and broken into textlist, off the GUI
// thread, while the old text stays shown.
#include "velmora1.h"

#include "ui_velmora1.h"

#include "book.h"
#include "breaking.h"
#include "charsets.h"
#include "errors.h"
#include "hugepages.h"
#include "places.h"
#include "readingtime.h"
#include "records.h"
#include "spinedit.h"
#include "textread.h"
#include "utf8.h"

#include <QApplication>
#include <QFile>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QThread>
#include <QVBoxLayout>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace velmora {

namespace {

/// A load shows its progress once it has taken this long.
constexpr std::int64_t kProgressAfterUs = 300'000;
/// How often the progress is looked at while a load runs.
constexpr std::uint32_t kProgressPeriodMs = 100;
/// The nice value of a load's thread: the ticks and the window come first.
constexpr int kLoadNice = 10;

/// The hourglass while a load runs; afterwards the arrow, whatever override cursors were
/// set before.
void showhourglass()
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

void showarrow()
{
    while (QGuiApplication::overrideCursor() != nullptr)
        QGuiApplication::restoreOverrideCursor();
}

// Every load takes the text here: a plain file's bytes up to its first NUL byte, a book's
// text (an EPUB, an FB2, a text packed in zip or gzip) read by the book reader.
books::Reading readtext(const std::string &path)
{
    try {
        return books::loadfile(path);
    } catch (const books::BookError &e) {
        throw UnreadableBook(path, e.what());
    }
}

/// The size of the file at path (or without its trailing blanks), 0 when unknown.
std::uint64_t filesize(const std::string &path)
{
    struct stat sb {
    };
    if (::stat(path.c_str(), &sb) != 0 && ::stat(withouttrailingblanks(path).c_str(), &sb) != 0)
        return 0;
    return sb.st_size > 0 ? static_cast<std::uint64_t>(sb.st_size) : 0;
}

/// The file's name as the progress shows it.
QString shownname(const std::string &path)
{
    const std::string name = withouttrailingblanks(path);
    const std::size_t slash = name.rfind('/');
    return QFile::decodeName(
        QByteArray::fromStdString(slash == std::string::npos ? name : name.substr(slash + 1)));
}

/// "12.5 of 880.0 MB": how much of the file is read.
QString readamount(std::uint64_t read, std::uint64_t size)
{
    const auto mb = [](std::uint64_t n) {
        return QString::number(static_cast<double>(n) / (1024.0 * 1024.0), 'f', 1);
    };
    return QStringLiteral("%1 of %2 MB").arg(mb(std::min(read, size)), mb(size));
}

/// Escape anywhere in the window ends the load in progress; installed on the application
/// while a load runs, so that a panel's control with the focus does not keep the key.
class EscapeFilter final : public QObject
{
public:
    explicit EscapeFilter(TVELMORA1 *window) : window_(window) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        return window_->escapeload(watched, event);
    }

private:
    TVELMORA1 *window_;
};

} // namespace

struct TVELMORA1::Load {
    LoadRequest request;
    std::function<void(std::optional<Broken> &)> then;
    bool guardedreport = false;
    /// Its progress shows in the line below the banner (start-up's load).
    bool banner = false;
    bool bannershown = false;
    ReadWatch watch;
    /// Set by the work before done runs.
    std::optional<Broken> result;
    std::exception_ptr error;
    std::int64_t startus = 0;
    /// GUI thread: startload is still running the runner, the load ended inside it, and
    /// what its end threw there (for startload to throw).
    bool starting = false;
    bool ended = false;
    std::exception_ptr thrown;
};

/// A thread of its own for each load; the window is the target of their ends while it
/// lives, and joins them when it goes.
struct TVELMORA1::LoadThreads {
    explicit LoadThreads(TVELMORA1 *w) : post(std::make_shared<Post>()) { post->window = w; }
    struct Post {
        std::mutex lock;
        TVELMORA1 *window = nullptr; ///< nullptr once the window goes
    };
    struct Thread {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> ended;
    };
    std::shared_ptr<Post> post;
    std::vector<Thread> threads; ///< GUI thread only

    /// Runs work on a thread of its own, then posts done (when there is one) to the window.
    void run(std::function<void()> work, std::function<void()> done)
    {
        std::erase_if(threads, [](Thread &t) {
            if (!*t.ended)
                return false;
            t.thread.join();
            return true;
        });
        auto ended = std::make_shared<std::atomic<bool>>(false);
        threads.push_back(
            {std::thread([work = std::move(work), done = std::move(done), post = post, ended] {
                 (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kLoadNice);
                 work();
                 if (done) {
                     const std::lock_guard guard(post->lock);
                     if (TVELMORA1 *w = post->window) {
                         // Passed by event() before the call runs.
                         const std::lock_guard posting(w->postlock);
                         QMetaObject::invokeMethod(w, done, Qt::QueuedConnection);
                     }
                 }
                 *ended = true;
             }),
             ended});
    }
    /// No end is delivered any more; every thread has ended when it returns.
    void stop()
    {
        {
            const std::lock_guard guard(post->lock);
            post->window = nullptr;
        }
        for (Thread &t : threads)
            t.thread.join();
        threads.clear();
    }
};

// Every load (the width control, a charset, start-up and LOAD CONFIG., OPEN, RECENT and
// LOAD POSITION) reads and breaks the new list apart from the shown text, without textlock
// and off the GUI thread (breakfile, through env.runload), so that an open or read error,
// or memory running out, leaves the old text, its window and maxsymbols as they were, no
// tick waits for the reading and the window paints and answers meanwhile. Only the
// exchange and the refill of the window run under textlock, back on the GUI thread
// (takebroken): a tick sees either the old text with its window or the new one with its
// refilled window. What the caller does after the load (the place resumed, the panel
// closed) follows it, in the same order as when the load ends at once.
void TVELMORA1::Spin5Change()
{
    reflow(false);
}

void TVELMORA1::openreflow(LoadEnd end)
{
    // The text opened is the book whose place is kept from now on, known by its bytes.
    reflow(true, std::nullopt, true,
           LoadEnd{[this, after = std::move(end.then)] {
                       bookopened();
                       if (after)
                           after();
                   },
                   end.guarded});
}

// The text is broken in the units of the charset it will be shown in. A text just opened
// under charset 0 that is recognisably UTF-8 is broken by character and switches the
// charset with the new list, so the marks, the font and the lines change together; a
// text that cannot be read switches nothing.
TVELMORA1::LoadRequest TVELMORA1::loadrequest(const std::string &path, bool recognise,
                                              std::optional<int> charset) const
{
    LoadRequest r;
    r.path = path;
    r.recognise = recognise;
    r.charset = charset;
    r.shown = st.settings.charset;
    r.width = ui->Spin5->value();
    r.tail = static_cast<std::size_t>(std::clamp(st.settings.numstrings, 0, 100)) + 1;
    r.keeplines = inisettings().flag("keeplines", false);
    return r;
}

TVELMORA1::Broken TVELMORA1::breakfile(const LoadRequest &request, ReadWatch &watch)
{
    // A plain text is read only up to its first NUL byte: the text ends there.
    watch.isbook = [](std::string_view head) { return books::looksbook(head.data(), head.size()); };
    books::Reading reading = [&] {
        const WatchedReads watched(watch);
        return readtext(request.path);
    }();
    if (watch.cancelled)
        throw ReadCancelled();
    std::optional<int> charset = request.charset;
    std::string bytes = std::move(reading.text);
    std::string title = reading.kind == books::Kind::book ? std::move(reading.title) : "";
    if (reading.kind == books::Kind::book)
        charset = kCharsetUtf8; // a book's text is UTF-8, whatever charset was set
    else if (request.recognise && charset.value_or(request.shown) == kCharsetAnsi &&
             recogniseutf8(bytes))
        charset = kCharsetUtf8;
    const Units units = unitsof(charset.value_or(request.shown));
    // A book's blocks keep their lines; a plain text's line ends are kept on request.
    const LineEnds ends =
        reading.kind == books::Kind::book || request.keeplines ? LineEnds::kept : LineEnds::joined;
    const std::uint64_t skip = skippedbytes(bytes, units);
    Broken broken{breaktext(std::move(bytes), request.width, request.tail, units, ends), charset,
                  request.width, skip, std::move(title)};
    // The words are counted once, here, for the words a minute.
    broken.lines = broken.list.count() > request.tail ? broken.list.count() - request.tail : 0;
    broken.words = countwords(broken.list, broken.lines);
    return broken;
}

void TVELMORA1::takebroken(Broken &fresh, bool keepplace, bool movebookmarks)
{
    std::lock_guard lock(textlock);
    // The same text broken anew keeps its place: the bottom line, and the bookmarks unless
    // they come with the width they were set for, move to the lines that hold the bytes
    // they began with. A text just opened starts where its caller said.
    if (keepplace) {
        const auto move = [&](std::int32_t line) {
            return static_cast<std::int32_t>(
                moveline(st.textlist, st.textskip, fresh.list, fresh.skip, line));
        };
        st.curline = move(st.curline);
        if (movebookmarks) {
            st.settings.bookmark1 = move(st.settings.bookmark1);
            st.settings.bookmark2 = move(st.settings.bookmark2);
            st.settings.bookmark3 = move(st.settings.bookmark3);
        }
    }
    st.textlist.swap(fresh.list);
    st.textskip = fresh.skip;
    std::swap(st.textwords, fresh.words);
    std::swap(st.textlines, fresh.lines);
    opentitle = fresh.title;
    if (fresh.charset)
        usecharset(*fresh.charset);
    loadstrings();
    st.settings.maxsymbols = fresh.width;
}

void TVELMORA1::reflow(bool recognise, std::optional<int> charset, bool movebookmarks, LoadEnd end)
{
    // While another text is being loaded, that one is loaded again at the new width and in
    // the new charset, and what was to follow it still follows, then this reflow's end.
    if (loading) {
        const std::shared_ptr<Load> pending = loading;
        LoadRequest request = loadrequest(pending->request.path, pending->request.recognise,
                                          charset ? charset : pending->request.charset);
        std::function<void(std::optional<Broken> &)> then =
            [first = pending->then, after = std::move(end.then)](std::optional<Broken> &fresh) {
                first(fresh);
                if (after)
                    after();
            };
        startload(std::move(request), std::move(then), pending->guardedreport);
        return;
    }
    startload(
        loadrequest(st.textname.str(), recognise, charset),
        [this, keepplace = !recognise, movebookmarks,
         after = std::move(end.then)](std::optional<Broken> &fresh) {
            if (fresh)
                takebroken(*fresh, keepplace, movebookmarks);
            // fresh now holds the old text: it is freed after the lock.
            if (after)
                after();
        },
        end.guarded);
}

void TVELMORA1::startload(LoadRequest request, std::function<void(std::optional<Broken> &)> then,
                          bool guardedreport)
{
    cancelload();
    const bool banner = std::exchange(bannerprogress, false);
    showhourglass();
    if (request.path.empty()) {
        showarrow();
        std::optional<Broken> none;
        then(none);
        return;
    }
    auto l = std::make_shared<Load>();
    l->request = std::move(request);
    l->then = std::move(then);
    l->guardedreport = guardedreport;
    l->banner = banner;
    l->startus = env.timers ? env.timers->nowus() : 0;
    l->watch.size = filesize(l->request.path); // the progress knows it before the reading

    l->starting = true;
    loading = l;
    if (!env.runload) {
        loadthreads = std::make_shared<LoadThreads>(this);
        env.runload = [threads = loadthreads.get()](std::function<void()> work,
                                                    std::function<void()> done) {
            threads->run(std::move(work), std::move(done));
        };
    }
    env.runload(
        [l] {
            try {
                l->result = breakfile(l->request, l->watch);
            } catch (...) {
                l->error = std::current_exception();
            }
        },
        [this, l] {
            if (loading == l)
                finishload(l);
            else
                discard(std::move(l->result)); // cancelled: its text is never shown
        });
    l->starting = false;
    if (l->ended) {
        if (l->thrown)
            std::rethrow_exception(l->thrown);
        return;
    }
    if (loading != l)
        return;
    // The load goes on while the window paints and answers: Escape ends it, its progress
    // shows once it takes long.
    if (!escapefilter)
        escapefilter = std::make_unique<EscapeFilter>(this);
    qApp->installEventFilter(escapefilter.get());
    if (env.timers)
        progresstimer = env.timers->start(kProgressPeriodMs, 10, [this] {
            if (QThread::currentThread() == thread()) {
                loadprogress();
                return;
            }
            const std::lock_guard posting(postlock);
            QMetaObject::invokeMethod(
                this, [this] { loadprogress(); }, Qt::QueuedConnection);
        });
}

void TVELMORA1::finishload(const std::shared_ptr<Load> &l)
{
    loading.reset();
    endloading(*l);
    const auto body = [&] {
        if (l->error)
            std::rethrow_exception(l->error);
        l->then(l->result);
    };
    if (l->starting) {
        l->ended = true;
        try {
            body();
        } catch (...) {
            l->thrown = std::current_exception();
        }
    } else if (l->guardedreport) {
        guarded(env.showmessage, body);
    } else {
        entry(env.showmessage, body);
    }
    // After the exchange the result holds the old text.
    discard(std::move(l->result));
}

void TVELMORA1::discard(std::optional<Broken> old)
{
    // Freeing a text of a gigabyte takes about 0.1 s: a thread of the loads frees it, its
    // pages given back in steps so that the GUI thread never waits for the memory map. A
    // runner of the caller's own (tests) frees it here.
    if (!old || !loadthreads)
        return;
    auto held = std::make_shared<std::optional<Broken>>(std::move(old));
    loadthreads->run(
        [held] {
            const TextList &list = (*held)->list;
            releasepages(list.bytes().data(), list.bytes().capacity());
            releasepages(list.ends().data(), list.ends().capacity() * sizeof(std::uint64_t));
            held->reset();
        },
        nullptr);
}

bool TVELMORA1::escapeload(QObject *watched, QEvent *event)
{
    // The filter sees the events the threads post to the window before event() does: such
    // an event is looked at only once its thread has let go of postlock, as there.
    if (watched == this) {
        postlock.lock();
        postlock.unlock();
    }
    if (event->type() != QEvent::KeyPress ||
        static_cast<QKeyEvent *>(event)->key() != Qt::Key_Escape)
        return false;
    const auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget->window() != this || !loading)
        return false;
    cancelload();
    return true;
}

void TVELMORA1::cancelload()
{
    if (!loading)
        return;
    const std::shared_ptr<Load> l = std::move(loading);
    loading.reset();
    // Its reading stops at its next chunk; whatever it still gives is dropped.
    l->watch.cancelled = true;
    endloading(*l);
}

void TVELMORA1::endloading(Load &l)
{
    if (progresstimer != 0 && env.timers)
        env.timers->kill(progresstimer);
    progresstimer = 0;
    if (escapefilter)
        qApp->removeEventFilter(escapefilter.get());
    if (loadpanel)
        loadpanel->hide();
    if (l.bannershown) {
        std::lock_guard guard(textlock);
        st.lines[1].clear();
        l.bannershown = false;
    }
    showarrow();
}

void TVELMORA1::loadprogress()
{
    if (!loading || !env.timers || env.timers->nowus() - loading->startus < kProgressAfterUs)
        return;
    Load &l = *loading;
    const std::uint64_t read = l.watch.read;
    const std::uint64_t size = l.watch.size;
    const QString name = shownname(l.request.path);
    const QString amount = readamount(read, size);
    if (l.banner) {
        // At start-up the line below the banner tells how far the reading has come.
        std::lock_guard guard(textlock);
        if (st.settings.numstrings >= 1) {
            st.lines[1] = (QFile::encodeName(name) + "  " + amount.toLatin1()).toStdString();
            l.bannershown = true;
        }
        return;
    }
    if (!loadpanel) {
        auto *panel = new QFrame(this);
        panel->setObjectName(QStringLiteral("loadpanel"));
        panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
        panel->setAutoFillBackground(true);
        panel->setCursor(Qt::ArrowCursor);
        auto *layout = new QVBoxLayout(panel);
        auto *label = new QLabel(panel);
        label->setObjectName(QStringLiteral("loadname"));
        auto *bar = new QProgressBar(panel);
        bar->setObjectName(QStringLiteral("loadbar"));
        bar->setTextVisible(true);
        layout->addWidget(label);
        layout->addWidget(bar);
        panel->resize(420, 72);
        // Presses on it are its own, as on every panel.
        panel->installEventFilter(this);
        loadpanel = panel;
    }
    auto *label = loadpanel->findChild<QLabel *>(QStringLiteral("loadname"));
    auto *bar = loadpanel->findChild<QProgressBar *>(QStringLiteral("loadbar"));
    label->setText(name);
    if (size > 0 && read < size) {
        bar->setRange(0, 1000);
        bar->setValue(static_cast<int>(read * 1000 / size));
    } else {
        bar->setRange(0, 0); // read: unpacked and broken now, how long that takes unknown
    }
    bar->setFormat(amount);
    loadpanel->move((width() - loadpanel->width()) / 2, (height() - loadpanel->height()) / 2);
    if (!loadpanel->isVisible()) {
        loadpanel->show();
        loadpanel->raise();
    }
}

void TVELMORA1::stoploads()
{
    if (loading)
        loading->watch.cancelled = true;
    if (loadthreads)
        loadthreads->stop();
}

} // namespace velmora
