// bookplaces.cpp - the place of every book: kept in velmora.places, resumed on opening,
// offered again by the menu's RECENT.
#include "velmora1.h"

#include "linewindow.h"
#include "places.h"
#include "records.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QMetaObject>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <future>
#include <mutex>
#include <system_error>
#include <thread>

namespace velmora {

namespace {

/// The most books RECENT offers.
constexpr int kRecentBooks = 9;

/// Whether path names a regular file that can be opened now.
bool readable(const std::string &path)
{
    const int fd = openexisting(path, O_RDONLY);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace

QString booktitle(const BookPlace &book)
{
    if (!book.title.empty())
        return QString::fromUtf8(book.title.data(), static_cast<qsizetype>(book.title.size()));
    const std::string &path = book.path;
    const std::size_t slash = path.rfind('/');
    const std::string name =
        withouttrailingblanks(slash == std::string::npos ? path : path.substr(slash + 1));
    return QFile::decodeName(QByteArray::fromStdString(name));
}

QString recentlabel(const BookPlace &book)
{
    QString title = booktitle(book);
    // An ampersand in a name is shown, not taken as the item's shortcut.
    title.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return title + QStringLiteral("  ") + QString::number(book.percent) + QLatin1Char('%');
}

std::string TVELMORA1::placespath() const
{
    return st.exepath + "velmora.places";
}

void TVELMORA1::readplaces()
{
    places.read(placespath());
}

std::optional<BookPlace> TVELMORA1::placenow()
{
    std::lock_guard guard(textlock);
    if (!openbook || st.textlist.empty())
        return std::nullopt;
    const std::optional<TextPlace> place = placeofline(st.textlist, st.curline, st.textskip);
    if (!place)
        return std::nullopt;
    const auto count = static_cast<std::int64_t>(st.textlist.count());
    const int percent =
        st.curline >= count - 1
            ? 100
            : static_cast<int>(std::min(100LL, percentvalue(st.curline, st.textlist.count())));
    return BookPlace{*openbook, place->offset, static_cast<std::int64_t>(std::time(nullptr)),
                     percent,   openpath,      opentitle};
}

void TVELMORA1::writeplaces(std::chrono::steady_clock::time_point deadline)
{
    try {
        // A lock another viewer holds past the deadline skips this store; the next one
        // writes what it would have.
        (void)storeplaces(placespath(), places, deadline);
    } catch (const std::exception &) {
        // The places are a help, never a reason to stop: a file that cannot be written
        // (a full disk, a link to another user's file) keeps the one written before, and
        // the next store tries again.
    }
}

void TVELMORA1::takeplaces(std::chrono::steady_clock::time_point deadline)
{
    if (!placeswriter.valid() || placeswriter.wait_until(deadline) != std::future_status::ready)
        return;
    places.merge(placeswriter.get());
}

void TVELMORA1::waitplaces()
{
    takeplaces(std::chrono::steady_clock::time_point::max());
}

void TVELMORA1::storeplacesaside()
{
    if (placeswriter.valid() &&
        placeswriter.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return; // the next period stores what this one would have
    takeplaces(std::chrono::steady_clock::now());
    const auto store = [path = placespath(), books = places]() mutable {
        try {
            (void)storeplaces(path, books, std::chrono::steady_clock::now() + kPlacesLockWait);
        } catch (const std::exception &) {
            // As writeplaces: the next store tries again.
        }
        return books;
    };
    try {
        placeswriter = std::async(std::launch::async, store);
    } catch (const std::system_error &) {
        // No thread to be had now: the next period tries again, with no message.
    }
}

void TVELMORA1::storeplace()
{
    std::optional<BookPlace> now = placenow();
    if (!now)
        return;
    // The whole store, a store on its own thread still running included, waits no longer
    // than for one lock.
    const auto deadline = std::chrono::steady_clock::now() + kPlacesLockWait;
    takeplaces(deadline);
    places.remember(std::move(*now));
    writeplaces(deadline);
}

void TVELMORA1::displaylost()
{
    if (closed)
        return;
    // Any thread of Qt's platform may be the one that finds the connection broken, while
    // the GUI thread still works with places: only the open book is stored, merged into the
    // file under its lock as every store.
    const auto deadline = std::chrono::steady_clock::now() + kPlacesLockWait;
    // The thread that holds textlock may be the one waiting for this store to end before
    // it lets the process go: textlock is waited for only until the deadline.
    std::unique_lock text(textlock, std::defer_lock);
    while (!text.try_lock()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::optional<BookPlace> now = placenow();
    text.unlock();
    if (!now)
        return;
    Places one;
    one.remember(std::move(*now));
    try {
        (void)storeplaces(placespath(), one, deadline);
    } catch (const std::exception &) {
        // As writeplaces: nothing to report to, the process ends.
    }
}

void TVELMORA1::bookopened()
{
    std::lock_guard guard(textlock);
    openbook = identifybook(st.textname.str());
    // Kept absolute and resolved, so that books of one name in two folders stay two and
    // RECENT finds the book from any current folder.
    openpath = bookpath(st.textname.str());
}

void TVELMORA1::resumeplace()
{
    std::lock_guard guard(textlock);
    const BookPlace *book = openbook ? places.find(*openbook) : nullptr;
    if (!book || st.textlist.empty())
        return;
    st.curline = static_cast<std::int32_t>(
        lineofplace(st.textlist, TextPlace{book->offset, 0}, st.textskip));
    // Filled as after a jump; above the text's first line the window stays empty.
    for (std::string &line : st.lines)
        line.clear();
    loadstrings();
}

void TVELMORA1::placetick()
{
    // The books in memory are the GUI thread's; the file is written on a thread of its
    // own, never on the one that scrolls the text nor on the GUI thread.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (closed)
                return;
            run([this] {
                takeplaces(std::chrono::steady_clock::now());
                std::optional<BookPlace> now = placenow();
                const BookPlace *stored = now ? places.find(now->identity) : nullptr;
                if (now &&
                    (!stored || stored->offset != now->offset || stored->path != now->path)) {
                    places.remember(std::move(*now));
                    storeplacesaside();
                }
            });
        },
        Qt::AutoConnection);
}

void TVELMORA1::fillrecent()
{
    QAction *recent = item(QStringLiteral("RECENT1"));
    QMenu *menu = recent->menu();
    menu->clear();
    // The open book is the latest, at the place it has now.
    if (std::optional<BookPlace> now = placenow())
        places.remember(std::move(*now));
    int shown = 0;
    for (const BookPlace &book : places.books()) {
        if (shown == kRecentBooks)
            break;
        if (!readable(book.path))
            continue;
        QAction *a = menu->addAction(recentlabel(book));
        a->setObjectName(QStringLiteral("recentbook%1").arg(++shown));
        const std::string path = book.path;
        connect(a, &QAction::triggered, this, [this, path] { run([&] { openrecent(path); }); });
    }
    recent->setEnabled(shown > 0);
}

void TVELMORA1::openrecent(const std::string &path)
{
    guarded(env.showmessage, [&] { opentext(path, LoadEnd{[this] { resumeplace(); }, true}); });
}

} // namespace velmora
