#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into corpus/<target>/ (run from anywhere)."""
import gzip
import io
import os
import struct
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))


def put(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def breaking():
    # First byte: width - 1.
    cases = {
        "table-1": (10, b"ab\r\ncd\r\nefghijklmnop"),
        "table-2": (10, b"The quick brown fox jumps"),
        "table-3": (12, b"abc def.ghijkl"),
        "paragraphs": (60, b"Para one.\r\n\r\nPara two."),
        "hard-cut": (10, b"abcdefghijklmnopqrstuvwxyz"),
        "two-blanks": (6, b"Hello  world"),
        "lf-cr": (3, b"ab\ncd\ref"),
        "lf-then-cr": (10, b"a\n\rb"),
        "nul": (10, b"xy\0zz\r\nmore"),
        "empty": (60, b""),
        "only-cr": (5, b"\r" * 40),
        "only-lf": (200, b"\n" * 40),
        "punctuation": (7, b"a;b,c.d e;f,g.h i;;,,..  "),
        "width-1": (1, b"ab \r\n.,;x"),
        # UTF-8: the same bytes are also broken by character.
        "utf8-cyrillic": (7, "Привет, мир! Ещё раз\r\nсначала".encode("utf-8")),
        "utf8-bom": (5, b"\xef\xbb\xbf" + "€uro 😀 x".encode("utf-8")),
        "utf8-ill-formed": (3, b"\xd0\r\n\x80\xbf\xc0\xaf\xed\xa0\x80\xf4\x90\x80\x80\xe2\x82 a"),
        "utf8-long": (60, ("ёлка " * 40 + "中文字 " * 30).encode("utf-8")),
    }
    for name, (width, text) in cases.items():
        put("breaking", name, bytes([width - 1]) + text)


def findtext():
    # Byte 0: pattern length - 1, byte 1: start line, then the pattern, then LF-separated lines.
    cases = {
        "cat": (b"cat", 0, [b"a bat sat"]),
        "dog": (b"cat", 0, [b"dog", b"ca"]),
        "exact-2": (b"ab", 0, [b"xacy", b"xaby"]),
        "heart": (b"heart", 0, [b"hear", b"he art", b"heard"]),
        "split": (b"cat", 0, [b"the ca", b"cow"]),
        "gamma": (b"gamma", 1, [b"alpha", b"beta", b"gamma", b"delta", b"", b"", b""]),
        "long": (b"x" * 32, 0, [b"x" * 26 + b"yyyyyy", b"x" * 25 + b"y" * 7]),
        "empty-lines": (b"a", 0, [b"", b"", b"the the", b"mat"]),
    }
    for name, (pattern, start, lines) in cases.items():
        put("findtext", name, bytes([len(pattern) - 1, start]) + pattern + b"\n".join(lines))
    # The top bit of byte 0: the search by UTF-8 character (the length stays in bytes).
    utf8 = {
        "utf8-cyrillic": ("кот".encode(), 0, ["кит".encode(), "кoт".encode()]),
        "utf8-wide": ("日本😀".encode(), 0, ["日本😁".encode(), "x日本人".encode()]),
        "utf8-lone": (b"\xb6\xb6", 0, [b"\xd0\xb6\xb6", b"x\xd0", b"\xb6\xb6"]),
        "utf8-illformed": (b"a\xe9b\xc0\xaf", 0, [b"a\xe8b\xc0\xaf", b"\xed\xa0\x80"]),
    }
    for name, (pattern, start, lines) in utf8.items():
        put("findtext", name,
            bytes([0x80 | (len(pattern) - 1), start]) + pattern + b"\n".join(lines))


def books():
    def makezip(members):
        out = io.BytesIO()
        with zipfile.ZipFile(out, "w") as z:
            for name, data, method in members:
                info = zipfile.ZipInfo(name, date_time=(2026, 1, 1, 0, 0, 0))
                info.compress_type = method
                z.writestr(info, data)
        return out.getvalue()

    def gz(data):
        return gzip.compress(data, mtime=0)

    stored, deflated = zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED
    fb2 = ("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<FictionBook><description><title-info>"
           "<author><first-name>A</first-name><last-name>B</last-name></author>"
           "<book-title>T</book-title></title-info></description><body><title><p>Head</p></title>"
           "<section><p>a &amp; b&nbsp;c&#x416;</p><poem><stanza><v>v1</v></stanza></poem>"
           "<table><tr><td>x</td><td>y</td></tr></table><empty-line/><subtitle>s</subtitle></section>"
           "</body><body name=\"notes\"><section><p>n</p></section></body>"
           "<binary id=\"i\">QUJD</binary></FictionBook>\n").encode()
    xhtml = ("<?xml version=\"1.0\"?><html><head><title>x</title><style>p{}</style></head><body>"
             "<h1>One</h1><p>para<br/>two &mdash; &hellip;</p><ol start=\"3\"><li>i</li></ol><ul><li>u</li></ul>"
             "<pre>\n a\n\nb</pre><table><tr><th>h</th><td>d</td></tr></table><div>t<P>soup<b>x</p>"
             "</body></html>").encode()
    container = (b"<?xml version=\"1.0\"?><container><rootfiles>"
                 b"<rootfile full-path=\"OEBPS/content.opf\"/></rootfiles></container>")
    opf = (b"<package><metadata><dc:title>T</dc:title><dc:creator>C</dc:creator></metadata>"
           b"<manifest><item id=\"a\" href=\"a.xhtml\"/><item id=\"b\" href=\"b%20c.xhtml\"/></manifest>"
           b"<spine><itemref idref=\"a\"/><itemref idref=\"b\" linear=\"no\"/><itemref idref=\"a\"/></spine>"
           b"</package>")
    epub = [("mimetype", b"application/epub+zip", stored), ("META-INF/container.xml", container, deflated),
            ("OEBPS/content.opf", opf, deflated), ("OEBPS/a.xhtml", xhtml, deflated),
            ("OEBPS/b c.xhtml", b"<p>b</p>", stored)]
    encryption = (b"<encryption><EncryptedData><EncryptionMethod Algorithm=\"x\"/><CipherData>"
                  b"<CipherReference URI=\"OEBPS/a.xhtml\"/></CipherData></EncryptedData></encryption>")
    put("books", "fb2", fb2)
    put("books", "fb2-1251", fb2.replace(b"utf-8", b"windows-1251").replace(b"Head", "Глава".encode("cp1251")))
    put("books", "fb2-utf16", b"\xff\xfe" + fb2.decode().replace("utf-8", "utf-16").encode("utf-16-le"))
    put("books", "fb2-doctype", b"<?xml version=\"1.0\"?><!DOCTYPE FictionBook [<!ENTITY e \"x\">]>"
                                b"<FictionBook><body><p>&e;</p></body></FictionBook>")
    put("books", "xhtml", xhtml)
    put("books", "epub", makezip(epub))
    put("books", "epub-drm", makezip(epub + [("META-INF/encryption.xml", encryption, deflated)]))
    put("books", "fb2-zip", makezip([("x.txt", b"t", stored), ("book.fb2", fb2, deflated)]))
    put("books", "txt-zip", makezip([("book.txt", b"plain text\r\n", deflated)]))
    put("books", "fb2-gz", gz(fb2))
    put("books", "txt-gz-two", gz(b"one ") + gz(b"two"))
    put("books", "zip-gz", gz(makezip([("book.fb2", fb2, deflated)])))
    put("books", "plain", b"Just a text.\r\n")


def settings():
    def block(**kw):
        v = dict(savedhshift=0, savedvshift=0, srcright=1024, srcbottom=768, srcleft=0,
                 srctop=0, maxsymbols=60, charset=0, numstrings=32, interval=24, reserved1=0,
                 textleft=0, scrolly=768, boldflag=1, bgcolor=0, fontcolor=0x800080,
                 fontsize=14, speed=145, hshift=0, vshift=0, bookmark1=0, bookmark2=0,
                 bookmark3=0, reserved2=0, fontmode=1, bgmode=0, reserved3=1,
                 fontname=b"ms sans serif")
        v.update(kw)
        ints = struct.pack("<23i", *(v[k] for k in (
            "savedhshift", "savedvshift", "srcright", "srcbottom", "srcleft", "srctop",
            "maxsymbols", "charset", "numstrings", "interval", "reserved1", "textleft",
            "scrolly", "boldflag", "bgcolor", "fontcolor", "fontsize", "speed", "hshift",
            "vshift", "bookmark1", "bookmark2", "bookmark3")))
        name = v["fontname"][:255]
        tail = struct.pack("4B", v["reserved2"], v["fontmode"], v["bgmode"], v["reserved3"])
        data = ints + tail + bytes([len(name)]) + name.ljust(255, b"\0") + bytes(104)
        assert len(data) == 456
        return data

    cases = {
        "startup": block(),
        "russian": block(charset=204, bookmark2=120),
        "oem": block(charset=255, bgcolor=0xFFFFFF, fontcolor=0xFF),
        "charset-300": block(charset=300),
        "speed-205": block(speed=205),
        "speed-206": block(speed=206),
        "numstrings-0": block(numstrings=0),
        "numstrings-101": block(numstrings=101),
        "numstrings-negative": block(numstrings=-5),
        "fontsize-8": block(fontsize=8, interval=10),
        "fontsize-200": block(fontsize=200, interval=250, numstrings=100),
        "big-monitor": block(srcright=1920, srcbottom=1080, scrolly=1080),
        "shifts": block(savedhshift=1000, savedvshift=1000, hshift=5000, vshift=-5000),
        "width-1": block(maxsymbols=1),
        "bookmarks": block(bookmark1=5, bookmark2=-1, bookmark3=1 << 30),
        "system-colours": block(bgcolor=-0x7FFFFFF1, fontcolor=0x1FFFFFFF),
        "italic": block(boldflag=0, fontname=b"DejaVu Serif"),
        "short": block()[:100],
    }
    for name, data in cases.items():
        put("settings", name, data)


breaking()
findtext()
settings()
books()
