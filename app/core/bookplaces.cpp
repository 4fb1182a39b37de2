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
#include <ctime>
#include <mutex>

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

void TVELMORA1::writeplaces()
{
    try {
        places.write(placespath());
    } catch (const std::exception &) {
        // The places are a help, never a reason to stop: a file that cannot be written
        // (a full disk) keeps the one written before, and the next store tries again.
    }
}

void TVELMORA1::storeplace()
{
    if (std::optional<BookPlace> now = placenow()) {
        places.remember(std::move(*now));
        writeplaces();
    }
}

void TVELMORA1::bookopened()
{
    std::lock_guard guard(textlock);
    openbook = identifybook(st.textname.str());
    openpath = st.textname.str();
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
    // The file is written on the GUI thread, never on the thread that scrolls the text.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (closed)
                return;
            const std::optional<BookPlace> now = placenow();
            const BookPlace *stored = now ? places.find(now->identity) : nullptr;
            if (now && (!stored || stored->offset != now->offset || stored->path != now->path))
                run([this] { storeplace(); });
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
