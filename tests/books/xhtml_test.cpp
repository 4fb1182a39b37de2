// xhtml_test.cpp - the text of an EPUB's XHTML documents, tag soup included.
#include "markup.h"

#include "testbooks.h"

#include <ostream>

using namespace velmora::books;
using namespace velmora::books::test;

namespace {

// One row of the table below. Unlike an FB2 row, doc is the complete document: tidy ones are built
// with xhtml(), which adds a head whose title and style must not show up, while the tag soup is
// written out raw so that its missing and stray tags reach the parser unchanged.
struct XhtmlCase {
    const char *name;
    std::string doc;
    std::string text;
};

void PrintTo(const XhtmlCase &c, std::ostream *os)
{
    *os << c.name;
}

// Runs the XHTML conversion by itself, without the zip, container and package that readbook()
// would need around it. The bytes are first turned into UTF-8, which is how the row declared as
// windows-1251 gets its letters. store is handed to toutf8() and outlives the conversion, so the
// result may refer to it.
std::string xhtmltext(const std::string &doc)
{
    // The same limit that textof() uses by default, far above what these rows produce.
    detail::TextOut out(kTextLimit);
    std::string store;
    detail::xhtmltext(detail::toutf8(doc, store), out);
    return out.take();
}

// Adds nothing of its own; it only binds the suite to XhtmlCase.
class XhtmlText : public ::testing::TestWithParam<XhtmlCase>
{
};

TEST_P(XhtmlText, GivesWhatABrowserShows)
{
    EXPECT_EQ(xhtmltext(GetParam().doc), GetParam().text);
}

// List numbers belong to their own list: the inner ol counts from 1, the outer bullets then go on,
// and start="7" gives "7.". An empty li prints nothing. Two br in a row give no blank line,
// whereas pre keeps its inner one and loses just the newline right after its tag. References 128
// to 159 are read as windows-1252, so &#150; is byte 0x96, the en dash U+2013. In
// "tag_soup_mismatched_ends" the </p> ends the line although i is still open, which leaves "c" on
// its own.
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
                  "\xE2\x80\xA2 outer\r\n1. inner\r\n\xE2\x80\xA2 next\r\n"},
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
        XhtmlCase{
            "windows_1251_declared",
            std::string("<?xml version=\"1.0\" "
                        "encoding=\"windows-1251\"?><html><body><p>\xCF\xF0\xE8</p></body></html>"),
            "\xD0\x9F\xD1\x80\xD0\xB8\r\n"}));

} // namespace
