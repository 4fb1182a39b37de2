// testbooks.h - books and archives made at test time: zips through libzip, gzip through
// zlib, other encodings through iconv.
#pragma once

#include "book.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace velmora::books::test {

struct Member {
    std::string name;
    std::string data;
    bool stored = false; ///< kept uncompressed (its bytes can then be found and damaged)
};

inline std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

/// A zip of the members in their order.
inline std::string makezip(const std::vector<Member> &members)
{
    char tmpl[] = "/tmp/velmora-books-XXXXXX";
    const int fd = ::mkstemp(tmpl);
    EXPECT_GE(fd, 0);
    ::close(fd);
    int error = 0;
    zip_t *za = zip_open(tmpl, ZIP_TRUNCATE | ZIP_CREATE, &error);
    EXPECT_NE(za, nullptr);
    for (const Member &m : members) {
        zip_source_t *src = zip_source_buffer(za, m.data.data(), m.data.size(), 0);
        const zip_int64_t i = zip_file_add(za, m.name.c_str(), src, ZIP_FL_ENC_UTF_8);
        EXPECT_GE(i, 0) << m.name;
        if (m.stored)
            zip_set_file_compression(za, static_cast<zip_uint64_t>(i), ZIP_CM_STORE, 0);
    }
    EXPECT_EQ(zip_close(za), 0);
    std::string bytes = slurp(tmpl);
    ::unlink(tmpl);
    return bytes;
}

/// One gzip member of data.
inline std::string gzip(const std::string &data)
{
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&z, data.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

/// UTF-8 text in another encoding.
inline std::string encode(const std::string &utf8, const char *encoding)
{
    iconv_t cd = iconv_open(encoding, "UTF-8");
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << encoding;
    std::string out(utf8.size() * 4 + 16, '\0');
    char *in = const_cast<char *>(utf8.data());
    std::size_t inleft = utf8.size();
    char *o = out.data();
    std::size_t oleft = out.size();
    EXPECT_NE(iconv(cd, &in, &inleft, &o, &oleft), static_cast<std::size_t>(-1)) << encoding;
    out.resize(out.size() - oleft);
    iconv_close(cd);
    return out;
}

/// A small FB2 around a body (and a description of its own, when given).
inline std::string
fb2(const std::string &body, const std::string &description = "",
    const std::string &declaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>")
{
    return declaration +
           "\n<FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\" "
           "xmlns:l=\"http://www.w3.org/1999/xlink\"><description>" +
           description + "</description>" + body + "</FictionBook>\n";
}

/// An XHTML document of a spine.
inline std::string xhtml(const std::string &body)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<html "
           "xmlns=\"http://www.w3.org/1999/xhtml\">"
           "<head><title>Not text</title><style>p { x: y }</style></head><body>" +
           body + "</body></html>\n";
}

/// The members of an EPUB: mimetype first, the container, the package, the documents.
/// spine holds the documents' file names under OEBPS/; extra members follow.
inline std::vector<Member> epubmembers(const std::vector<std::pair<std::string, std::string>> &docs,
                                       const std::string &metadata,
                                       const std::string &spineextra = "", bool epub3 = true)
{
    std::string manifest, spine;
    int n = 0;
    for (const auto &[name, data] : docs) {
        const std::string id = "d" + std::to_string(n++);
        manifest +=
            "<item id=\"" + id + "\" href=\"" + name + "\" media-type=\"application/xhtml+xml\"/>";
        spine += "<itemref idref=\"" + id + "\"/>";
    }
    std::vector<Member> m;
    m.push_back({"mimetype", "application/epub+zip", true});
    m.push_back(
        {"META-INF/container.xml",
         "<?xml version=\"1.0\"?><container version=\"1.0\" "
         "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles>"
         "<rootfile full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/>"
         "</rootfiles></container>"});
    m.push_back({"OEBPS/content.opf",
                 std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><package "
                             "xmlns=\"http://www.idpf.org/2007/opf\" "
                             "version=\"") +
                     (epub3 ? "3.0" : "2.0") +
                     "\"><metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">" + metadata +
                     "</metadata><manifest>" + manifest + "</manifest><spine>" + spine +
                     spineextra + "</spine></package>"});
    for (const auto &[name, data] : docs)
        m.push_back({"OEBPS/" + name, data});
    return m;
}

/// The members of an EPUB whose package lists the items (id, href under OEBPS/) in its
/// manifest and, in that order, its spine; the members they name are the caller's to add.
inline std::vector<Member> epubitems(const std::vector<std::pair<std::string, std::string>> &items)
{
    std::string manifest, spine;
    for (const auto &[id, href] : items) {
        manifest += "<item id=\"" + id + "\" href=\"" + href + "\"/>";
        spine += "<itemref idref=\"" + id + "\"/>";
    }
    std::vector<Member> m = epubmembers({}, "");
    std::string &opf = m[2].data;
    opf.replace(opf.find("<manifest>"), 10, "<manifest>" + manifest);
    opf.replace(opf.find("<spine>"), 7, "<spine>" + spine);
    return m;
}

/// The text a file's bytes give.
inline std::string textof(const std::string &bytes, std::size_t limit = kTextLimit)
{
    return readbook(bytes, limit).text;
}

/// The fault a file's bytes give; a reading that succeeds fails the test.
inline Fault faultof(const std::string &bytes, std::size_t limit = kTextLimit)
{
    try {
        (void)readbook(bytes, limit);
    } catch (const BookError &e) {
        return e.fault();
    }
    ADD_FAILURE() << "read without an error";
    return Fault::notext;
}

} // namespace velmora::books::test
