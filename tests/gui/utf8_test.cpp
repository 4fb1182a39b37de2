// utf8_test.cpp - the UTF-8 charset in the window: its item, the reflow when it is chosen
// or left, the recognition of UTF-8 texts when they are opened, the settings file, and
// the picture it draws.
#include "panelhelpers.h"

#include "breaking.h"
#include "charsets.h"
#include "codepage.h"
#include "utf8.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QStringEncoder>

#include <cstring>
#include <optional>

using namespace velmora;
using namespace velmora::test;
using namespace std::string_literals;

namespace {

/// A Cyrillic text in UTF-8: long paragraphs of words, so that at width 60 a line holds
/// up to 60 letters, twice what the same bytes would give.
std::string cyrillicutf8(int paragraphs = 12)
{
    // Letters outside ASCII take two bytes each in UTF-8, so byte units and character units break
    // this text at different places. Ё lies outside the run А to я in both UTF-8 and Windows-1251,
    // which makes the conversion tests meet a letter that a plain offset would miss.
    const std::string words[] = {"Каждый", "вечер",    "старый", "смотритель", "поднимался",
                                 "по",     "ступеням", "маяка,", "считая",     "их",
                                 "вслух;", "ветер",    "шумел.", "Ёлка",       "у",
                                 "дома",   "качалась"};
    std::string text;
    // The seed is fixed, so two calls with the same count return equal text, and a shorter text is
    // a prefix of a longer one. Tests may therefore generate the text anew instead of passing it
    // around.
    unsigned k = 7;
    for (int p = 0; p < paragraphs; ++p) {
        for (int i = 0; i < 40; ++i) {
            // A linear congruential step; the unsigned product wraps, which is well defined. The
            // index comes from the upper bits because the low bits of such a generator repeat
            // quickly. With 32-bit unsigned, the seed 7 becomes 3429651764, shifted by 16 that is
            // 52332, and modulo 17 it is 6: the first word is "ступеням".
            k = k * 1103515245u + 12345u;
            text += words[(k >> 16) % std::size(words)];
            text += ' ';
        }
        // Two line ends close the paragraph, so an empty line stands between it and the next one.
        text += "\r\n\r\n";
    }
    return text;
}

/// The lines the reflow makes of bytes at width 60 in the given units, with the tail.
std::vector<std::string> broken(const std::string &bytes, Units units, int numstrings)
{
    // The copy leaves the caller's bytes usable, so a test can break the same text in both units
    // and compare.
    return linesof(
        breaktext(std::string(bytes), 60, static_cast<std::size_t>(numstrings) + 1, units));
}

/// Whether line of to holds the first byte of line of from (both broken from one text
/// without a byte order mark): the bytes before them, line ends left out, say so.
bool holdsfirstbyte(const TextList &to, std::int64_t line, const TextList &from,
                    std::int64_t fromline)
{
    const auto before = [](const TextList &list, std::int64_t i) {
        return i == 0 ? std::uint64_t{0} : list.ends()[static_cast<std::size_t>(i - 1)];
    };
    const std::uint64_t o = before(from, fromline);
    return before(to, line) <= o && o < to.ends()[static_cast<std::size_t>(line)];
}

} // namespace

// ---- The item and the reflow ----

TEST(Utf8Item, ChoosingAndLeavingItBreaksTheOpenTextAgainAtTheSamePlace)
{
    // Starts under RUSSIAN, switches to UTF-8 and back, and compares the window's lines with an
    // independent break of the same bytes after each switch. The place is followed by byte offset,
    // as line numbers mean different things in the two breaks.
    Viewer v;
    const std::string text = cyrillicutf8();
    const QString book = v.writefile("book.txt", text);
    v.writerecordfile("velmora.cfg", settingswith(kCharsetRussian)); // no recognition
    TVELMORA1 &w = v.start({book});
    ASSERT_TRUE(v.messages.empty()) << v.messages.front().toStdString();
    const int n = w.state().settings.numstrings;
    ASSERT_EQ(w.state().settings.charset, kCharsetRussian);
    EXPECT_EQ(linesof(w.state().textlist), broken(text, Units::bytes, n));
    // Set directly, without scrolling. The place has to lie well inside the text, or the change of
    // line numbers checked below would not show.
    w.state().curline = n + 3;

    w.item("UTF81")->trigger();
    EXPECT_TRUE(v.messages.empty());
    EXPECT_EQ(w.state().settings.charset, kCharsetUtf8);
    EXPECT_EQ(w.font().charset, kCharsetUtf8);
    EXPECT_EQ(checkeditem(w), "UTF81");
    EXPECT_EQ(linesof(w.state().textlist), broken(text, Units::utf8, n));
    // The bottom line is the one that holds the first byte of the old bottom line.
    const TextList bytewise = breaktext(std::string(text), 60, 0, Units::bytes);
    // The same text broken by character, to translate line numbers to byte offsets.
    const TextList charwise = breaktext(std::string(text), 60, 0, Units::utf8);
    const std::int32_t place = w.state().curline;
    // A line of 60 letters holds nearly twice the bytes of a line of 60 bytes, so the same byte is
    // found at a smaller line number.
    EXPECT_LT(place, n + 3);
    EXPECT_TRUE(holdsfirstbyte(charwise, place, bytewise, n + 3)) << place;
    EXPECT_EQ(w.state().lines[static_cast<std::size_t>(n)],
              w.state().textlist.at(place)); // the window shows that line of the new list
    // The width stays 60; the switch changes what is counted, not how many.
    EXPECT_EQ(w.state().settings.maxsymbols, 60);

    // Among the single-byte sets nothing is broken again: the file changed on disk is
    // not read.
    w.item("RUSSIAN1")->trigger();
    EXPECT_EQ(linesof(w.state().textlist), broken(text, Units::bytes, n));
    const std::int32_t back = w.state().curline;
    // Compared with place and not with the starting line n + 3: the way back is anchored at the
    // first byte of the character-broken line, which can lie before the byte the test began with.
    EXPECT_TRUE(holdsfirstbyte(bytewise, back, charwise, place)) << back;
    // Overwritten on disk, so that a needless second reading would show up as different lines.
    v.writefile("book.txt", "changed");
    w.item("OEM1")->trigger();
    w.item("ANSI1")->trigger();
    EXPECT_EQ(linesof(w.state().textlist), broken(text, Units::bytes, n));
    EXPECT_EQ(checkeditem(w), "ANSI1");
    EXPECT_TRUE(v.messages.empty());
}

// Going from ANSI to UTF-8 changes the units and needs the file again. With the file gone the
// reading fails, and the charset, the font, the menu mark and the lines must all stay as they
// were.
TEST(Utf8Item, AChoiceThatCannotReadTheTextAgainChangesNothing)
{
    Viewer v;
    const QString book = v.writefile("book.txt", "plain words\r\n");
    TVELMORA1 &w = v.start({book});
    ASSERT_EQ(w.state().settings.charset, kCharsetAnsi);
    const std::vector<std::string> before = linesof(w.state().textlist);
    // Removed after a successful start, so that the failure falls on the reading done for the
    // switch.
    QFile::remove(book);

    w.item("UTF81")->trigger();
    // ASSERT, because front() on an empty list would be undefined.
    ASSERT_EQ(v.messages.size(), 1u);
    EXPECT_TRUE(v.messages.front().startsWith(QStringLiteral("Cannot open file ")));
    EXPECT_EQ(w.state().settings.charset, kCharsetAnsi);
    EXPECT_EQ(w.font().charset, kCharsetAnsi);
    EXPECT_EQ(checkeditem(w), "ANSI1");
    EXPECT_EQ(linesof(w.state().textlist), before);
}

TEST(Utf8Item, WithNoTextOpenItOnlyTakesTheCharset)
{
    Viewer v;
    TVELMORA1 &w = v.start();
    w.item("UTF81")->trigger();
    EXPECT_TRUE(v.messages.empty());
    EXPECT_EQ(w.state().settings.charset, kCharsetUtf8);
    EXPECT_EQ(checkeditem(w), "UTF81");
}

// ---- Recognition when a text is opened ----

struct RecogniseCase {
    // Becomes the suffix of the test's name, so it must be unique in the table and consist of
    // letters and digits.
    const char *name;
    std::string file;
    // Empty means that no settings file is written and the viewer starts with its defaults.
    std::optional<std::int32_t> cfgcharset; // velmora.cfg at start-up, if any
    std::int32_t charset;                   // after the text was opened
};

// Adds nothing to the base; it ties the parameter type to the suite name used by TEST_P and the
// instantiation.
class RecogniseAtStartup : public ::testing::TestWithParam<RecogniseCase>
{
};

TEST_P(RecogniseAtStartup, FromTheCommandLine)
{
    const RecogniseCase &c = GetParam();
    Viewer v;
    const QString book = v.writefile("book.txt", c.file);
    // Must come before start(), which reads the settings on its way up.
    if (c.cfgcharset)
        v.writerecordfile("velmora.cfg", settingswith(*c.cfgcharset));
    TVELMORA1 &w = v.start({book});
    ASSERT_TRUE(v.messages.empty()) << v.messages.front().toStdString();
    EXPECT_EQ(w.state().settings.charset, c.charset);
    EXPECT_EQ(w.font().charset, c.charset);
    // Any charset not named here falls through to "ANSI1", so a new charset in the table needs its
    // own branch.
    const char *mark = c.charset == kCharsetUtf8      ? "UTF81"
                       : c.charset == kCharsetRussian ? "RUSSIAN1"
                       : c.charset == kCharsetOem     ? "OEM1"
                                                      : "ANSI1";
    EXPECT_EQ(checkeditem(w), mark);
    // The units follow from the expected charset, so a case also fails if the charset is switched
    // but the text is still broken in the old units.
    EXPECT_EQ(linesof(w.state().textlist),
              broken(c.file, unitsof(c.charset), w.state().settings.numstrings));
}

// The expected charsets are written as numbers, so a change to one of the constants fails here.
// The mark cases split their literals because a hex escape takes in every hex digit that follows:
// "\xBFabc" would be read as one overlong escape.
INSTANTIATE_TEST_SUITE_P(
    Table, RecogniseAtStartup,
    ::testing::Values(RecogniseCase{"ByteOrderMark",
                                    "\xEF\xBB\xBF"
                                    "plain ASCII after the mark",
                                    {},
                                    253},
                      RecogniseCase{"WellFormedCyrillic", cyrillicutf8(2), {}, 253},
                      RecogniseCase{"OneAccentedLetter", "caf\xC3\xA9 au lait\r\n", {}, 253},
                      RecogniseCase{"PureAsciiStaysAnsi", "plain words only\r\n", {}, 0},
                      RecogniseCase{"Windows1251StaysAnsi", towindows1251(cyrillicutf8(2)), {}, 0},
                      RecogniseCase{"IllFormedByteStaysAnsi", "\xD0\x9F\xD1\x80\xFF\r\n", {}, 0},
                      RecogniseCase{"EmptyFileStaysAnsi", "", {}, 0},
                      RecogniseCase{"RussianIsNeverChanged", cyrillicutf8(2), kCharsetRussian, 204},
                      RecogniseCase{"OemIsNeverChanged",
                                    "\xEF\xBB\xBF"
                                    "abc",
                                    kCharsetOem, 255},
                      RecogniseCase{"Utf8FromTheSettingsStays", "plain", kCharsetUtf8, 253}),
    [](const auto &info) { return std::string(info.param.name); });

// Three ways to open a text besides the command line. Each block has a Viewer of its own, so a
// charset recognised in one cannot carry over to the next.
TEST(Recognise, ThePositionFileAtStartUpOpenAndLoadPositionRecogniseToo)
{
    const std::string text = cyrillicutf8(3);
    {
        SCOPED_TRACE("velmora.sav at start-up");
        Viewer v;
        const QString book = v.writefile("book.txt", text);
        writeposition(v, "velmora.sav", book, 20);
        TVELMORA1 &w = v.start();
        EXPECT_EQ(w.state().settings.charset, kCharsetUtf8);
        EXPECT_EQ(checkeditem(w), "UTF81");
        // The line number from the position file is taken as it stands, even though the charset
        // was switched while opening.
        EXPECT_EQ(w.state().curline, 20);
    }
    {
        SCOPED_TRACE("OPEN");
        Viewer v;
        TVELMORA1 &w = v.start();
        // Written after start(), so the viewer is still without a text when OPEN is chosen.
        const QString book = v.writefile("book.txt", text);
        choosefile(w, "open2", book);
        EXPECT_TRUE(v.messages.empty());
        EXPECT_EQ(w.state().settings.charset, kCharsetUtf8);
        EXPECT_EQ(checkeditem(w), "UTF81");
        EXPECT_EQ(linesof(w.state().textlist),
                  broken(text, Units::utf8, w.state().settings.numstrings));
    }
    {
        SCOPED_TRACE("LOAD POSITION");
        Viewer v;
        TVELMORA1 &w = v.start();
        const QString book = v.writefile("book.txt", text);
        writeposition(v, "pos.sav", book, 20);
        choosefile(w, "loadpos", QStringLiteral("pos.sav"));
        EXPECT_TRUE(v.messages.empty());
        EXPECT_EQ(w.state().settings.charset, kCharsetUtf8);
        EXPECT_EQ(w.state().curline, 20);
    }
}

TEST(Recognise, AReflowNeverRecognises)
{
    Viewer v;
    const QString book = v.writefile("book.txt", "plain words\r\n");
    TVELMORA1 &w = v.start({book});
    ASSERT_EQ(w.state().settings.charset, kCharsetAnsi);
    const std::string text = cyrillicutf8(2);
    // The kind of text that is recognised when it is opened. If the charset stays ANSI after the
    // steps below, recognition did not run on these paths.
    v.writefile("book.txt", text);

    // A step of the width.
    control<SpinEdit>(w, "Spin5")->stepBy(-1);
    EXPECT_EQ(w.state().settings.charset, kCharsetAnsi);
    // One step down from 60 gives 59. The first line must match the new bytes, which proves that
    // the file was read again and still broken by byte.
    EXPECT_EQ(linesof(breaktext(std::string(text), 59, 0, Units::bytes)).front(),
              std::string(w.state().textlist.at(0)));

    // LOAD CONFIG. breaks the open text again under the file's charset.
    v.writerecordfile("ansi.cfg", settingswith(kCharsetAnsi));
    choosefile(w, "LOADCONFIGURATION1", QStringLiteral("ansi.cfg"));
    EXPECT_TRUE(v.messages.empty());
    EXPECT_EQ(w.state().settings.charset, kCharsetAnsi);
    EXPECT_EQ(checkeditem(w), "ANSI1");
}

TEST(Recognise, ATextThatCannotBeOpenedSwitchesNothing)
{
    Viewer v;
    TVELMORA1 &w = v.start();
    choosefile(w, "open2", v.path("missing.txt"));
    // Comparing the whole list also checks that there was exactly one message.
    EXPECT_EQ(v.messages, std::vector<QString>{kGuardMessage});
    EXPECT_EQ(w.state().settings.charset, kCharsetAnsi);
    EXPECT_EQ(checkeditem(w), "ANSI1");
}

// ---- Settings files ----

TEST(Utf8Settings, SaveConfigWrites253AndLoadConfigAppliesAndMarksIt)
{
    Viewer v;
    const std::string text = cyrillicutf8(2);
    const QString book = v.writefile("book.txt", text);
    // RUSSIAN keeps the text from being recognised at start-up, so the switch to UTF-8 is made by
    // the menu item.
    v.writerecordfile("velmora.cfg", settingswith(kCharsetRussian));
    TVELMORA1 &w = v.start({book});
    w.item("UTF81")->trigger();
    choosefile(w, "SAVECONFIG1", QStringLiteral("utf8.cfg"));
    const std::string saved = v.readfile("utf8.cfg");
    // The size is checked first because the copies below read at fixed offsets and would otherwise
    // run past the end of the string.
    ASSERT_EQ(saved.size(), sizeof(TSettingsBlock));
    std::int32_t charset = 0;
    // Copied out byte by byte, since a string's buffer is not a settings object and must not be
    // read through a pointer to one.
    std::memcpy(&charset, saved.data() + offsetof(TSettingsBlock, charset), sizeof charset);
    EXPECT_EQ(charset, 253);
    // Nothing else of the record differs from the RUSSIAN one but the charset.
    TSettingsBlock russian{};
    std::memcpy(&russian, saved.data(), sizeof russian);
    russian.charset = kCharsetRussian;
    TSettingsBlock current = w.state().settings;
    current.charset = kCharsetRussian;
    // With the charset made equal in both copies, one comparison covers the rest of the record,
    // including fields added later.
    EXPECT_EQ(std::memcmp(&russian, &current, sizeof russian), 0);

    // Loaded back over RUSSIAN, it marks the item and breaks the text by character.
    w.item("RUSSIAN1")->trigger();
    choosefile(w, "LOADCONFIGURATION1", QStringLiteral("utf8.cfg"));
    EXPECT_TRUE(v.messages.empty());
    EXPECT_EQ(w.state().settings.charset, kCharsetUtf8);
    EXPECT_EQ(w.font().charset, kCharsetUtf8);
    EXPECT_EQ(checkeditem(w), "UTF81");
    EXPECT_EQ(linesof(w.state().textlist),
              broken(text, Units::utf8, w.state().settings.numstrings));
}

// ---- The picture ----

TEST(Utf8Picture, ACyrillicUtf8TextDrawsLikeItsWindows1251TwinUnderRussian)
{
    const std::string text = cyrillicutf8(6);
    // Runs a separate viewer for each text and returns the image by value, so it outlives that
    // viewer.
    const auto frameof = [](const std::string &bytes, std::int32_t charset) {
        Viewer v;
        const QString book = v.writefile("book.txt", bytes);
        v.writerecordfile("velmora.cfg", settingswith(charset));
        TVELMORA1 &w = v.start({book});
        EXPECT_TRUE(v.messages.empty());
        EXPECT_EQ(w.state().settings.charset, charset);
        return painted(v).image;
    };
    const QImage utf8 = frameof(text, kCharsetUtf8);
    // The twin has one byte per letter: "Каждый" is 12 bytes in UTF-8 and 6 here, yet counts as 6
    // units both times. The lines therefore break at the same words and the frames can be compared
    // whole.
    const QImage russian = frameof(towindows1251(text), kCharsetRussian);
    // Two null images would compare equal, and so would two empty frames; this check and the next
    // rule both out.
    ASSERT_FALSE(utf8.isNull());
    EXPECT_GT(countpixels(utf8, qRgb(0x80, 0, 0x80)), 1000); // purple text is drawn
    EXPECT_EQ(utf8, russian);
}

TEST(Utf8Picture, DecodingShowsEveryStrayByteAsOneReplacementCharacter)
{
    struct Case {
        std::string bytes;
        QString shown;
    };
    // Well-formed sequences, a lone continuation byte, a cut sequence and an encoded surrogate.
    // The emoji takes four bytes in UTF-8 and becomes two UTF-16 units in the QString. The literal
    // "a\x80" is kept apart from "b" because b is a hex digit and would join the escape.
    const Case cases[] = {
        {"\xD0\x9F\xD1\x80\xD0\xB8", QStringLiteral(u"При")},
        {"a\x80"
         "b",
         QStringLiteral(u"a\uFFFDb")},
        {"\xE2\x82", QStringLiteral(u"\uFFFD\uFFFD")},           // truncated: two bytes, two
        {"\xED\xA0\x80", QStringLiteral(u"\uFFFD\uFFFD\uFFFD")}, // a surrogate
        {"\xF0\x9F\x98\x80!", QString::fromUtf8("\xF0\x9F\x98\x80!")},
        {"\xEF\xBB\xBFx", QStringLiteral(u"\uFEFFx")}, // a mark inside a line is a character
        {"", QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(decodebytes(c.bytes, kCharsetUtf8), c.shown) << testing::PrintToString(c.bytes);
    // A line cut from a longer buffer is decoded up to its end and no further.
    const std::string buffer = "ab\xD0\x9F";
    // The view ends between the two bytes of П, leaving a lone lead byte that must become one
    // U+FFFD. A decoder that read on into the buffer would find the second byte and show П
    // instead.
    EXPECT_EQ(decodebytes(std::string_view(buffer).substr(0, 3), kCharsetUtf8),
              QStringLiteral(u"ab\uFFFD"));
    EXPECT_EQ(QString::fromLatin1(codepagename(kCharsetUtf8)), QStringLiteral("UTF-8"));
}

TEST(Utf8Picture, TheUtf8SampleReadsInEveryScriptItHolds)
{
    QFile f(QStringLiteral(":/sample-utf8.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // Built with an explicit size, so a zero byte would not cut the text short.
    const std::string file(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    EXPECT_TRUE(recogniseutf8(file));
    const QString shown = decodebytes(file, kCharsetUtf8);
    // A replacement character here would mean an ill-formed byte in the sample or a decoding
    // error.
    EXPECT_FALSE(shown.contains(QChar(0xFFFD)));
    bool latinaccent = false, cyrillic = false, greek = false;
    for (const QChar ch : shown) {
        // Plain ASCII letters are of the Latin script too, so the bound 0x7F is what makes this
        // ask for an accented letter.
        latinaccent |= ch.script() == QChar::Script_Latin && ch.unicode() > 0x7F;
        cyrillic |= ch.script() == QChar::Script_Cyrillic;
        greek |= ch.script() == QChar::Script_Greek;
    }
    EXPECT_TRUE(latinaccent);
    EXPECT_TRUE(cyrillic);
    EXPECT_TRUE(greek);
}
