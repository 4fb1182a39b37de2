// fb2_test.cpp - the text an FB2 gives: title and authors, blocks, headings, poems,
// epigraphs, notes, pictures, tables, references and encodings.
#include "markup.h"
#include "testbooks.h"

#include <algorithm>
#include <ostream>

using namespace velmora::books;
using namespace velmora::books::test;

namespace {

// One document and the exact text expected of it. The description and the body are handed to fb2()
// as they are, so each may be empty or hold several elements.
struct Fb2Case {
    const char *name;
    std::string description;
    std::string body;
    std::string text;
};

// GoogleTest finds this by the type's namespace, so it must stay beside Fb2Case. Without it a
// failing case would be shown as raw bytes, not by its name.
void PrintTo(const Fb2Case &c, std::ostream *os)
{
    *os << c.name;
}

// Holds what must be taken and what must not. The first author is joined from three name parts,
// the second has only a nickname, and the blanks in the title collapse. The annotation and the
// author in document-info must not reach the text.
const std::string kTitleInfo =
    "<title-info><genre>prose</genre>"
    "<author><first-name>Ivan</first-name><middle-name>S.</middle-name>"
    "<last-name>Petrov</last-name></author>"
    "<author><nickname>Scribe</nickname></author>"
    "<book-title>  The   Book </book-title>"
    "<annotation><p>Not the text.</p></annotation><lang>en</lang></title-info>"
    "<document-info><author><nickname>Maker</nickname></author></document-info>";

class Fb2Text : public ::testing::TestWithParam<Fb2Case>
{
};

// The whole text is compared, not parts of it, so a stray blank line or a missing line end fails
// the case.
TEST_P(Fb2Text, GivesItsLines)
{
    const Fb2Case &c = GetParam();
    const Reading r = readbook(fb2(c.body, c.description));
    EXPECT_EQ(r.kind, Kind::book);
    EXPECT_EQ(r.text, c.text);
}

// Blank lines are asked for by headings, stanzas, sections and empty-line elements, and several
// requests in a row give one: in empty_line_never_twice three elements and a section start leave a
// single blank line between a and b, and none at the end. In the controls case, raw control
// characters and &#7; vanish while &#0; gives U+FFFD. U+0085 and U+0080 are taken as the
// windows-1252 characters of those codes, the ellipsis and the euro sign; 0x81 has none there and
// gives U+FFFD.
INSTANTIATE_TEST_SUITE_P(
    Books, Fb2Text,
    ::testing::Values(
        Fb2Case{"title_and_authors", kTitleInfo, "<body><section><p>Text.</p></section></body>",
                "The Book\r\nIvan S. Petrov, Scribe\r\n\r\nText.\r\n"},
        Fb2Case{"title_only", "<title-info><book-title>T</book-title></title-info>",
                "<body><p>a</p></body>", "T\r\n\r\na\r\n"},
        Fb2Case{"no_description_lines", "", "<body><p>a</p><p>b</p></body>", "a\r\nb\r\n"},
        Fb2Case{"blanks_collapse", "", "<body><p>  one\t two\r\n\n three  </p></body>",
                "one two three\r\n"},
        Fb2Case{"inline_markup_leaves_text", "",
                "<body><p>a <emphasis>b</emphasis><strong>c</strong> <a "
                "l:href=\"#n1\">[1]</a></p></body>",
                "a bc [1]\r\n"},
        Fb2Case{"sections_and_headings", "",
                "<body><title><p>Book</p></title><section><title><p>Part</p><p>One</p></title>"
                "<p>x</p><subtitle>* * "
                "*</subtitle><p>y</p></section><section><p>z</p></section></body>",
                "Book\r\n\r\nPart\r\nOne\r\n\r\nx\r\n\r\n* * *\r\n\r\ny\r\n\r\nz\r\n"},
        Fb2Case{"empty_line_never_twice", "",
                "<body><p>a</p><empty-line/><empty-line/><section><empty-line/><p>b</p></section>"
                "<empty-line/></body>",
                "a\r\n\r\nb\r\n"},
        Fb2Case{"poem_with_stanzas", "",
                "<body><section><p>Before.</p><poem><title><p>Song</p></title><stanza><v>one</"
                "v><v>two</v>"
                "</stanza><stanza><v>three</v></stanza><text-author>Poet</text-author></poem>"
                "<p>After.</p></section></body>",
                "Before.\r\n\r\nSong\r\n\r\none\r\ntwo\r\n\r\nthree\r\n\r\nPoet\r\nAfter.\r\n"},
        Fb2Case{"epigraph", "",
                "<body><section><epigraph><p>Words of "
                "old.</p><text-author>Sage</text-author></epigraph>"
                "<p>Text.</p></section></body>",
                "Words of old.\r\nSage\r\nText.\r\n"},
        Fb2Case{"notes_body_follows", "",
                "<body><section><p>Main<a l:href=\"#n1\" type=\"note\">1</a>.</p></section></body>"
                "<body name=\"notes\"><title><p>Notes</p></title><section "
                "id=\"n1\"><title><p>1</p></title>"
                "<p>The note.</p></section></body>",
                "Main1.\r\n\r\nNotes\r\n\r\n1\r\n\r\nThe note.\r\n"},
        Fb2Case{"picture_and_binary_left_out",
                "<title-info><coverpage><image l:href=\"#c\"/></coverpage>"
                "</title-info>",
                "<body><image l:href=\"#c\"/><p>Text <image l:href=\"#c\"/>here.</p></body>"
                "<binary id=\"c\" content-type=\"image/jpeg\">QUJD<p>not text</p>REVG</binary>",
                "Text here.\r\n"},
        Fb2Case{
            "table_cells_joined", "",
            "<body><table><tr><th>h1</th><th>h2</th></tr><tr><td>a</td><td>b</td><td>c</td></tr>"
            "</table></body>",
            "h1 | h2\r\na | b | c\r\n"},
        Fb2Case{"references", "",
                "<body><p>&lt;&amp;&gt;&quot;&apos; &#1046;&#x416; &mdash;&hellip; &unknown; & "
                "x</p></body>",
                "<&>\"' \xD0\x96\xD0\x96 \xE2\x80\x94\xE2\x80\xA6 &unknown; & x\r\n"},
        Fb2Case{"soft_hyphen_dropped_nbsp_kept", "",
                "<body><p>hy\xC2\xADphen&#173;ated a&#160;b\xC2\xA0"
                "c</p></body>",
                "hyphenated a\xC2\xA0"
                "b\xC2\xA0"
                "c\r\n"},
        Fb2Case{"controls_dropped_no_nul_c1_as_windows_1252", "",
                std::string("<body><p>a\x01\x02&#0;b\x7F"
                            "c&#7;\xC2\x85"
                            "d\xC2\x80&#x80;\xC2\x81</p></body>"),
                "a\xEF\xBF\xBD"
                "bc\xE2\x80\xA6"
                "d\xE2\x82\xAC\xE2\x82\xAC\xEF\xBF\xBD\r\n"},
        Fb2Case{"cdata_and_comments", "",
                "<body><!-- <p>hidden</p> --><p><![CDATA[<raw> & text]]></p></body>",
                "<raw> & text\r\n"},
        Fb2Case{"empty_blocks_give_no_line", "", "<body><p> </p><p></p><p>a</p><v/></body>",
                "a\r\n"},
        Fb2Case{"upper_case_and_prefixes", "", "<fb:body><fb:P>a</fb:P><P>b</P></fb:body>",
                "a\r\nb\r\n"}));

TEST(Fb2, AnUnreadableBodyIsNoText)
{
    // As with an EPUB, a title and authors alone are no text. The next line has no body at all and
    // ends the same way.
    EXPECT_EQ(faultof(fb2("<body></body>", kTitleInfo)), Fault::notext);
    EXPECT_EQ(faultof(fb2("")), Fault::notext);
}

TEST(Fb2, IsKnownByItsRootElementAfterTheProlog)
{
    // Carries the closing root tag but not the opening one; each head below brings its own.
    const std::string body = "<body><p>a</p></body></FictionBook>";
    // The third head has a > inside a quoted entity value within the DOCTYPE's brackets. A search
    // for the first > would end the DOCTYPE too early and miss the root element after it.
    for (const std::string &head :
         {std::string("<FictionBook>"),
          std::string("\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<FictionBook>"),
          std::string("<?xml version=\"1.0\"?><!-- made by hand --><!DOCTYPE FictionBook [ "
                      "<!ENTITY x \">\"> ]>"
                      "\n<FictionBook xmlns=\"x\">")})
        EXPECT_EQ(readbook(head + body).kind, Kind::book) << head;
    // Anything else is a plain text, its bytes untouched.
    for (const std::string &plain :
         {std::string("<html><body><p>a</p></body></html>"),
          std::string("Just a text <FictionBook>"),
          std::string("<?xml version=\"1.0\"?><Fiction><p>a</p></Fiction>"), std::string("")}) {
        // Each of these misses by one thing: another root element, words before the element, a
        // root name that is only the beginning of FictionBook, and no bytes at all.
        const Reading r = readbook(plain);
        EXPECT_EQ(r.kind, Kind::plain) << plain;
        EXPECT_EQ(r.text, plain);
    }
}

// Keeps what a file claims apart from what its bytes are, so that a label in another letter case,
// an alias or a missing byte order can be tried.
struct EncodingCase {
    const char *declared; // in the XML declaration, nullptr for none
    // The encoding the bytes are really made in; it also decides which letters the test uses.
    const char *iconvname;
    // Put before the encoded bytes as it stands. Empty for none, never null, since its first
    // character is read when the case is printed.
    const char *bom;
};

// The suffix tells apart cases that share an encoding, such as UTF-16LE with and without its mark.
void PrintTo(const EncodingCase &c, std::ostream *os)
{
    *os << c.iconvname << (c.bom[0] != 0 ? "+bom" : "");
}

class Fb2Encoding : public ::testing::TestWithParam<EncodingCase>
{
};

TEST_P(Fb2Encoding, IsReadAsTheDeclarationOrBomSays)
{
    const EncodingCase &c = GetParam();
    // Letters each encoding has: Cyrillic for the Cyrillic pages, Latin ones for the rest.
    const std::string name = c.iconvname;
    // The last test asks whether the name begins with UTF: those encodings hold all letters and
    // are tried with the Cyrillic words. A new Cyrillic page has to be added to this list, or it
    // would be given Latin letters it may not have.
    const bool cyrillic = name == "WINDOWS-1251" || name == "KOI8-R" || name == "KOI8-U" ||
                          name == "ISO-8859-5" || name == "IBM866" || name.rfind("UTF", 0) == 0;
    const std::string words =
        cyrillic ? "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD0\xBC\xD0\xB8\xD1\x80"
                 : "Gr\xC3\xBC\xC3\x9F"
                   "e, caf\xC3\xA9";
    // Without a declared name there is no declaration at all, not one with an empty encoding.
    const std::string declaration =
        c.declared == nullptr
            ? ""
            : std::string("<?xml version=\"1.0\" encoding=\"") + c.declared + "\"?>";
    // The declaration is encoded along with the rest. In UTF-16 without a mark it can't be read as
    // ASCII, so the reader has to tell the width and byte order from the first bytes before it can
    // look for the name.
    const std::string utf8 =
        fb2("<body><p>" + words + "</p></body>",
            "<title-info><book-title>" + words + "</book-title></title-info>", declaration);
    // The mark is added after the encoding because it is already raw bytes; passed through encode
    // it would be converted as text.
    const std::string bytes = std::string(c.bom) + encode(utf8, c.iconvname);
    const Reading r = readbook(bytes);
    EXPECT_EQ(r.kind, Kind::book);
    EXPECT_EQ(r.title, words);
    // The same words stand in the title and in the paragraph, so both ways through the reader are
    // checked for the encoding.
    EXPECT_EQ(r.text, words + "\r\n\r\n" + words + "\r\n");
}

// The name UTF-16 doesn't give a byte order: with a mark the mark decides, and one case has
// neither mark nor order. The last case is an alias, cp866 for IBM866.
INSTANTIATE_TEST_SUITE_P(
    Books, Fb2Encoding,
    ::testing::Values(
        EncodingCase{nullptr, "UTF-8", ""}, EncodingCase{"utf-8", "UTF-8", "\xEF\xBB\xBF"},
        EncodingCase{"UTF-16", "UTF-16LE", "\xFF\xFE"},
        EncodingCase{"utf-16", "UTF-16BE", "\xFE\xFF"}, EncodingCase{"UTF-16", "UTF-16LE", ""},
        EncodingCase{"windows-1251", "WINDOWS-1251", ""},
        EncodingCase{"Windows-1250", "WINDOWS-1250", ""},
        EncodingCase{"windows-1252", "WINDOWS-1252", ""}, EncodingCase{"koi8-r", "KOI8-R", ""},
        EncodingCase{"KOI8-U", "KOI8-U", ""}, EncodingCase{"iso-8859-1", "ISO-8859-1", ""},
        EncodingCase{"ISO-8859-2", "ISO-8859-2", ""}, EncodingCase{"iso-8859-5", "ISO-8859-5", ""},
        EncodingCase{"iso-8859-15", "ISO-8859-15", ""}, EncodingCase{"ibm866", "IBM866", ""},
        EncodingCase{"cp866", "IBM866", ""}));

struct HeldBackCase {
    const char *encoding;
    std::string bytes; ///< the document's text after its declaration, in that encoding
    std::string utf8;
};

// PrintToString escapes the bytes, which are not UTF-8 and would spoil the test's output if
// written raw.
void PrintTo(const HeldBackCase &c, std::ostream *os)
{
    *os << c.encoding << ' ' << ::testing::PrintToString(c.bytes);
}

class HeldBack : public ::testing::TestWithParam<HeldBackCase>
{
};

TEST_P(HeldBack, TheLastLetterIsKept)
{
    // The converter holds a letter back until it sees whether a combining mark follows;
    // at the end of the document it gives it.
    const HeldBackCase &c = GetParam();
    // The p is left open on purpose: a closing tag would follow the letter and make the converter
    // release it, and the end of the document would not be tried.
    const std::string doc =
        std::string("<?xml version=\"1.0\" encoding=\"") + c.encoding + "\"?><p>" + c.bytes;
    std::string store;
    // The declaration comes back unchanged and still names the old encoding, although the text is
    // now UTF-8.
    EXPECT_EQ(detail::toutf8(doc, store),
              "<?xml version=\"1.0\" encoding=\"" + std::string(c.encoding) + "\"?><p>" + c.utf8);
}

// In windows-1258 tone marks are characters of their own after the letter, so even the plain a of
// ta may have to wait for one. In windows-1255 vowel points follow the Hebrew letters in the same
// way.
INSTANTIATE_TEST_SUITE_P(Fb2, HeldBack,
                         ::testing::Values(HeldBackCase{"windows-1258", "Vi\xEA", "Vi\xC3\xAA"},
                                           HeldBackCase{"windows-1258", "ta", "ta"},
                                           HeldBackCase{"windows-1255", "\xF9\xEC\xE5\xED",
                                                        "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"},
                                           HeldBackCase{"windows-1255", "\xE1", "\xD7\x91"}));

TEST(Fb2, ABadUtf32UnitIsOneReplacement)
{
    // Little-endian for 0x00110000, the first value past the last code point. The length is given
    // because the bytes begin with a NUL.
    const std::string_view bad("\x00\x00\x11\x00", 4); // past U+10FFFF
    for (const char *encoding : {"UTF-32LE", "UTF-32BE"}) {
        std::string doc = encode("<p>a", encoding);
        std::string unit(bad);
        // Reversed, the four bytes are the same value in big-endian order.
        if (std::string_view(encoding) == "UTF-32BE")
            std::reverse(unit.begin(), unit.end());
        // The bad unit is spliced in between two encoded parts, since it is no character that
        // encode could be asked for. The b after it shows that reading goes on at the next unit.
        doc += unit + encode("b</p>", encoding);
        // The little-endian mark begins with FF FE, which is also the whole mark of UTF-16LE, so
        // the longer one has to be recognised first. The mark itself is not part of the result.
        const std::string bom = std::string_view(encoding) == "UTF-32LE"
                                    ? std::string("\xFF\xFE\x00\x00", 4)
                                    : std::string("\x00\x00\xFE\xFF", 4);
        std::string store;
        EXPECT_EQ(detail::toutf8(bom + doc, store), "<p>a\xEF\xBF\xBD"
                                                    "b</p>")
            << encoding;
    }
}

TEST(Fb2, TheDocumentsOwnEntitiesAreExpanded)
{
    // &both; gives who twice, and each who gives the &amp; in its value as a plain &, so expansion
    // goes on inside replacement text. ext names a file: it is not opened, and its reference stays
    // as written.
    EXPECT_EQ(
        textof(
            "<?xml version=\"1.0\"?><!DOCTYPE FictionBook [\n<!ENTITY who \"the &amp; author\">"
            "<!ENTITY % skip \"x\"><!ENTITY ext SYSTEM \"x.txt\"><!ENTITY both \"&who;, &who;\">]>"
            "<FictionBook><body><p>&both; &ext;</p></body></FictionBook>"),
        "the & author, the & author &ext;\r\n");
}

TEST(Fb2, AnUnknownEncodingIsAnError)
{
    // The body is plain ASCII and could be read anyway; the unknown name alone must stop it, not a
    // byte that fails to convert.
    const std::string bytes =
        fb2("<body><p>a</p></body>", "", "<?xml version=\"1.0\" encoding=\"x-no-such\"?>");
    EXPECT_EQ(faultof(bytes), Fault::unknownencoding);
    try {
        (void)readbook(bytes);
    } catch (const BookError &e) {
        // The message has to repeat the name the file gave, so that the user sees which encoding
        // is missing.
        EXPECT_NE(std::string(e.what()).find("x-no-such"), std::string::npos) << e.what();
    }
}

TEST(Fb2, BytesThatAreNoCharacterBecomeReplacements)
{
    // FF is never valid in UTF-8, and D0 needs a second byte but meets the < of the end tag. Each
    // gives one U+FFFD, and the < is not swallowed, so the paragraph still closes. The literal is
    // split before b because b is a hex digit and would join the escape.
    EXPECT_EQ(textof(fb2("<body><p>a\xFF"
                         "b\xD0</p></body>")),
              "a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD\r\n");
}

TEST(Fb2, TheSameFileAlwaysGivesTheSameBytes)
{
    // Read twice in one process: nothing kept from the first reading may change the second.
    const std::string bytes = fb2("<body><section><p>a</p></section></body>", kTitleInfo);
    EXPECT_EQ(textof(bytes), textof(bytes));
}

} // namespace
