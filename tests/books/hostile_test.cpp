// hostile_test.cpp - files made to hurt a reader: bombs, entity tricks, deep nesting, huge
// pictures, thousands of entries. Each is made here, at test time.
#include "testbooks.h"

#include <cstring>

using namespace velmora::books;
using namespace velmora::books::test;

namespace {

TEST(Hostile, InflationStopsAtTheLimit)
{
    // 20 MiB of blanks in a gzip of some 20 KiB, read with a 4 MiB limit.
    const std::string bomb = gzip(std::string(std::size_t{20} << 20, ' '));
    EXPECT_LT(bomb.size(), std::size_t{1} << 20);
    EXPECT_EQ(faultof(bomb, std::size_t{4} << 20), Fault::toolarge);
    // The same bomb inside a zip, its declared size as it is and made huge: no room is
    // taken for what a member says, the inflation itself stops at the limit.
    const std::string zip = makezip({{"bomb.txt", std::string(std::size_t{20} << 20, ' ')}});
    EXPECT_EQ(faultof(zip, std::size_t{4} << 20), Fault::toolarge);
    std::string huge = zip;
    const std::size_t central = huge.find(std::string("PK\x01\x02", 4));
    ASSERT_NE(central, std::string::npos);
    std::memcpy(&huge[central + 24], "\xF0\xFF\xFF\xFF", 4);
    std::memcpy(&huge[22], "\xF0\xFF\xFF\xFF", 4);
    try {
        (void)readbook(huge, std::size_t{4} << 20);
        ADD_FAILURE() << "read without an error";
    } catch (const BookError &e) {
        EXPECT_TRUE(e.fault() == Fault::toolarge || e.fault() == Fault::damaged) << e.what();
    }
    // A book whose text passes the limit.
    std::string paragraphs;
    for (int i = 0; i < 2000; ++i)
        paragraphs += "<p>" + std::string(1000, 'x') + "</p>";
    EXPECT_EQ(faultof(fb2("<body>" + paragraphs + "</body>"), std::size_t{1} << 20),
              Fault::toolarge);
}

TEST(Hostile, EntityExpansionIsBounded)
{
    std::string doctype = "<!DOCTYPE FictionBook [<!ENTITY lol \"lol\">";
    for (int i = 1; i <= 9; ++i) {
        doctype += "<!ENTITY lol" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k)
            doctype += "&lol" + (i == 1 ? std::string() : std::to_string(i - 1)) + ";";
        doctype += "\">";
    }
    doctype += "]>";
    // A billion lols: the expansion stops at its bound, what is left stays as written.
    const std::string text = textof("<?xml version=\"1.0\"?>" + doctype +
                                    "<FictionBook><body><p>&lol9;</p></body></FictionBook>");
    EXPECT_LT(text.size(), std::size_t{2} << 20);
    EXPECT_EQ(text.substr(0, 9), "lollollol");
    EXPECT_NE(text.find("&lol"), std::string::npos);
    // An entity that names itself.
    EXPECT_LT(textof("<!DOCTYPE FictionBook [<!ENTITY a "
                     "\"x&a;\">]><FictionBook><body><p>&a;</p></body></FictionBook>")
                  .size(),
              100u);
}

TEST(Hostile, EntitiesGiveEveryLetterWithinTheirBound)
{
    // Ten levels of four copies: 4^10 = 1,048,576 letters, the whole bound, every one given
    // however much replacement text the levels in between hold.
    std::string doctype = "<!DOCTYPE FictionBook [<!ENTITY e0 \"a\">";
    for (int i = 1; i <= 10; ++i) {
        const std::string below = "&e" + std::to_string(i - 1) + ";";
        doctype += "<!ENTITY e" + std::to_string(i) + " \"" + below + below + below + below + "\">";
    }
    doctype += "]>";
    const std::string text =
        textof(doctype + "<FictionBook><body><p>&e10;</p></body></FictionBook>");
    EXPECT_EQ(text, std::string(std::size_t{1} << 20, 'a') + "\r\n");
    // One letter more than the bound: the last reference stays as it is written.
    EXPECT_EQ(textof(doctype + "<FictionBook><body><p>&e10;&e0;</p></body></FictionBook>"),
              std::string(std::size_t{1} << 20, 'a') + "&e0;\r\n");
}

TEST(Hostile, ExternalEntitiesAndDtdsAreNeverRead)
{
    char path[] = "/tmp/velmora-secret-XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "SECRET", 6), 6);
    ::close(fd);
    const std::string doc =
        std::string("<?xml version=\"1.0\"?><!DOCTYPE FictionBook SYSTEM \"file://") + path +
        "\" [<!ENTITY e SYSTEM \"file://" + path + "\"><!ENTITY % p SYSTEM \"file://" + path +
        "\"> %p;]><FictionBook><body><p>a&e;b</p></body></FictionBook>";
    const std::string text = textof(doc);
    ::unlink(path);
    EXPECT_EQ(text.find("SECRET"), std::string::npos) << text;
    EXPECT_EQ(text, "a&e;b\r\n");
}

TEST(Hostile, DeepNestingNeedsNoStack)
{
    std::string open, close;
    for (int i = 0; i < 300000; ++i) {
        open += "<section>";
        close += "</section>";
    }
    EXPECT_EQ(textof(fb2("<body>" + open + "<p>deep</p>" + close + "</body>")), "deep\r\n");
    // Never closed, in an EPUB's document.
    std::string divs;
    for (int i = 0; i < 300000; ++i)
        divs += "<div><span>";
    EXPECT_EQ(textof(makezip(epubmembers({{"a.xhtml", "<html><body>" + divs + "x"}}, ""))),
              "x\r\n");
}

TEST(Hostile, StrayEndTagsUnderADeepStack)
{
    // 1000 open elements, then a million end tags of nothing open: each is ignored.
    std::string doc = "<body>";
    for (int i = 0; i < 1000; ++i)
        doc += "<div>";
    doc += "a";
    for (int i = 0; i < 1000000; ++i)
        doc += "</x>";
    doc += "<p>b</p>";
    EXPECT_EQ(textof(makezip(epubmembers({{"a.xhtml", doc}}, ""))), "a\r\nb\r\n");
}

TEST(Hostile, HugeBase64PictureIsPassedOver)
{
    std::string picture(std::size_t{45} << 20, 'A');
    for (std::size_t i = 76; i < picture.size(); i += 77)
        picture[i] = '\n';
    EXPECT_EQ(textof(fb2("<body><p>text</p></body><binary id=\"p\" content-type=\"image/png\">" +
                         picture + "</binary>")),
              "text\r\n");
}

TEST(Hostile, SpineNamingOneDocumentThousandsOfTimes)
{
    std::string again;
    for (int i = 0; i < 20000; ++i)
        again += "<itemref idref=\"d0\"/>";
    EXPECT_EQ(textof(makezip(epubmembers({{"a.xhtml", xhtml("<p>once</p>")}}, "", again))),
              "once\r\n");
}

TEST(Hostile, SeventyThousandEntries)
{
    std::vector<Member> m;
    for (int i = 0; i < 70000; ++i)
        m.push_back({"pic" + std::to_string(i) + ".jpg", "x", true});
    m.push_back({"book.fb2", fb2("<body><p>found</p></body>")});
    EXPECT_EQ(textof(makezip(m)), "found\r\n");
}

TEST(Hostile, OverlappingEntries)
{
    // Two central directory entries that point at the same local header and data: each
    // member is read at most once, and the text stays bounded.
    const std::string one = makezip({{"a.txt", std::string(100000, 'z')}, {"b.txt", "small"}});
    std::string zip = one;
    // The central directory's second entry is made to point at offset 0, the first member.
    const std::size_t cd = zip.find(std::string("PK\x01\x02", 4));
    const std::size_t second = zip.find(std::string("PK\x01\x02", 4), cd + 4);
    ASSERT_NE(second, std::string::npos);
    std::memset(&zip[second + 42], 0, 4);
    try {
        const Reading r = readbook(zip);
        EXPECT_LE(r.text.size(), 100000u);
    } catch (const BookError &e) {
        EXPECT_EQ(e.fault(), Fault::damaged);
    }
}

TEST(Hostile, GarbageNeverCrashes)
{
    // Every prefix of small books and archives: a clean error or a text, never a crash.
    const std::vector<std::string> seeds = {
        makezip(epubmembers({{"a.xhtml", xhtml("<p>A</p>")}}, "<dc:title>T</dc:title>")),
        gzip(fb2("<body><p>x</p></body>")),
        fb2("<body><section><title><p>t</p></title><p>x</p></section></body>")};
    for (const std::string &s : seeds)
        for (std::size_t n = 0; n <= s.size(); n += 7) {
            try {
                (void)readbook(s.substr(0, n));
            } catch (const BookError &) {
            }
        }
}

} // namespace
