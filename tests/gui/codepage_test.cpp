// codepage_test.cpp - the charset items change how the text's bytes are shown, never the
// bytes themselves.
#include "panelhelpers.h"

#include "codepage.h"

#include <QFile>

using namespace velmora;
using namespace velmora::test;

namespace {

/// A sample text's lines as the file holds them (CR LF line ends dropped).
std::vector<std::string> samplelines(const QString &resource)
{
    QFile f(resource);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << resource.toStdString();
    std::vector<std::string> lines;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (!line.isEmpty())
            lines.push_back(line.endsWith('\r') ? line.chopped(1).toStdString()
                                                : line.toStdString());
    return lines;
}

/// Puts lines into textlist and the window, the first line in the bottom slot.
void showlines(TVELMORA1 &w, const std::vector<std::string> &lines)
{
    std::lock_guard lock(w.lock());
    ViewerState &st = w.state();
    st.textlist.clear();
    for (const std::string &l : lines)
        st.textlist.append(l);
    st.textlist.appendempty(static_cast<std::size_t>(st.settings.numstrings) + 1);
    st.curline = static_cast<std::int32_t>(lines.size()) - 1;
    for (int k = st.settings.numstrings, i = st.curline; k >= 0 && i >= 0; --k, --i)
        st.lines[static_cast<std::size_t>(k)] = std::string(st.textlist.at(i));
}

struct SampleCase {
    const char *resource;
    const char *item;
    int charset;
    const char *firstline; // what the reader sees under that charset
    const char *wrongitem; // another charset, under which it is not Cyrillic
};

class CodePageTest : public ::testing::TestWithParam<SampleCase>
{
};

} // namespace

TEST_P(CodePageTest, TheTextReadsAsCyrillicUnderItsCharsetAndKeepsItsBytes)
{
    const SampleCase &c = GetParam();
    Viewer v;
    TVELMORA1 &w = v.create();
    w.state().settings.numstrings = 10;
    const std::vector<std::string> lines = samplelines(QLatin1String(c.resource));
    ASSERT_GT(lines.size(), 3u);
    showlines(w, lines);
    const std::string bytes = w.state().textlist.bytes();

    w.item(c.item)->trigger();
    EXPECT_EQ(w.font().charset, c.charset);
    EXPECT_EQ(w.state().textlist.bytes(), bytes);
    EXPECT_EQ(decodebytes(w.state().textlist.at(0), w.font().charset),
              QString::fromUtf8(c.firstline));
    // Every letter of the text is Cyrillic: no stray glyphs of another page.
    for (const std::string &l : lines)
        for (QChar ch : decodebytes(l, w.font().charset))
            EXPECT_TRUE(!ch.isLetter() || ch.script() == QChar::Script_Cyrillic) << l;

    w.item(c.wrongitem)->trigger();
    EXPECT_EQ(w.state().textlist.bytes(), bytes);
    EXPECT_NE(decodebytes(w.state().textlist.at(0), w.font().charset),
              QString::fromUtf8(c.firstline));
}

INSTANTIATE_TEST_SUITE_P(
    CodePages, CodePageTest,
    ::testing::Values(SampleCase{":/sample-1251.txt", "RUSSIAN1", 204, "Смотритель маяка", "OEM1"},
                      SampleCase{":/sample-866.txt", "OEM1", 255, "Письмо из деревни", "RUSSIAN1"},
                      SampleCase{":/sample-1251.txt", "RUSSIAN1", 204, "Смотритель маяка",
                                 "ANSI1"}));

TEST(CodePages, CharsetItemsChangeThePictureOfTheSameBytes)
{
    Viewer v;
    TVELMORA1 &w = v.start();
    showlines(w, samplelines(QStringLiteral(":/sample-1251.txt")));
    {
        std::lock_guard lock(w.lock());
        w.loadstrings();
    }
    w.item("ANSI1")->trigger();
    const QImage ansi = painted(v).image;
    w.item("RUSSIAN1")->trigger();
    const QImage russian = painted(v).image;
    w.item("OEM1")->trigger();
    const QImage oem = painted(v).image;
    ASSERT_FALSE(russian.isNull());
    // The text is drawn (purple on black by default) and its glyphs depend on the charset.
    EXPECT_GT(countpixels(russian, qRgb(0x80, 0, 0x80)), 0);
    EXPECT_NE(russian, ansi);
    EXPECT_NE(russian, oem);
}
