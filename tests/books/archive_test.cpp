// archive_test.cpp - EPUB 2 and 3, zips and gzip: what they hold, what is refused.
#include "testbooks.h"

using namespace velmora::books;
using namespace velmora::books::test;

namespace {

// The second creator carries an opf:role attribute and the first none; the expected author line
// takes both, in document order, joined with a comma and a blank.
const std::string kMetadata =
    "<dc:title>A Title</dc:title><dc:creator>First One</dc:creator>"
    "<dc:creator opf:role=\"aut\">Second Two</dc:creator><dc:language>en</dc:language>";

// Two spine documents, the first with a heading, so that the blank line after a heading and the
// one between documents both show in the text. The empty third argument would be further spine
// entries.
std::string epub(bool epub3 = true)
{
    return makezip(epubmembers(
        {{"one.xhtml", xhtml("<h1>One</h1><p>First.</p>")}, {"two.xhtml", xhtml("<p>Second.</p>")}},
        kMetadata, "", epub3));
}

TEST(Epub, TwoAndThreeGiveTitleAuthorsAndSpineInOrder)
{
    // Both package versions must give the very same reading, so the expectations stand once for
    // the two of them.
    for (const bool epub3 : {false, true}) {
        const Reading r = readbook(epub(epub3));
        EXPECT_EQ(r.kind, Kind::book);
        EXPECT_EQ(r.title, "A Title");
        EXPECT_EQ(r.authors, "First One, Second Two");
        // Title and authors take a line each, then a blank line. The heading is set off by a blank
        // line, the next document starts after another, and the text ends with a single line end.
        EXPECT_EQ(r.text,
                  "A Title\r\nFirst One, Second Two\r\n\r\nOne\r\n\r\nFirst.\r\n\r\nSecond.\r\n");
    }
}

TEST(Epub, NonLinearItemsAndUnknownIdsAreLeftOut)
{
    std::vector<Member> m =
        epubmembers({{"a.xhtml", xhtml("<p>A</p>")}, {"b.xhtml", xhtml("<p>B</p>")}}, "");
    // b becomes non-linear; a spine entry names no item.
    std::string &opf = m[2].data;
    // 21 is the length of the entry searched for, so exactly that element is replaced. Should the
    // helper ever write it differently, find gives npos and replace throws, so the test can't pass
    // by accident. Without metadata there are no title lines, hence a bare A.
    opf.replace(opf.find("<itemref idref=\"d1\"/>"), 21,
                "<itemref idref=\"d1\" linear=\"no\"/><itemref idref=\"zz\"/>");
    EXPECT_EQ(textof(makezip(m)), "A\r\n");
}

TEST(Epub, FoundByContainerWithoutMimetype)
{
    std::vector<Member> m = epubmembers({{"a.xhtml", xhtml("<p>A</p>")}}, "");
    // The first member is the mimetype; without it META-INF/container.xml alone has to lead to the
    // package.
    m.erase(m.begin());
    EXPECT_EQ(textof(makezip(m)), "A\r\n");
}

TEST(Epub, HrefsResolvedFromThePackagesFolder)
{
    // The package lies in OEBPS, so ../Text/ leads to Text/ at the archive's root. %20 becomes a
    // blank and #top is dropped before the member is looked up.
    std::vector<Member> m = epubitems({{"x", "../Text/My%20Chapter.xhtml#top"}});
    m.push_back({"Text/My Chapter.xhtml", xhtml("<p>Found.</p>")});
    EXPECT_EQ(textof(makezip(m)), "Found.\r\n");
}

TEST(Epub, EncryptedSpineDocumentIsProtected)
{
    std::vector<Member> m = epubmembers({{"a.xhtml", xhtml("<p>A</p>")}}, "");
    // The URI counts from the archive's root, not from the package's folder, so it is written
    // OEBPS/a.xhtml where the manifest says a.xhtml.
    m.push_back({"META-INF/encryption.xml",
                 "<encryption xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\" "
                 "xmlns:enc=\"http://www.w3.org/2001/04/xmlenc#\"><enc:EncryptedData>"
                 "<enc:EncryptionMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#aes128-cbc\"/>"
                 "<enc:CipherData><enc:CipherReference URI=\"OEBPS/a.xhtml\"/></enc:CipherData>"
                 "</enc:EncryptedData></encryption>"});
    const std::string bytes = makezip(m);
    EXPECT_EQ(faultof(bytes), Fault::protectedbook);
    // The catch alone would prove nothing if no error came; the faultof check above makes sure one
    // does. Here only the wording shown to the user is looked at.
    try {
        (void)readbook(bytes);
    } catch (const BookError &e) {
        EXPECT_NE(std::string(e.what()).find("protected"), std::string::npos);
    }
}

TEST(Epub, FontObfuscationAloneIsNoDrm)
{
    std::vector<Member> m = epubmembers({{"a.xhtml", xhtml("<p>A</p>")}}, "");
    // Two entries that must not stop the reading: a font under the font embedding algorithm, and
    // an image under real AES. What decides is whether a document of the spine is encrypted, not
    // whether the list is there or which cipher it names.
    m.push_back({"META-INF/encryption.xml",
                 "<encryption xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\" "
                 "xmlns:enc=\"http://www.w3.org/2001/04/xmlenc#\"><enc:EncryptedData>"
                 "<enc:EncryptionMethod Algorithm=\"http://www.idpf.org/2008/embedding\"/>"
                 "<enc:CipherData><enc:CipherReference URI=\"OEBPS/font.otf\"/></enc:CipherData>"
                 "</enc:EncryptedData><enc:EncryptedData>"
                 "<enc:EncryptionMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#aes128-cbc\"/>"
                 "<enc:CipherData><enc:CipherReference URI=\"OEBPS/image.jpg\"/></enc:CipherData>"
                 "</enc:EncryptedData></encryption>"});
    m.push_back({"OEBPS/font.otf", "\x01\x02"});
    EXPECT_EQ(textof(makezip(m)), "A\r\n");
}

TEST(Epub, WithoutTextIsNoText)
{
    // The metadata gives a title and authors, yet they don't count as text: a book whose documents
    // hold only a picture is still refused.
    EXPECT_EQ(
        faultof(makezip(epubmembers({{"a.xhtml", xhtml("<img src=\"x.png\"/>")}}, kMetadata))),
        Fault::notext);
    std::vector<Member> m = epubmembers({}, "");
    m.erase(m.begin() + 2); // no package document
    EXPECT_EQ(faultof(makezip(m)), Fault::notext);
}

TEST(Epub, ItsLinkedStylesheetsHideWhatTheySayNone)
{
    // Four links, each with its own point: a path relative to the document's folder, an alternate
    // sheet that must not apply, a sheet that does not exist and must not be an error, and a rel
    // in another letter case with a path from the archive's root.
    const std::string head =
        "<html><head><link rel=\"stylesheet\" href=\"../Styles/book.css\"/>"
        "<link rel=\"alternate stylesheet\" href=\"../Styles/other.css\"/>"
        "<link rel=\"stylesheet\" href=\"missing.css\"/>"
        "<link rel=\"Stylesheet\" type=\"text/css\" href=\"/Styles/more.css\"/>"
        "</head><body>";
    std::vector<Member> m =
        epubitems({{"a", "Text/a.xhtml"}, {"b", "Text/b.xhtml"}, {"c", "c.xhtml"}});
    m.push_back({"OEBPS/Styles/book.css", ".toc, #cover { display: none } .shown { color: red }"});
    // If this alternate sheet were applied, the paragraph One would vanish from the text.
    m.push_back({"OEBPS/Styles/other.css", ".shown { display: none }"});
    m.push_back({"Styles/more.css", "p.aside { display: none }"});
    m.push_back(
        {"OEBPS/Text/a.xhtml", head + "<div id=\"cover\"><p>Cover</p></div><p "
                                      "class=\"shown\">One</p><p class=\"aside\">Aside</p>"
                                      "<ul class=\"toc\"><li>Contents</li></ul></body></html>"});
    m.push_back(
        {"OEBPS/Text/b.xhtml", head + "<p class=\"toc\">Again</p><p>Two</p></body></html>"});
    // A document that links none: the rules of another document's sheets are not its own.
    m.push_back({"OEBPS/c.xhtml", "<html><body><p class=\"toc\">Three</p></body></html>"});
    // From a.xhtml the cover and the list go by book.css and the aside by more.css, which leaves
    // One. Again goes the same way in b.xhtml, while Three has the same class but stays.
    EXPECT_EQ(textof(makezip(m)), "One\r\n\r\nTwo\r\n\r\nThree\r\n");
}

TEST(Zip, PicksTheFirstFb2ThenTxtThenTheOnlyMember)
{
    const std::string book = fb2("<body><p>From the FB2.</p></body>");
    // The FB2 wins although a .txt stands before it, its extension counts in any letter case and
    // inside a folder, and the later b.fb2 is not taken.
    EXPECT_EQ(textof(makezip({{"readme.txt", "plain"},
                              {"a/book.FB2", book},
                              {"b.fb2", "<FictionBook><body><p>second"}})),
              "From the FB2.\r\n");
    const Reading txt = readbook(makezip({{"pic.jpg", "JPEG"}, {"book.txt", "A plain text.\r\n"}}));
    EXPECT_EQ(txt.kind, Kind::packed);
    EXPECT_EQ(txt.text, "A plain text.\r\n");
    // The folder's own entry is not counted, so noname is the only member and is taken without a
    // known extension. With two such members, as below, there is no choice to make and the fault
    // is notext.
    const Reading only = readbook(makezip({{"folder/", ""}, {"folder/noname", "\xCF\xF0\xE8"}}));
    EXPECT_EQ(only.kind, Kind::packed);
    EXPECT_EQ(only.text, "\xCF\xF0\xE8"); // its bytes as they are, for today's charset rules
    EXPECT_EQ(faultof(makezip({{"a.jpg", "x"}, {"b.png", "y"}})), Fault::notext);
}

TEST(Gzip, EveryMemberInflatedThenReadAgain)
{
    // Gzip members may simply follow one another in a file; their contents are joined with nothing
    // between them.
    const Reading two = readbook(gzip("first ") + gzip("second"));
    EXPECT_EQ(two.kind, Kind::packed);
    EXPECT_EQ(two.text, "first second");
    EXPECT_EQ(readbook(gzip(fb2("<body><p>packed</p></body>"))).text, "packed\r\n");
    // A zip in a gzip: two containers.
    EXPECT_EQ(readbook(gzip(makezip({{"b.fb2", fb2("<body><p>deep</p></body>")}}))).text,
              "deep\r\n");
}

TEST(Containers, APackedTextEndsAtItsFirstNul)
{
    // What follows the NUL is never inflated: neither its size nor its damage counts.
    const std::string text = std::string("a text\0", 7) + std::string(std::size_t{8} << 20, '\0');
    const std::string gz = gzip(text);
    // The same text in four wrappings: a whole gzip, one cut in half, a zip, and a zip in a gzip.
    // The cut one would be damaged if it were read to its end.
    std::vector<std::string> packed = {
        gz,
        gz.substr(0, gz.size() / 2),
        makezip({{"book.txt", text}}),
        gzip(makezip({{"book.txt", text}})),
    };
    // The third field stores the member uncompressed, so its bytes can be found and changed in the
    // archive. The changed y lies after the NUL, so the wrong CRC must go unnoticed.
    std::string badcrc =
        makezip({{"book.txt", std::string("a text\0", 7) + std::string(200000, 'y'), true}});
    badcrc[badcrc.rfind("yyy")] = 'z';
    packed.push_back(badcrc);
    for (const std::string &bytes : packed) {
        // The limit of 1 MiB is far below the 8 MiB of NULs, so inflating on past the first one
        // would end in toolarge.
        const Reading r = readbook(bytes, std::size_t{1} << 20);
        EXPECT_EQ(r.kind, Kind::packed);
        EXPECT_EQ(r.text, "a text");
    }
    // A NUL far into the text: the text before it still counts against the limit.
    EXPECT_EQ(faultof(gzip(std::string(std::size_t{2} << 20, 'x') + '\0'), std::size_t{1} << 20),
              Fault::toolarge);
    // A book keeps its NULs for its own rules.
    EXPECT_EQ(textof(gzip(fb2(std::string(std::string_view("<body><p>a\0b</p></body>", 23))))),
              "ab\r\n");
}

TEST(Containers, AtMostTwoDeep)
{
    const std::string inner = makezip({{"b.fb2", fb2("<body><p>x</p></body>")}});
    // Two zips, one in the other, are still allowed. The inner one is known by its bytes: its name
    // ends in .txt.
    EXPECT_EQ(textof(makezip({{"inner.zip.txt", inner}})), "x\r\n");
    // Three containers are one too many, whatever their kinds: gzip, gzip, zip here, and zip, zip,
    // gzip below.
    EXPECT_EQ(faultof(gzip(gzip(inner))), Fault::toodeep);
    EXPECT_EQ(faultof(makezip({{"a.txt", makezip({{"b.txt", gzip("x")}})}})), Fault::toodeep);
}

TEST(Damaged, ArchivesAreRefusedWhole)
{
    const std::string zip =
        makezip({{"book.txt", std::string(2000, 'a') + "MARK" + std::string(2000, 'b'), true}});
    // No central directory.
    EXPECT_EQ(faultof(zip.substr(0, zip.size() / 2)), Fault::damaged);
    // A member whose CRC differs.
    std::string badcrc = zip;
    // MARK becomes NARK: the length stays the same, so only the CRC can tell.
    badcrc[badcrc.find("MARK")] = 'N';
    EXPECT_EQ(faultof(badcrc), Fault::damaged);
    // A member that does not inflate.
    std::string deflated = makezip({{"book.txt", std::string(5000, 'x') + "tail"}});
    // XOR with a value that is not zero changes a byte whatever it held, so the damage doesn't
    // depend on what the compressor wrote there.
    deflated[60] = static_cast<char>(deflated[60] ^ 0x5A);
    deflated[61] = static_cast<char>(deflated[61] ^ 0xA5);
    EXPECT_EQ(faultof(deflated), Fault::damaged);
    // A truncated gzip, a gzip with a damaged CRC.
    const std::string gz = gzip(std::string(10000, 'q'));
    // A gzip ends in 8 bytes, the CRC and then the size, 4 each. Cutting 5 takes the size and one
    // byte of the CRC, although all the data is there.
    EXPECT_EQ(faultof(gz.substr(0, gz.size() - 5)), Fault::damaged);
    // The two signature bytes alone already make it a gzip, so this is damaged and not a plain
    // text.
    EXPECT_EQ(faultof(gz.substr(0, 2)), Fault::damaged);
    std::string gzcrc = gz;
    // Sixth from the end is the third byte of the CRC; the data and the size stay right.
    gzcrc[gzcrc.size() - 6] = static_cast<char>(gzcrc[gzcrc.size() - 6] ^ 1);
    EXPECT_EQ(faultof(gzcrc), Fault::damaged);
}

TEST(Plain, IsReturnedUntouched)
{
    // A plain text is not cut at its NUL as a packed one is, and neither the line end nor a byte
    // that is no UTF-8 is converted.
    const std::string bytes = std::string("plain\0with NUL\r\n\xFF", 18);
    const Reading r = readbook(bytes);
    EXPECT_EQ(r.kind, Kind::plain);
    EXPECT_EQ(r.text, bytes);
    // The quick look at the bytes has to agree with readbook, which calls the same bytes plain.
    EXPECT_FALSE(looksbook(bytes.data(), bytes.size()));
}

} // namespace
