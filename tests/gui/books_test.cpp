// books_test.cpp - books in the window: every load path reads them as their UTF-8 text
// under charset 253, a width or charset change reads them again, a book that cannot be
// read leaves the old text with one message that names it.
#include "panelhelpers.h"

#include "book.h"
#include "breaking.h"
#include "charsets.h"

#include <QFile>

using namespace velmora;
using namespace velmora::test;

namespace {

/// An FB2 in Windows-1251 whose paragraphs are Cyrillic.
std::string fb2in1251(const std::string &word)
{
    // Each paragraph is one long line. With "мир" as the word, "Слово0 мир " takes 11 characters
    // and 30 of them make 330, well over the widths 40 and 50 set below, so the text has to be
    // broken.
    std::string body;
    for (int p = 0; p < 6; ++p) {
        body += "<p>";
        for (int i = 0; i < 30; ++i)
            body += "Слово" + std::to_string(p) + " " + word + " ";
        body += "</p>";
    }
    // The literals here are UTF-8. The finished document is converted as a whole, so its bytes
    // agree with the encoding its declaration names; the word passed in must have its letters in
    // Windows-1251.
    return towindows1251(
        "<?xml version=\"1.0\" encoding=\"windows-1251\"?><FictionBook><description>"
        "<title-info><book-title>Книга</book-title></title-info></description><body>" +
        body + "</body></FictionBook>");
}

/// The lines the window should hold for a file's bytes: its book text broken by character,
/// every line end kept.
std::vector<std::string> bookbroken(const std::string &filebytes, int width, int numstrings)
{
    // The expected lines come from the same readbook and breaktext, so a comparison with them
    // checks which bytes and which width the window used, not where a line ought to end. The
    // window has slots 0 to numstrings, which makes numstrings + 1 of them.
    return linesof(breaktext(books::readbook(filebytes).text, width,
                             static_cast<std::size_t>(numstrings) + 1, Units::utf8,
                             LineEnds::kept));
}

} // namespace

// Each block starts a viewer of its own with RUSSIAN in its settings file, so UTF-8 afterwards is
// the work of loading the book and not the value the viewer started with.
TEST(Books, EveryLoadPathReadsABookUnderUtf8)
{
    const std::string book = fb2in1251("мир");
    {
        SCOPED_TRACE("command line, settings RUSSIAN");
        Viewer v;
        v.writerecordfile("velmora.cfg", settingswith(kCharsetRussian));
        const QString path = v.writefile("book.fb2", book);
        TVELMORA1 &w = v.start({path});
        // The streamed text is evaluated only when the assertion fails, that is, when messages has
        // a front element.
        ASSERT_TRUE(v.messages.empty()) << v.messages.front().toStdString();
        EXPECT_EQ(w.state().settings.charset, kCharsetUtf8);
        EXPECT_EQ(w.font().charset, kCharsetUtf8);
        EXPECT_EQ(checkeditem(w), "UTF81");
        EXPECT_EQ(linesof(w.state().textlist),
                  bookbroken(book, w.state().settings.maxsymbols, w.state().settings.numstrings));
    }
    {
        SCOPED_TRACE("velmora.sav at start-up");
        Viewer v;
        v.writerecordfile("velmora.cfg", settingswith(kCharsetRussian));
        const QString path = v.writefile("book.fb2", book);
        writeposition(v, "velmora.sav", path, 12);
        TVELMORA1 &w = v.start();
        EXPECT_EQ(w.state().settings.charset, kCharsetUtf8);
        EXPECT_EQ(checkeditem(w), "UTF81");
        EXPECT_EQ(w.state().curline, 12);
    }
    {
        SCOPED_TRACE("OPEN and LOAD POSITION");
        Viewer v;
        v.writerecordfile("velmora.cfg", settingswith(kCharsetRussian));
        TVELMORA1 &w = v.start();
        const QString path = v.writefile("book.fb2", book);
        choosefile(w, "open2", path);
        EXPECT_TRUE(v.messages.empty());
        EXPECT_EQ(w.state().settings.charset, kCharsetUtf8);
        EXPECT_EQ(checkeditem(w), "UTF81");
        EXPECT_EQ(linesof(w.state().textlist),
                  bookbroken(book, w.state().settings.maxsymbols, w.state().settings.numstrings));

        w.item("RUSSIAN1")->trigger(); // a book stays under UTF-8
        EXPECT_EQ(w.state().settings.charset, kCharsetUtf8);
        EXPECT_EQ(checkeditem(w), "UTF81");

        // The book named here is already open under UTF-8, so it is the line, 15, that shows that
        // the position was taken.
        writeposition(v, "pos.sav", path, 15);
        choosefile(w, "loadpos", QStringLiteral("pos.sav"));
        EXPECT_TRUE(v.messages.empty());
        EXPECT_EQ(w.state().settings.charset, kCharsetUtf8);
        EXPECT_EQ(w.state().curline, 15);
    }
}

TEST(Books, AWidthChangeReadsTheBookAgainAsItIsNow)
{
    Viewer v;
    const std::string first = fb2in1251("один");
    const QString path = v.writefile("book.fb2", first);
    TVELMORA1 &w = v.start({path});
    auto *spin = control<SpinEdit>(w, "Spin5");
    spin->setValue(40);
    EXPECT_EQ(linesof(w.state().textlist), bookbroken(first, 40, w.state().settings.numstrings));
    // The same path with other content (another size): the kept text is not used.
    const std::string second = fb2in1251("второй-и-длиннее");
    // The new word has 16 letters and hyphens against 4 in the old one. Over 6 x 30 = 180 words
    // the file grows by 2160 bytes.
    v.writefile("book.fb2", second);
    spin->setValue(50);
    EXPECT_TRUE(v.messages.empty());
    EXPECT_EQ(linesof(w.state().textlist), bookbroken(second, 50, w.state().settings.numstrings));
}

TEST(Books, ABookThatCannotBeReadLeavesTheOldTextWithOneMessage)
{
    Viewer v;
    const QString text = v.writefile("plain.txt", Viewer::textbytes(200));
    TVELMORA1 &w = v.start({text});
    ASSERT_TRUE(v.messages.empty());
    const auto &st = w.state();
    // st refers to the live state, while lines, window, name and charset are copies taken before
    // the first bad book. Each comparison in the loop is thus with the text as first opened, and
    // damage from an earlier case would show in the later ones too.
    const std::vector<std::string> lines = linesof(st.textlist);
    const auto window = st.lines;
    const std::string name = st.textname.str();
    const std::int32_t charset = st.settings.charset;

    struct Bad {
        const char *file;
        std::string bytes;
        const char *reason;
    };
    const Bad bad[] = {
        {"truncated.gz", std::string("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x03\x4B\x4C", 12),
         "the archive is damaged"},
        {"empty.fb2", "<FictionBook><body></body></FictionBook>", "there is no text in it"},
        {"strange.fb2",
         "<?xml version=\"1.0\" "
         "encoding=\"x-none\"?><FictionBook><body><p>a</p></body></FictionBook>",
         "its encoding \"x-none\" is unknown"},
    };
    for (const Bad &b : bad) {
        SCOPED_TRACE(b.file);
        // Messages pile up in the viewer, so they are cleared to let the size below count this
        // case alone.
        v.messages.clear();
        const QString path = v.writefile(QString::fromLatin1(b.file), b.bytes);
        choosefile(w, "open2", path);
        ASSERT_EQ(v.messages.size(), 1u);
        // The message is the full path in the file system's bytes between fixed words. For the
        // last case it ends in: its encoding "x-none" is unknown.
        EXPECT_EQ(v.messages[0].toStdString(), "Cannot read the book " +
                                                   QFile::encodeName(path).toStdString() + ": " +
                                                   b.reason + ".");
        EXPECT_EQ(st.textname.str(), name);
        EXPECT_EQ(linesof(st.textlist), lines);
        EXPECT_EQ(st.lines, window);
        EXPECT_EQ(st.settings.charset, charset);
    }
}
