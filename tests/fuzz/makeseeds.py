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
    seedbooks(makezip, gz)


def seedbooks(makezip, gz):
    """Books of some tens of KiB, made as real ones are: an EPUB 3 with a navigation
    document, linked and inline stylesheets, chapters with headings, lists, tables, notes
    and pictures; an EPUB 2 with an NCX, Windows-1252 chapters and an obfuscated font; a
    long spine naming members that are not there; an FB2 in Windows-1251 with sections,
    poems, notes, a DOCTYPE's entities and a picture; the same FB2 packed in gzip."""
    words = ("the river ran past the mill and the miller s daughter counted the sacks "
             "while her brother read aloud from an old almanac of storms harvests and "
             "fairs that nobody in the village remembered any longer").split()
    cyr = ("река текла мимо мельницы и дочь мельника считала мешки пока брат читал вслух "
           "старый календарь бурь урожаев и ярмарок которых никто в деревне не помнил").split()

    def prose(vocabulary, seed, count):
        out, k = [], seed
        for i in range(count):
            k = (k * 1103515245 + 12345) % (1 << 31)
            out.append(vocabulary[k % len(vocabulary)])
            if i % 11 == 10:
                out[-1] += ","
        return " ".join(out).capitalize() + "."

    stored, deflated = zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED
    container = (b'<?xml version="1.0"?><container version="1.0" '
                 b'xmlns="urn:oasis:names:tc:opendocument:xmlns:container"><rootfiles>'
                 b'<rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/>'
                 b'</rootfiles></container>')

    # EPUB 3.
    chapters = []
    for c in range(6):
        body = [f'<section epub:type="chapter" id="ch{c}"><h1 class="title">Chapter {c + 1}</h1>']
        body.append(f'<p class="epigraph"><i>{prose(words, c, 12)}</i></p>')
        for p in range(14):
            body.append(f"<p>{prose(words, c * 100 + p, 40 + p * 3)}"
                        f'<a epub:type="noteref" href="notes.xhtml#n{c}{p}">{p}</a></p>')
            if p == 4:
                body.append('<ol start="3"><li><p>' + prose(words, p, 9) + "</p></li><li>" +
                            prose(words, p + 1, 7) + '</li><li value="9"><div>' +
                            prose(words, p + 2, 5) + "</div><ul><li>" + prose(words, p, 4) +
                            "</li></ul></li></ol>")
            if p == 8:
                body.append('<table><tr><th>Year</th><th>Harvest</th><th></th></tr>' +
                            "".join(f"<tr><td>{1900 + r}</td><td><p>{prose(words, r, 3)}</p>"
                                    f"<p>{r * 7} sacks</p></td><td></td></tr>" for r in range(5)) +
                            "</table>")
            if p == 11:
                body.append(f'<div class="pagebreak" style="display:none">{c}</div>'
                            f'<figure><img src="../Images/mill.png" alt="The mill"/><figcaption>'
                            f"{prose(words, c, 6)}</figcaption></figure>")
        body.append("<pre>  the almanac, page 12\n  storms: 3\n  fairs:  2</pre></section>")
        chapters.append(
            '<?xml version="1.0" encoding="utf-8"?>\n<!DOCTYPE html>\n<html '
            'xmlns="http://www.w3.org/1999/xhtml" xmlns:epub="http://www.idpf.org/2007/ops">'
            f'<head><title>Chapter {c + 1}</title><link rel="stylesheet" type="text/css" '
            'href="../Styles/book.css"/><style>.hidden{display:none}</style></head><body>' +
            "\n".join(body) + "</body></html>\n")
    nav = ('<?xml version="1.0" encoding="utf-8"?><html xmlns="http://www.w3.org/1999/xhtml" '
           'xmlns:epub="http://www.idpf.org/2007/ops"><head><title>Contents</title></head><body>'
           '<nav epub:type="toc" id="toc" class="toc"><ol>' +
           "".join(f'<li><a href="Text/ch{c}.xhtml">Chapter {c + 1}</a></li>' for c in range(6)) +
           "</ol></nav></body></html>")
    notes = ('<?xml version="1.0" encoding="utf-8"?><html xmlns="http://www.w3.org/1999/xhtml">'
             "<body><aside>" + "".join(f'<p id="n{c}{p}">{p}. {prose(words, c + p, 8)}</p>'
                                       for c in range(6) for p in range(0, 14, 5)) +
             "</aside></body></html>")
    css = (".toc { display: none } p.epigraph { font-style: italic } .pagebreak{display:none}\n"
           "@media print { .title { display: none } } h1 { text-align: center }")
    items = "".join(f'<item id="ch{c}" href="Text/ch{c}.xhtml" media-type="application/xhtml+xml"/>'
                    for c in range(6))
    opf = ('<?xml version="1.0" encoding="UTF-8"?><package xmlns="http://www.idpf.org/2007/opf" '
           'version="3.0" unique-identifier="id"><metadata xmlns:dc="http://purl.org/dc/elements/1.1/">'
           '<dc:identifier id="id">urn:uuid:0</dc:identifier><dc:title>The Mill &amp; the River'
           '</dc:title><dc:creator>Anna Miller</dc:creator><dc:creator>Ben Miller</dc:creator>'
           '<dc:language>en</dc:language></metadata><manifest>'
           '<item id="nav" href="nav.xhtml" properties="nav" media-type="application/xhtml+xml"/>'
           '<item id="css" href="Styles/book.css" media-type="text/css"/>' + items +
           '<item id="notes" href="Text/notes.xhtml" media-type="application/xhtml+xml"/>'
           '<item id="png" href="Images/mill.png" media-type="image/png"/></manifest><spine>'
           '<itemref idref="nav" linear="no"/>' +
           "".join(f'<itemref idref="ch{c}"/>' for c in range(6)) +
           '<itemref idref="notes"/></spine></package>')
    png = b"\x89PNG\r\n\x1a\n" + bytes(range(256)) * 8
    epub3 = [("mimetype", b"application/epub+zip", stored),
             ("META-INF/container.xml", container, deflated),
             ("OEBPS/content.opf", opf.encode(), deflated),
             ("OEBPS/nav.xhtml", nav.encode(), deflated),
             ("OEBPS/Styles/book.css", css.encode(), deflated)]
    epub3 += [(f"OEBPS/Text/ch{c}.xhtml", ch.encode(), deflated) for c, ch in enumerate(chapters)]
    epub3 += [("OEBPS/Text/notes.xhtml", notes.encode(), deflated),
              ("OEBPS/Images/mill.png", png, stored)]
    put("books", "book-epub3", makezip(epub3))

    # EPUB 2: an NCX, chapters in Windows-1252, an obfuscated font.
    ch1252 = []
    for c in range(4):
        paras = "".join(f"<p>\u201c{prose(words, c * 50 + p, 30)}\u201d \u2014 caf\u00e9 "
                        f"na\u00efve &#150; &hellip;</p>" for p in range(12))
        ch1252.append(('<?xml version="1.0" encoding="windows-1252"?><html><head><title>x</title>'
                       f'</head><body><h2>Part {c + 1}</h2>{paras}<dl><dt>mill</dt><dd>'
                       f"{prose(words, c, 6)}</dd></dl></body></html>").encode("cp1252"))
    ncx = ('<?xml version="1.0"?><ncx><navMap>' +
           "".join(f'<navPoint id="p{c}"><navLabel><text>Part {c + 1}</text></navLabel>'
                   f'<content src="part{c}.html"/></navPoint>' for c in range(4)) +
           "</navMap></ncx>")
    opf2 = ('<?xml version="1.0"?><package version="2.0" xmlns="http://www.idpf.org/2007/opf">'
            '<metadata><dc:title xmlns:dc="http://purl.org/dc/elements/1.1/">Almanac</dc:title>'
            '</metadata><manifest><item id="ncx" href="toc.ncx" media-type="application/x-dtbncx+xml"/>' +
            "".join(f'<item id="p{c}" href="part{c}.html" media-type="application/xhtml+xml"/>'
                    for c in range(4)) +
            '<item id="f" href="font.otf" media-type="font/otf"/></manifest><spine toc="ncx">' +
            "".join(f'<itemref idref="p{c}"/>' for c in range(4)) + "</spine></package>")
    font_enc = (b'<encryption xmlns="urn:oasis:names:tc:opendocument:xmlns:container"><EncryptedData>'
                b'<EncryptionMethod Algorithm="http://www.idpf.org/2008/embedding"/><CipherData>'
                b'<CipherReference URI="OEBPS/font.otf"/></CipherData></EncryptedData></encryption>')
    epub2 = [("mimetype", b"application/epub+zip", stored),
             ("META-INF/container.xml", container, deflated),
             ("META-INF/encryption.xml", font_enc, deflated),
             ("OEBPS/content.opf", opf2.encode(), deflated),
             ("OEBPS/toc.ncx", ncx.encode(), deflated)]
    epub2 += [(f"OEBPS/part{c}.html", ch, deflated) for c, ch in enumerate(ch1252)]
    epub2 += [("OEBPS/font.otf", bytes(range(256)) * 4, stored)]
    put("books", "book-epub2-1252", makezip(epub2))

    # A long spine whose items name members that are not there, beside many pictures.
    many = 3000
    opfl = ('<package><metadata/><manifest><item id="c" href="c.xhtml"/>' +
            "".join(f'<item id="m{i}" href="gone{i}.xhtml"/>' for i in range(many)) +
            '</manifest><spine>' + "".join(f'<itemref idref="m{i}"/>' for i in range(many)) +
            '<itemref idref="c"/></spine></package>')
    longspine = [("mimetype", b"application/epub+zip", stored),
                 ("META-INF/container.xml", container, deflated),
                 ("OEBPS/content.opf", opfl.encode(), deflated),
                 ("OEBPS/c.xhtml", b"<html><body><p>The only chapter.</p></body></html>", deflated)]
    longspine += [(f"OEBPS/p{i}.jpg", b"x", stored) for i in range(200)]
    put("books", "book-long-spine", makezip(longspine))

    # FB2 in Windows-1251.
    sections = []
    for c in range(5):
        paras = "".join(f"<p>{prose(cyr, c * 40 + p, 35)} &ndash; &mill;</p>" for p in range(15))
        poem = ("<poem><title><p>" + prose(cyr, c, 3) + "</p></title><stanza>" +
                "".join(f"<v>{prose(cyr, c + v, 6)}</v>" for v in range(4)) +
                "</stanza><stanza><v>" + prose(cyr, c, 5) + "</v></stanza><text-author>" +
                prose(cyr, 9, 2) + "</text-author></poem>")
        sections.append(f"<section><title><p>Глава {c + 1}</p></title><epigraph><p>"
                        f"{prose(cyr, c, 10)}</p></epigraph>{paras}{poem}<empty-line/>"
                        f'<p>Сноска<a l:href="#n{c}" type="note">{c}</a></p>'
                        '<image l:href="#pic"/><table><tr><th>Год</th><th>Мешки</th></tr>'
                        f"<tr><td>19{c}0</td><td>{c * 3}</td></tr></table></section>")
    fb2 = ('<?xml version="1.0" encoding="windows-1251"?>\n<!DOCTYPE FictionBook [<!ENTITY mill '
           '"мельница"><!ENTITY % p SYSTEM "x.dtd">]>\n<FictionBook '
           'xmlns="http://www.gribuser.ru/xml/fictionbook/2.0" xmlns:l="http://www.w3.org/1999/xlink">'
           "<description><title-info><genre>prose</genre><author><first-name>Анна</first-name>"
           "<middle-name>Ивановна</middle-name><last-name>Мельникова</last-name></author><author>"
           "<nickname>Мельник</nickname></author><book-title>Мельница и река</book-title>"
           "<lang>ru</lang></title-info></description><body><title><p>Мельница и река</p></title>" +
           "".join(sections) + '</body><body name="notes">' +
           "".join(f'<section id="n{c}"><title><p>{c}</p></title><p>{prose(cyr, c, 9)}</p></section>'
                   for c in range(5)) +
           '</body><binary id="pic" content-type="image/png">' + "QUJD" * 500 +
           "</binary></FictionBook>\n")
    fb2bytes = fb2.encode("cp1251")
    put("books", "book-fb2-1251", fb2bytes)
    put("books", "book-fb2-1251-gz", gz(fb2bytes))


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
