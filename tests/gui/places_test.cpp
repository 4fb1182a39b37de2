// places_test.cpp - the place in a text across new widths and charsets, the place of every
// book across openings and starts (velmora.places), and the menu's RECENT.
#include "panelhelpers.h"

#include "breaking.h"
#include "charsets.h"
#include "keys.h"
#include "places.h"
#include "spinedit.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QStringEncoder>

#include <cstdio>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

using namespace velmora;
using namespace velmora::test;

namespace {

// Checks that the reader's place in a book survives a new line width, a renamed file and a new
// start of the viewer. The width cases break one text twice with breaktext and use holds to
// compare lines by their first byte, since line numbers change with the width. The other cases
// mostly drive a Reader by files, keys and the manual clock, then parse velmora.places to see what
// was stored. The bottom line of the window is curline, so a book at its top has curline equal to
// numstrings. A place is stored when its book is left or after a minute of scrolling, so the order
// of opening and closing matters.
const char *const kSentence = "Съешь же ещё этих мягких французских булок, да выпей чаю.";

/// n lines of the sentence, each numbered, in the given page (UTF-8 or windows-1251); short
/// lines break before the width, long ones hold eight sentences.
std::string booktext(bool utf8, bool longlines, int n)
{
    std::string text;
    for (int i = 0; i < n; ++i) {
        text += std::to_string(i) + ' ';
        for (int k = 0; k < (longlines ? 8 : 1); ++k)
            text += std::string(kSentence) + ' ';
        // Every fourth line is followed by an empty one, so the text also has lines that hold no
        // bytes and share their offset with the line after them.
        text += i % 4 == 3 ? "\r\n\r\n" : "\r\n";
    }
    if (utf8)
        return text;
    // The text is built as UTF-8 first and encoded as a whole, so both pages carry the same
    // characters and differ only in their bytes.
    QStringEncoder encoder("windows-1251");
    const QByteArray b = encoder.encode(QString::fromStdString(text));
    return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

/// The bytes before line i of a list (line ends left out).
std::uint64_t before(const TextList &list, std::int64_t i)
{
    return i == 0 ? 0 : list.ends()[static_cast<std::size_t>(i - 1)];
}

/// Whether line of to holds the first byte of line fromline of from (one text, no byte
/// order mark); at the end of the text, whether both are the last line.
bool holds(const TextList &to, std::int64_t line, const TextList &from, std::int64_t fromline)
{
    const std::uint64_t o = before(from, fromline);
    // At the very end no line holds a byte at o, so the range test below could not succeed. Any
    // line that starts at the end is accepted, because several empty last lines share that offset.
    if (o == from.ends().back())
        return line >= 0 && before(to, line) == o;
    // The upper bound is strict, so an empty line never counts as the holder: the byte belongs to
    // the next line that has bytes. The line must be a valid index of to.
    return before(to, line) <= o && o < to.ends()[static_cast<std::size_t>(line)];
}

// Returns a copy, because the Viewer and its state are gone when the function ends. The tests
// change single fields of it and write it out as a configuration file.
TSettingsBlock startsettings()
{
    Viewer v;
    v.start();
    return v.state().settings;
}

// One change of width: from is stored in the configuration read at start-up, to is set later in
// the spin edit. The widths count characters for UTF-8 and bytes otherwise.
struct WidthCase {
    const char *name;
    bool utf8;
    bool longlines;
    int from;
    int to;
};

class PlaceAcrossWidths : public ::testing::TestWithParam<WidthCase>
{
};

TEST_P(PlaceAcrossWidths, TheBottomLineAndTheBookmarksKeepTheirFirstBytes)
{
    const WidthCase &c = GetParam();
    Viewer v;
    const std::string text = booktext(c.utf8, c.longlines, 60);
    const QString book = v.writefile(QStringLiteral("book.txt"), text);
    TSettingsBlock s = startsettings();
    s.charset = c.utf8 ? kCharsetUtf8 : kCharsetRussian;
    s.maxsymbols = c.from;
    v.writerecordfile(QStringLiteral("velmora.cfg"), s);
    TVELMORA1 &w = v.start({book});
    ASSERT_TRUE(v.messages.empty()) << v.messages.front().toStdString();
    const Units units = c.utf8 ? Units::utf8 : Units::bytes;
    // The expected lines are computed apart from the viewer, with the same text, widths and units,
    // so the numbers the viewer arrives at can be checked against both lists.
    const TextList old = breaktext(std::string(text), c.from, 0, units);
    const TextList fresh = breaktext(std::string(text), c.to, 0, units);
    const auto lines = static_cast<std::int32_t>(old.count());

    // Bookmarks at a quarter, at the middle and on the text's last (empty) line; the
    // bottom line at two thirds.
    const std::int32_t marks[] = {lines / 4, lines / 2, lines - 1};
    // A bookmark takes the line that is current when it is toggled, so curline is moved to each
    // mark first and to the real reading line only afterwards.
    for (int n = 1; n <= 3; ++n) {
        w.state().curline = marks[n - 1];
        w.togglebookmark(n);
    }
    const std::int32_t line = lines * 2 / 3;
    w.state().curline = line;
    w.loadstrings();

    // Setting the value breaks the text anew at the width to, and the bottom line and all three
    // bookmarks have to be carried over to the new line numbers.
    control<SpinEdit>(w, "Spin5")->setValue(c.to);
    ASSERT_TRUE(v.messages.empty()) << v.messages.front().toStdString();
    // This refers to the live state, so the checks after the second configuration is loaded read
    // the new values through the same name.
    const ViewerState &st = w.state();
    EXPECT_TRUE(holds(fresh, st.curline, old, line)) << st.curline;
    // The last visible row must show the text of curline, which proves that the window was
    // refilled and not only the number changed.
    EXPECT_EQ(st.lines[static_cast<std::size_t>(st.settings.numstrings)],
              st.textlist.at(st.curline));
    const std::int32_t values[] = {st.settings.bookmark1, st.settings.bookmark2,
                                   st.settings.bookmark3};
    for (int n = 1; n <= 3; ++n) {
        EXPECT_TRUE(holds(fresh, values[n - 1], old, marks[n - 1])) << n << " " << values[n - 1];
        const QString name = QStringLiteral("Bookmark%1").arg(n);
        // Each bookmark has two menu items, whose names end in 1 and 2, and both must still be
        // checked after the change.
        EXPECT_TRUE(w.item(name + QLatin1Char('1'))->isChecked()) << n;
        EXPECT_TRUE(w.item(name + QLatin1Char('2'))->isChecked()) << n;
    }

    // Back by "LOAD CONFIG." of a file with the first width: the bottom line keeps its
    // place again, the bookmarks are the file's own, right for the width stored with them.
    s.bookmark1 = 5;
    // s still has the width from, so these numbers count lines of the old breaking. They must come
    // back exactly as written: moving them as if they belonged to the width to would change the 5.
    s.bookmark2 = 0;
    s.bookmark3 = marks[2];
    v.writerecordfile(QStringLiteral("back.cfg"), s);
    // Copied before the load, because st follows the state and would already give the new line
    // afterwards.
    const std::int32_t shown = st.curline;
    choosefile(w, "LOADCONFIGURATION1", QStringLiteral("back.cfg"));
    ASSERT_TRUE(v.messages.empty()) << v.messages.front().toStdString();
    EXPECT_EQ(st.settings.maxsymbols, c.from);
    EXPECT_TRUE(holds(old, st.curline, fresh, shown)) << st.curline;
    EXPECT_EQ(st.settings.bookmark1, 5);
    EXPECT_EQ(st.settings.bookmark2, 0);
    EXPECT_EQ(st.settings.bookmark3, marks[2]);
}

// The widths run from 1 to 200 and go both ways, so one line is split into many and many are
// joined into one. The names become part of the test names and may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Table, PlaceAcrossWidths,
                         ::testing::Values(WidthCase{"cp1251_short_60_to_30", false, false, 60, 30},
                                           WidthCase{"cp1251_short_30_to_90", false, false, 30, 90},
                                           WidthCase{"cp1251_long_60_to_17", false, true, 60, 17},
                                           WidthCase{"cp1251_long_200_to_1", false, true, 200, 1},
                                           WidthCase{"utf8_short_60_to_25", true, false, 60, 25},
                                           WidthCase{"utf8_long_40_to_120", true, true, 40, 120},
                                           WidthCase{"utf8_long_1_to_200", true, true, 1, 200}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- velmora.places ----

/// A started viewer that opens texts through "OPEN" and moves by keys.
struct Reader {
    // v must stay declared before w: members are initialised in this order, and w is bound to the
    // window that v.start() returns.
    Viewer v;
    TVELMORA1 &w;
    Reader() : w(v.start()) {}
    // The comma operator sets the folder before the start. Readers given the same folder share its
    // velmora.places, which is how a later start finds what an earlier one stored.
    explicit Reader(const std::string &folder, const QStringList &args = {})
        : w((v.setexefolder(folder), v.start(args)))
    {
    }
    void open(const QString &path)
    {
        // A failed ASSERT leaves only open(), not the test that called it, so the test runs on and
        // may report further failures.
        choosefile(w, "open2", path);
        ASSERT_TRUE(v.messages.empty()) << v.messages.front().toStdString();
    }
    /// Moves the window down by n pages.
    void pagedown(int n)
    {
        for (int i = 0; i < n; ++i)
            v.key(vk::Next);
    }
    ViewerState &st() { return v.state(); }
    // Row numstrings is the last visible one, as rows count from 0.
    std::string bottom() { return st().lines[static_cast<std::size_t>(st().settings.numstrings)]; }
    /// The books velmora.places holds, latest first; lines that cannot be read fail.
    std::vector<BookPlace> stored()
    {
        std::vector<BookPlace> out;
        std::istringstream in(v.readfile(QStringLiteral("velmora.places")));
        for (std::string line; std::getline(in, line);) {
            // A line that cannot be parsed is reported and skipped, so the caller still gets the
            // readable ones and can compare their number.
            const std::optional<BookPlace> b = Places::parseline(line);
            EXPECT_TRUE(b) << line;
            if (b)
                out.push_back(*b);
        }
        return out;
    }
};

std::string bytesof(const QString &path)
{
    // Gives the path in the bytes the file system uses, the form in which the viewer keeps it in
    // textname and in velmora.places.
    return QFile::encodeName(path).toStdString();
}

TEST(Places, ABookOpenedAgainThroughOpenResumesItsLine)
{
    Reader r;
    const QString a = r.v.writetext(QStringLiteral("a.txt"), 400);
    const QString b = r.v.writetext(QStringLiteral("b.txt"), 300);
    r.open(a);
    r.pagedown(3);
    const std::int32_t line = r.st().curline;
    const std::string shown = r.bottom();
    // Makes sure that the paging left the top; otherwise a book that merely started anew would
    // pass the check for resuming.
    ASSERT_GT(line, r.st().settings.numstrings);

    r.open(b);
    EXPECT_EQ(r.st().curline, r.st().settings.numstrings) << "a new book starts at its top";
    const std::vector<BookPlace> stored = r.stored();
    // Only A is stored, because B is still open and has not been left yet.
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].path, bytesof(a));
    EXPECT_EQ(stored[0].identity, identifybook(bytesof(a)));
    r.pagedown(1);

    r.open(a);
    EXPECT_EQ(r.st().curline, line);
    EXPECT_EQ(r.bottom(), shown);
    // The top row must fit too: with curline at the bottom, row 0 shows the line numstrings above
    // it.
    EXPECT_EQ(r.st().lines[0], r.st().textlist.at(line - r.st().settings.numstrings));
    ASSERT_EQ(r.stored().size(), 2u);
    EXPECT_EQ(r.stored()[0].path, bytesof(b)) << "B, left last, comes first";
}

TEST(Places, ARenamedBookKeepsItsPlaceAndAnEditedOneStartsAtTheTop)
{
    Reader r;
    const QString a = r.v.writetext(QStringLiteral("a.txt"), 400);
    const QString b = r.v.writetext(QStringLiteral("b.txt"), 10);
    r.open(a);
    r.pagedown(4);
    const std::int32_t line = r.st().curline;
    r.open(b);

    // B is open at this moment, so the place of A is already stored under its old name. Only the
    // identity taken from the contents can lead from the new name back to it.
    ASSERT_EQ(std::rename(bytesof(a).c_str(), bytesof(r.v.path("renamed.txt")).c_str()), 0);
    r.open(r.v.path(QStringLiteral("renamed.txt")));
    EXPECT_EQ(r.st().curline, line);
    // Leaves the renamed book before its file is changed, so its place is stored with the identity
    // of the unedited contents.
    r.open(b);

    // One byte changed at the end: another book.
    std::string edited = r.v.readfile(QStringLiteral("renamed.txt"));
    // Replaces the last byte and keeps the length, so the size alone cannot tell the two books
    // apart.
    edited.back() = '!';
    r.v.writefile(QStringLiteral("renamed.txt"), edited);
    r.open(r.v.path(QStringLiteral("renamed.txt")));
    EXPECT_EQ(r.st().curline, r.st().settings.numstrings);
}

TEST(Places, BooksOfOneNameInTwoFoldersKeepTwoPlacesUnderTheirWholePaths)
{
    // Two books named book.txt, each opened by its bare name on the command line from its
    // own folder, by viewers of one folder one after another.
    Viewer home;
    // The current folder belongs to the whole process, so it is remembered here and put back once
    // the last reader is done.
    const QString was = QDir::currentPath();
    ASSERT_TRUE(QDir(home.path(QString())).mkpath(QStringLiteral("one")));
    ASSERT_TRUE(QDir(home.path(QString())).mkpath(QStringLiteral("two")));
    const QString one = home.writetext(QStringLiteral("one/book.txt"), 400);
    const QString two = home.writetext(QStringLiteral("two/book.txt"), 300);
    const std::string folder = bytesof(home.exepath());
    const auto readin = [&](const QString &name, int pages) {
        // EXPECT is used because ASSERT returns without a value, which does not compile in a
        // lambda that returns a line number.
        EXPECT_TRUE(QDir::setCurrent(home.path(name)));
        Reader r(folder, {QStringLiteral("book.txt")});
        // Taken before any paging, so the result is the line at which the viewer opened the book.
        const std::int32_t resumed = r.st().curline;
        r.pagedown(pages);
        r.w.close();
        return resumed;
    };
    // The first visit finds nothing stored and gives the top line, the measure for the later
    // visits.
    const std::int32_t top = readin(QStringLiteral("one"), 3);
    readin(QStringLiteral("two"), 1);
    const std::int32_t first = readin(QStringLiteral("one"), 0);
    const std::int32_t second = readin(QStringLiteral("two"), 0);
    QDir::setCurrent(was);
    EXPECT_GT(first, top);
    EXPECT_GT(second, top);
    // The books were left three pages and one page down, so equal lines would mean that they share
    // one place.
    EXPECT_NE(first, second);

    std::vector<BookPlace> stored;
    std::istringstream in(home.readfile(QStringLiteral("velmora.places")));
    for (std::string line; std::getline(in, line);)
        if (const std::optional<BookPlace> b = Places::parseline(line))
            stored.push_back(*b);
    ASSERT_EQ(stored.size(), 2u);
    // The folder named two was read last and comes first. Both paths are whole ones, though the
    // books were opened by the bare name book.txt.
    EXPECT_EQ(stored[0].path, bytesof(QFileInfo(two).canonicalFilePath()));
    EXPECT_EQ(stored[1].path, bytesof(QFileInfo(one).canonicalFilePath()));
}

TEST(Places, TheCommandLineResumesAndAPositionFileKeepsItsLine)
{
    Viewer first;
    const QString a = first.writetext(QStringLiteral("a.txt"), 400);
    const std::string folder = bytesof(first.exepath());
    std::int32_t line = 0;
    {
        Reader r(folder, {a});
        EXPECT_EQ(r.st().curline, r.st().settings.numstrings);
        r.pagedown(5);
        line = r.st().curline;
        // Shown first, so that the window being invisible after F8 really means that it was
        // closed.
        r.w.show();
        r.v.key(vk::F8); // F8 closes: the place is stored, no position file is written
        EXPECT_FALSE(r.w.isVisible());
    }
    EXPECT_FALSE(QFile::exists(first.path(QStringLiteral("velmora.sav"))));
    // Kept as the file's whole path, without the blank that ends the joined arguments.
    const std::string placesline = first.readfile(QStringLiteral("velmora.places"));
    // Only the first line is parsed. Should there be no line end, find gives npos and substr takes
    // the whole text.
    const std::optional<BookPlace> kept =
        Places::parseline(placesline.substr(0, placesline.find('\n')));
    ASSERT_TRUE(kept) << placesline;
    EXPECT_EQ(kept->path, bytesof(QFileInfo(a).canonicalFilePath()));
    {
        Reader r(folder, {a});
        EXPECT_EQ(r.st().curline, line);
        EXPECT_EQ(r.st().lines[0], r.st().textlist.at(line - r.st().settings.numstrings));

        // LOAD POSITION keeps the line it names.
        TPositionRecord pos{};
        // A line named by a position file goes before the place kept in velmora.places, which
        // would otherwise bring back the line reached by five pages.
        pos.line = 77;
        pos.textname.assign(bytesof(a));
        first.writerecordfile(QStringLiteral("p.sav"), pos);
        choosefile(r.w, "loadpos", QStringLiteral("p.sav"));
        ASSERT_TRUE(r.v.messages.empty()) << r.v.messages.front().toStdString();
        EXPECT_EQ(r.st().curline, 77);
        r.w.close();
    }
    {
        // velmora.sav at start-up keeps its line too.
        TPositionRecord pos{};
        pos.line = 33;
        pos.textname.assign(bytesof(a));
        first.writerecordfile(QStringLiteral("velmora.sav"), pos);
        Reader r(folder);
        EXPECT_EQ(r.st().curline, 33);
    }
}

TEST(Places, StoredEveryMinuteOfScrollingAndADamagedFileIsRewritten)
{
    Reader r;
    // The length is given because the bytes are no plain text: the literal has 20 bytes, and the
    // 21st is its closing zero byte, which goes into the file as well.
    r.v.writefile(QStringLiteral("velmora.places"),
                  std::string("\x01\x02 damaged\n12 zz\n\xFF\xFE\n", 21));
    Viewer::processevents();
    // Long enough that a minute of scrolling, some 41 lines, does not reach the end and stop.
    const QString a = r.v.writetext(QStringLiteral("a.txt"), 2000);
    r.open(a);
    EXPECT_EQ(r.st().curline, r.st().settings.numstrings);
    r.v.key(vk::Space);
    // speed 145: a pixel every 60 ms, a line every 24 pixels.
    r.v.clock.advance(59'000);
    Viewer::processevents();
    // After 59 seconds the damaged bytes must still be there, so neither opening the book nor
    // scrolling this long has written the file.
    EXPECT_EQ(r.v.readfile(QStringLiteral("velmora.places")).substr(0, 4), "\x01\x02 d")
        << "nothing stored before a minute of scrolling";
    r.v.clock.advance(1'000);
    Viewer::processevents();
    // Without this wait the file could be read before the other thread has written it.
    r.w.waitplaces(); // written on a thread of its own
    std::vector<BookPlace> stored = r.stored();
    // stored() fails on unreadable lines, so together with the count of one this shows that the
    // damaged lines are gone.
    ASSERT_EQ(stored.size(), 1u);
    TextList lines;
    breaktext(r.v.readfile(QStringLiteral("a.txt")), 60, lines);
    // The file keeps a byte offset, not a line number, so the text is broken here again to find
    // the line that holds it.
    const std::int64_t at = lineofplace(lines, {stored[0].offset, 0});
    // The stored line may be one behind the line shown now, but not ahead of it.
    EXPECT_GE(at, r.st().curline - 1);
    EXPECT_LE(at, r.st().curline);
    // 60,000 ms at 60 ms a pixel are 1,000 pixels, and at 24 pixels a line that is 41 whole lines,
    // well over the 30 asked for.
    EXPECT_GT(at, r.st().settings.numstrings + 30);

    // Paused, the place is not stored again.
    r.v.key(vk::Space);
    // Read after the pause, so only a write during the two paused minutes could make a difference.
    const std::string now = r.v.readfile(QStringLiteral("velmora.places"));
    r.v.clock.advance(120'000);
    Viewer::processevents();
    r.w.waitplaces();
    EXPECT_EQ(r.v.readfile(QStringLiteral("velmora.places")), now);
}

// ---- RECENT ----

QMenu *recentmenu(TVELMORA1 &w)
{
    return w.item(QStringLiteral("RECENT1"))->menu();
}

std::vector<std::string> recentlabels(TVELMORA1 &w)
{
    // The menu is not popped up here, so it has to be filled by hand before its actions are read.
    w.fillrecent();
    std::vector<std::string> out;
    for (const QAction *a : recentmenu(w)->actions())
        out.push_back(a->text().toStdString());
    return out;
}

TEST(Recent, LatestFirstWithTheirPercentsMissingOnesLeftOutChoosingOneResumesIt)
{
    Reader r;
    EXPECT_TRUE(recentlabels(r.w).empty());
    EXPECT_FALSE(r.w.item(QStringLiteral("RECENT1"))->isEnabled()) << "disabled when empty";

    std::vector<QString> books;
    std::vector<std::string> percents;
    // The texts have 100, 107 and so on up to 170 lines, so the same first page is a different
    // share of each book.
    for (int i = 0; i < 11; ++i)
        books.push_back(r.v.writetext(QStringLiteral("book%1.txt").arg(i), 100 + i * 7));
    for (const QString &b : books) {
        r.open(b);
        // Noted while the book is open, since the menu must later show the percent at which it was
        // left.
        percents.push_back(r.st().percenttext); // the top of each book
    }
    r.open(books[3]);
    r.pagedown(2);
    const std::int32_t line = r.st().curline;
    const std::string percent = r.st().percenttext;
    r.open(books[1]);
    // Removed after its place was stored, so its entry is still in velmora.places while the file
    // is gone.
    std::remove(bytesof(books[10]).c_str());

    const std::vector<std::string> labels = recentlabels(r.w);
    EXPECT_TRUE(r.w.item(QStringLiteral("RECENT1"))->isEnabled());
    // The order follows the last time each book was open: book1 is open now, book3 was open before
    // it, then come the others from the latest back. A book opened twice is listed once, at its
    // later turn.
    std::vector<std::string> want = {"book1.txt  " + percents[1], "book3.txt  " + percent};
    for (const int i : {9, 8, 7, 6, 5, 4, 2}) // 10 is gone, 0 the tenth
        want.push_back("book" + std::to_string(i) + ".txt  " +
                       percents[static_cast<std::size_t>(i)]);
    EXPECT_EQ(labels, want);

    // Entry 1 is book3, the second label, which was left two pages down.
    recentmenu(r.w)->actions().at(1)->trigger();
    EXPECT_TRUE(r.v.messages.empty());
    EXPECT_EQ(r.st().textname.str(), bytesof(books[3]));
    EXPECT_EQ(r.st().curline, line);
}

TEST(Places, ABookStoredWhileItsBlocksRanTogetherResumesAtTheSameByte)
{
    // The place is a byte of the book's text (line ends left out), whatever lines it was
    // broken into when it was stored: the line that now holds it comes back at the bottom.
    std::string body, text;
    for (int p = 0; p < 80; ++p) {
        // Each paragraph goes into the markup and, bare, into text, so a position in text equals
        // the byte offset in the book without line ends.
        const std::string para = "Paragraph " + std::to_string(p) + " of the book.";
        body += "<p>" + para + "</p>";
        text += para;
    }
    Viewer v;
    const QString path = v.writefile(QStringLiteral("b.fb2"),
                                     "<FictionBook><body>" + body + "</body></FictionBook>");
    BookPlace place;
    place.identity = identifybook(bytesof(path)).value();
    // Ten paragraphs of 24 bytes and forty of 25 come before paragraph 50, so it starts at 1240
    // and the place is 1243. Being inside the line, it is found only by looking for the line that
    // holds the byte.
    place.offset = text.find("Paragraph 50 ") + 3;
    place.time = 1;
    place.percent = 60;
    place.path = bytesof(path);
    // Written before the viewer starts, so the place looks like one left by an earlier run.
    v.writefile(QStringLiteral("velmora.places"), Places::lineof(place) + "\n");
    TVELMORA1 &w = v.start();
    choosefile(w, "open2", path);
    ASSERT_TRUE(v.messages.empty()) << v.messages.front().toStdString();
    EXPECT_EQ(v.state().lines[static_cast<std::size_t>(v.state().settings.numstrings)],
              "Paragraph 50 of the book.");
}

TEST(Recent, ABookIsShownByItsTitleWhichVelmoraPlacesKeeps)
{
    std::string body;
    for (int p = 0; p < 80; ++p)
        body += "<p>Paragraph " + std::to_string(p) + " of the book.</p>";
    // The title holds an escaped ampersand, which takes three forms: &amp; in the book, a single &
    // in velmora.places and && in the menu, where Qt would take a single one as the mark of a
    // shortcut letter.
    const std::string fb2 = "<FictionBook><description><title-info><book-title>The &amp; Book"
                            "</book-title></title-info></description><body>" +
                            body + "</body></FictionBook>";
    Reader r;
    r.open(r.v.writefile(QStringLiteral("b.fb2"), fb2));
    r.open(r.v.writetext(QStringLiteral("plain.txt"), 50));
    const std::vector<std::string> labels = recentlabels(r.w);
    // The plain text is still open and not yet in velmora.places, but the menu lists it first all
    // the same.
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[0].substr(0, 11), "plain.txt  ");
    EXPECT_EQ(labels[1].substr(0, 13), "The && Book  ") << "a book by its title";
    const std::vector<BookPlace> stored = r.stored();
    ASSERT_EQ(stored.size(), 1u) << "the book left was stored when the plain text was opened";
    EXPECT_EQ(stored[0].title, "The & Book");
}

} // namespace

// ---- the screen kept awake ----

TEST(Awake, HeldWhileScrollingAndShownReleasedWhenPausedHiddenOrClosed)
{
    Reader r;
    r.open(r.v.writetext(QStringLiteral("a.txt"), 300));
    // Starts the scrolling while the window is still hidden, to show that scrolling alone is not
    // enough.
    r.v.key(vk::Space);
    EXPECT_FALSE(r.w.keepingawake()) << "a window not shown keeps nothing awake";
    r.w.show();
    EXPECT_TRUE(r.w.keepingawake());
    r.v.key(vk::Space);
    EXPECT_FALSE(r.w.keepingawake()) << "paused";
    // The scrolling stays on from here to the end, so every later change comes from the window
    // being hidden, minimized, shown or closed.
    r.v.key(vk::Space);
    EXPECT_TRUE(r.w.keepingawake());
    // The menu holds the text still with scrolling 1: the reader is still there.
    r.w.mymenuPopup();
    EXPECT_TRUE(r.w.keepingawake());
    r.w.hide();
    EXPECT_FALSE(r.w.keepingawake()) << "hidden";
    r.w.show();
    EXPECT_TRUE(r.w.keepingawake());
    r.w.showMinimized();
    EXPECT_FALSE(r.w.keepingawake()) << "minimized";
    r.w.showNormal();
    EXPECT_TRUE(r.w.keepingawake());
    r.w.close();
    EXPECT_FALSE(r.w.keepingawake()) << "closed";
}
