// xhtml_test.cpp - the text of an EPUB's XHTML documents, tag soup included.
#include "markup.h"

#include "testbooks.h"

#include <ostream>

using namespace velmora::books;
using namespace velmora::books::test;

namespace {

// Checks the text drawn from XHTML documents against expected bytes, one run for each row of a
// table. A row carries a label, a document and the text it must give; gtest hands it to the single
// test body through GetParam. The body sends the document through toutf8 and detail::xhtmltext
// into a TextOut and compares what take() returns. Rows share no state, since each run builds its
// own TextOut, so a new behaviour needs a new row and no new code.
struct XhtmlCase {
    // Used by PrintTo alone. The suite is instantiated without a name generator, so gtest numbers
    // the tests by their place in the table and this label is what tells a reader which row
    // failed.
    const char *name;
    // Rows built with xhtml() also get its title "Not text" and a style element, so they fail if
    // anything of the head leaks into the text. Rows that need their own head, an encoding
    // declaration or broken tags spell out the whole document instead.
    std::string doc;
    // Expected bytes in UTF-8, with CR LF after every line, the last one too. Empty lines stand
    // only around headings and inside pre: a, h1 One, h2 Two, b gives one empty line between
    // neighbours, while a heading at the end is followed by none, and a double br adds none
    // either.
    std::string text;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of XhtmlCase.
// Without it a failure would show the parameter as a dump of the struct's raw bytes.
void PrintTo(const XhtmlCase &c, std::ostream *os)
{
    *os << c.name;
}

// Works on a bare document, with no zip or package around it. A BookError is not caught here, so
// gtest reports it as a failure of the row that raised it.
std::string xhtmltext(const std::string &doc)
{
    detail::TextOut out(kTextLimit);
    std::string store;
    // Decoding comes first, so the rows can hold other encodings: the windows-1251 bytes CF F0 E8
    // are expected back as D0 9F D1 80 D0 B8. The store is a named local, so it is still alive
    // while the decoded text is being read.
    detail::xhtmltext(detail::toutf8(doc, store), out);
    return out.take();
}

class XhtmlText : public ::testing::TestWithParam<XhtmlCase>
{
};

// Runs once for each row. In the display_none row an inline display:block beats a hiding class
// (yes3), class names match by case (yes7), p.note leaves a div of that class visible (yes1), and
// a hidden list item uses up no number, so "second" gets 1.
TEST_P(XhtmlText, GivesWhatABrowserShows)
{
    // Both sides are std::string, so this compares content byte by byte, blanks and line ends
    // included.
    EXPECT_EQ(xhtmltext(GetParam().doc), GetParam().text);
}

// New rows are best added at the end, as the test numbers follow the order here. Some literals are
// split because a hex escape swallows every hex digit after it: "\xA0" followed by a in one
// literal would be read as one escape. List numbers stop at the 64-bit maximum: a start of
// 9223372036854775806 gives that number, then 9223372036854775807 twice. An unreadable value is
// passed over, so after -3 and -2 the item with value "x" gets -1. Character numbers 128 to 159
// are read as windows-1252, so &#150; becomes an en dash.
INSTANTIATE_TEST_SUITE_P(
    Books, XhtmlText,
    ::testing::Values(
        XhtmlCase{
            "head_script_style_left_out",
            xhtml("<script>var a = "
                  "'<p>no</p>';</script><p>yes</p><style>p{}</style><svg><text>no</text></svg>"),
            "yes\r\n"},
        XhtmlCase{"headings_get_empty_lines",
                  xhtml("<p>a</p><h1>One</h1><h2>Two</h2><p>b</p><h3>End</h3>"),
                  "a\r\n\r\nOne\r\n\r\nTwo\r\n\r\nb\r\n\r\nEnd\r\n"},
        XhtmlCase{
            "lists",
            xhtml("<ol><li>one</li><li>two <b>bold</b></li></ol><ul><li>dot</li><li></li></ul>"
                  "<ol start=\"7\"><li>seven</li></ol>"),
            "1. one\r\n2. two bold\r\n\xE2\x80\xA2 dot\r\n7. seven\r\n"},
        XhtmlCase{"nested_list",
                  xhtml("<ul><li>outer<ol><li>inner</li></ol></li><li>next</li></ul>"),
                  "\xE2\x80\xA2 outer\r\n  1. inner\r\n\xE2\x80\xA2 next\r\n"},
        XhtmlCase{"definitions", xhtml("<dl><dt>term</dt><dd>meaning</dd></dl>"),
                  "term\r\nmeaning\r\n"},
        XhtmlCase{
            "div_text_outside_child_blocks",
            xhtml(
                "<div>loose <span>text</span><p>para</p>tail</div><blockquote>quote</blockquote>"),
            "loose text\r\npara\r\ntail\r\nquote\r\n"},
        XhtmlCase{"br_ends_the_line", xhtml("<p>one<br/>two<br>three<br><br>four</p>"),
                  "one\r\ntwo\r\nthree\r\nfour\r\n"},
        XhtmlCase{"pre_keeps_its_lines",
                  xhtml("<pre>\n  indented\tx\n\nsecond  line\n</pre><p>after</p>"),
                  "  indented\tx\r\n\r\nsecond  line\r\nafter\r\n"},
        XhtmlCase{
            "table_rows",
            xhtml(
                "<table><tr><th>a</th><th><p>b</p></th></tr><tr><td>1</td><td>2</td></tr></table>"),
            "a | b\r\n1 | 2\r\n"},
        XhtmlCase{"html_entities_without_dtd",
                  xhtml("<p>&nbsp;a&mdash;b&hellip;&laquo;c&raquo; &Aring;&eacute;&shy;&zwnj;x "
                        "&amp;amp; &NotNestedGreaterGreater;</p>"),
                  "\xC2\xA0"
                  "a\xE2\x80\x94"
                  "b\xE2\x80\xA6\xC2\xAB"
                  "c\xC2\xBB \xC3\x85\xC3\xA9\xE2\x80\x8Cx &amp; "
                  "\xE2\xAA\xA2\xCC\xB8\r\n"},
        XhtmlCase{"numeric_windows_1252_range", xhtml("<p>&#150;&#x93;q&#147;</p>"),
                  "\xE2\x80\x93\xE2\x80\x9Cq\xE2\x80\x9C\r\n"},
        XhtmlCase{
            "tag_soup_unclosed_p_and_upper_case",
            "<HTML><BODY><P>first<P>second<DIV>third</SPAN></DIV>fourth</B></P></BODY></HTML>",
            "first\r\nsecond\r\nthird\r\nfourth\r\n"},
        XhtmlCase{"tag_soup_stray_amp_and_lt",
                  "<body><p>a & b < c <3 &; &#; &#xZZ;</p><p>5 > 4</p></body>",
                  "a & b < c <3 &; &#; &#xZZ;\r\n5 > 4\r\n"},
        XhtmlCase{"tag_soup_mismatched_ends", "<body><p>a<i>b</p>c</i><p>d</body>",
                  "ab\r\nc\r\nd\r\n"},
        XhtmlCase{"head_never_closed",
                  "<html><head><title>T</title><meta charset=utf-8><body><p>x</p>", "x\r\n"},
        XhtmlCase{"unquoted_attributes_and_comments",
                  "<body><p class=a id=b>x<!-- y --></p><img src=a.png alt='no'><p "
                  "title='a>b'>z</p></body>",
                  "x\r\nz\r\n"},
        XhtmlCase{"list_items_starting_with_blocks",
                  xhtml("<ol><li><p>one</p></li><li>two</li><li><p>three</p></li></ol>"
                        "<ul><li><div>dot</div></li><li><p>a</p><p>b</p></li></ul>"),
                  "1. one\r\n2. two\r\n3. three\r\n\xE2\x80\xA2 dot\r\n\xE2\x80\xA2 a\r\nb\r\n"},
        XhtmlCase{"empty_items_leave_no_marker",
                  xhtml("<ul><li></li><li><p> </p></li><li>x</li></ul>"), "\xE2\x80\xA2 x\r\n"},
        XhtmlCase{"list_numbers_are_64_bit",
                  xhtml("<ol start=\"2147483647\"><li>a</li><li>b</li></ol>"
                        "<ol start=\" 9223372036854775806x\"><li>c</li><li>d</li><li>e</li></ol>"
                        "<ol start=\"nine\"><li value=\"-3\">f</li><li>g</li><li "
                        "value=\"x\">h</li><li value=\"99999999999999999999\">i</li></ol>"),
                  "2147483647. a\r\n2147483648. b\r\n9223372036854775806. c\r\n"
                  "9223372036854775807. d\r\n9223372036854775807. e\r\n-3. f\r\n-2. g\r\n-1. "
                  "h\r\n9223372036854775807. i\r\n"},
        XhtmlCase{"nested_lists_indent_two_blanks_a_level",
                  xhtml("<ul><li>a<ul><li>b<ol><li><p>c</p></li></ol></li></ul></li><li>d</li></ul>"
                        "<ul><li><ol><li>first in its item</li></ol></li></ul>"),
                  "\xE2\x80\xA2 a\r\n  \xE2\x80\xA2 b\r\n    1. c\r\n\xE2\x80\xA2 d\r\n"
                  "\xE2\x80\xA2 1. first in its item\r\n"},
        XhtmlCase{"table_cells_with_blocks",
                  xhtml("<table><tr><td><h1>The XSLT C library for GNOME</h1><h2>libxslt</h2></td>"
                        "<td><p>a</p><p>b</p></td><td>c<br/>d</td></tr></table><p>after</p>"),
                  "The XSLT C library for GNOME libxslt | a b | c d\r\nafter\r\n"},
        XhtmlCase{"table_cells_with_lists",
                  xhtml("<table><tr><td><ul><li>Home</li><li>Introduction</li><li><p>Docs</p>"
                        "</li></ul></td><td>Menu<ol><li>x</li><li>y</li></ol></td></tr></table>"),
                  "Home; Introduction; Docs | Menu; x; y\r\n"},
        XhtmlCase{"table_empty_cells_leave_no_separator",
                  xhtml("<table><tr><td></td><td>a</td><td> </td><td><p></p></td><td>b</td><td/>"
                        "</tr><tr><td></td><td></td></tr><tr><th>c</th></tr></table>"),
                  "a | b\r\nc\r\n"},
        XhtmlCase{"table_inside_a_cell",
                  xhtml("<table><tr><td>x<table><tr><td>i1</td><td>i2</td></tr></table></td>"
                        "<td>y</td></tr></table>"),
                  "x i1 | i2 | y\r\n"},
        XhtmlCase{"raw_c1_characters_as_windows_1252",
                  xhtml("<p>\xC2\x93q\xC2\x94 \xC2\x80 &#x96; \xC2\x96\xC2\x9D</p>"),
                  "\xE2\x80\x9Cq\xE2\x80\x9D \xE2\x82\xAC \xE2\x80\x93 "
                  "\xE2\x80\x93\xEF\xBF\xBD\r\n"},
        XhtmlCase{
            "display_none_by_class_id_and_style",
            "<html><head><style>/* .no { display: block } */ .hide{display:none}\n"
            "#gone { color: red; display : none !important }\np.note, .x > .y {DISPLAY:NONE}\n"
            ".a.b{display:none} .shown{display:block}\n"
            "@media print { .print { display: none } } .late { display: none; display: "
            "inline }</style></head><body>"
            "<p class=\"hide\">no</p><p class=\"one hide two\">no</p><div id=\"gone\"><p>no</p>"
            "<ul><li>no</li></ul></div><p class=\"note\">no</p><div class=\"note\">yes1</div>"
            "<p class=\"print\">yes2</p><p style=\"display:none\">no</p>"
            "<p style=\"color:red; DISPLAY: None\">no</p><p class=\"hide\" "
            "style=\"display:block\">yes3</p><p class=\"a\">yes4</p><p class=\"b a\">no</p>"
            "<p>a<span class=\"hide\">no</span>b<br class=\"hide\"/>c</p>"
            "<p class=\"y\">yes5</p><p class=\"late\">yes6</p><p class=\"Hide\">yes7</p>"
            "<ol><li class=\"hide\">no</li><li>second</li></ol></body></html>",
            "yes1\r\nyes2\r\nyes3\r\nyes4\r\nabc\r\nyes5\r\nyes6\r\nyes7\r\n1. second\r\n"},
        XhtmlCase{
            "windows_1251_declared",
            std::string("<?xml version=\"1.0\" "
                        "encoding=\"windows-1251\"?><html><body><p>\xCF\xF0\xE8</p></body></html>"),
            "\xD0\x9F\xD1\x80\xD0\xB8\r\n"}));

} // namespace
