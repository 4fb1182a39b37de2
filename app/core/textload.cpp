// textload.cpp - the reflow: the text file read and broken into textlist.
#include "velmora1.h"

#include "ui_velmora1.h"

#include "book.h"
#include "breaking.h"
#include "charsets.h"
#include "errors.h"
#include "places.h"
#include "readingtime.h"
#include "records.h"
#include "spinedit.h"
#include "utf8.h"

#include <QGuiApplication>

#include <algorithm>
#include <mutex>
#include <utility>

namespace velmora {

namespace {

/// Shows the hourglass while it lives and leaves the arrow behind on every way out,
/// whatever override cursors were set before.
class Hourglass
{
public:
    Hourglass() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~Hourglass()
    {
        while (QGuiApplication::overrideCursor() != nullptr)
            QGuiApplication::restoreOverrideCursor();
    }
    Hourglass(const Hourglass &) = delete;
    Hourglass &operator=(const Hourglass &) = delete;
};

// Every load takes the text here: a plain file's bytes as they are, a book's text (an
// EPUB, an FB2, a text packed in zip or gzip) read by the book reader.
books::Reading readtext(const std::string &path)
{
    try {
        return books::loadfile(path);
    } catch (const books::BookError &e) {
        throw UnreadableBook(path, e.what());
    }
}

} // namespace

// Every load (the width control, a charset, start-up and LOAD CONFIG., OPEN and LOAD
// POSITION) reads and breaks the new list apart from the shown text and without textlock
// (breakfile), so that an open or read error, or memory running out, leaves the old text,
// its window and maxsymbols as they were, and no tick waits for the reading. Only the
// exchange and the refill of the window run under textlock (takebroken): a tick sees
// either the old text with its window or the new one with its refilled window.
void TVELMORA1::Spin5Change()
{
    reflow(false);
}

void TVELMORA1::openreflow()
{
    reflow(true);
    // The text opened is the book whose place is kept from now on, known by its bytes.
    bookopened();
}

// The text is broken in the units of the charset it will be shown in. A text just opened
// under charset 0 that is recognisably UTF-8 is broken by character and switches the
// charset with the new list, so the marks, the font and the lines change together; a
// text that cannot be read switches nothing.
std::optional<TVELMORA1::Broken> TVELMORA1::breakfile(const std::string &path, bool recognise,
                                                      std::optional<int> charset)
{
    const Hourglass hourglass;
    if (path.empty())
        return std::nullopt;
    const int width = ui->Spin5->value();
    const std::size_t tail =
        static_cast<std::size_t>(std::clamp(st.settings.numstrings, 0, 100)) + 1;
    books::Reading reading = readtext(path);
    std::string bytes = std::move(reading.text);
    std::string title = reading.kind == books::Kind::book ? std::move(reading.title) : "";
    if (reading.kind == books::Kind::book)
        charset = kCharsetUtf8; // a book's text is UTF-8, whatever charset was set
    else if (recognise && charset.value_or(st.settings.charset) == kCharsetAnsi &&
             recogniseutf8(bytes))
        charset = kCharsetUtf8;
    const Units units = unitsof(charset.value_or(st.settings.charset));
    // A book's blocks keep their lines; a plain text's line ends are kept on request.
    const LineEnds ends =
        reading.kind == books::Kind::book || inisettings().flag("keeplines", false)
            ? LineEnds::kept
            : LineEnds::joined;
    const std::uint64_t skip = skippedbytes(bytes, units);
    Broken broken{breaktext(std::move(bytes), width, tail, units, ends), charset, width, skip,
                  std::move(title)};
    // The words are counted once, here, for the words a minute.
    broken.lines = broken.list.count() > tail ? broken.list.count() - tail : 0;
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

void TVELMORA1::reflow(bool recognise, std::optional<int> charset, bool movebookmarks)
{
    std::optional<Broken> fresh = breakfile(st.textname.str(), recognise, charset);
    if (fresh)
        takebroken(*fresh, !recognise, movebookmarks);
    // fresh now holds the old text: it is freed here, after the lock.
}

} // namespace velmora
