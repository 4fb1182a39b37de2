// search_test.cpp - the find box: the search command through its widgets, the walk over
// the hits, the miss message and the pattern's code page.
#include "testenv.h"

#include "codepage.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <mutex>
#include <vector>

using velmora::test::Viewer;

namespace {

const QString kMiss = QStringLiteral("ТЕХТ НЕ НАЙДЕН(text is not found)");

/// A started, shown viewer with the find box's widgets at hand.
struct Finder {
    Viewer v;
    velmora::TVELMORA1 &w;
    QWidget *box;
    QLineEdit *edit;
    QPushButton *find;
    QPushButton *exit;
    QWidget *message;
    QLabel *label;
    QPushButton *okbutton;

    Finder()
        : w(v.start()), box(w.findChild<QWidget *>("box3")),
          edit(w.findChild<QLineEdit *>("Edit1")), find(w.findChild<QPushButton *>("btn13")),
          exit(w.findChild<QPushButton *>("btn14")), message(w.findChild<QWidget *>("Panel3")),
          label(w.findChild<QLabel *>("Label9")), okbutton(w.findChild<QPushButton *>("btn15"))
    {
        w.show();
        w.activateWindow();
        w.setFocus();
        Viewer::processevents();
    }
    velmora::ViewerState &st() { return v.state(); }

    /// Puts lines into textlist with the empty tail, as a reflow of an open text leaves it.
    void settext(const std::vector<std::string> &lines, std::int32_t numstrings, int charset = 0)
    {
        std::lock_guard guard(w.lock());
        auto &s = st();
        s.settings.numstrings = numstrings;
        s.settings.charset = charset;
        s.textname.assign("t.txt");
        s.textlist.clear();
        for (const std::string &l : lines)
            s.textlist.append(l);
        s.textlist.appendempty(static_cast<std::size_t>(numstrings) + 1);
        s.curline = numstrings;
        w.loadstrings();
    }
    void open() { w.item(QStringLiteral("FIND1"))->trigger(); }
    void search(const QString &pattern)
    {
        edit->clear();
        // The test library types ASCII keys only; other letters are put in as typed text.
        const bool ascii =
            std::all_of(pattern.begin(), pattern.end(), [](QChar c) { return c.unicode() < 128; });
        if (ascii)
            QTest::keyClicks(edit, pattern);
        else
            edit->insert(pattern);
        QTest::mouseClick(find, Qt::LeftButton);
    }
    std::vector<std::string> window()
    {
        std::lock_guard guard(w.lock());
        const auto &s = st();
        return {s.lines.begin(), s.lines.begin() + s.settings.numstrings + 1};
    }
};

TEST(SearchTest, FindTextOpensTheBoxWithTheFocusInTheEdit)
{
    Finder f;
    f.open();
    EXPECT_FALSE(f.box->isHidden());
    EXPECT_EQ(QApplication::focusWidget(), f.edit);
    QTest::mouseClick(f.exit, Qt::LeftButton);
    EXPECT_TRUE(f.box->isHidden());
    EXPECT_EQ(QApplication::focusWidget(), &f.w) << "the keys belong to the window again";
}

TEST(SearchTest, AHitComesAboveTheBottomInRedAMissReportsAndStartsOver)
{
    Finder f;
    f.settext({"alpha", "beta", "gamma", "delta"}, 2);
    f.open();
    f.search("gamma");
    EXPECT_EQ(f.st().findline, 3);
    EXPECT_EQ(f.st().curline, 3);
    EXPECT_EQ(f.window(), (std::vector<std::string>{"beta", "gamma", "delta"}));
    EXPECT_EQ(f.st().foundflag, 1);
    EXPECT_TRUE(f.message->isHidden());
    EXPECT_FALSE(f.box->isHidden()) << "the box stays open";

    f.search("gamma");
    EXPECT_EQ(f.st().findline, 0);
    EXPECT_EQ(f.st().curline, 3) << "a miss does not move the window";
    EXPECT_EQ(f.st().foundflag, 1) << "nor clears the red mark";
    EXPECT_FALSE(f.message->isHidden());
    EXPECT_EQ(f.label->text(), kMiss);
    EXPECT_EQ(QApplication::focusWidget(), f.okbutton);

    f.search("gamma"); // the next search hides the message
    EXPECT_TRUE(f.message->isHidden());
    EXPECT_EQ(f.st().findline, 3);
    EXPECT_EQ(f.st().curline, 3);
    EXPECT_TRUE(f.v.messages.empty());
}

TEST(SearchTest, RepeatedSearchWalksTheHitsMissesOnceAndStartsOver)
{
    Finder f;
    f.settext({"one cat", "dog", "", "a bat sat", "cow", "cat cat", "xx"}, 3);
    f.open();
    const std::vector<std::int32_t> hits = {0, 3, 5, -1, 0, 3};
    for (std::size_t k = 0; k < hits.size(); ++k) {
        SCOPED_TRACE(k);
        // Enter in the edit searches as "find" does.
        f.edit->setFocus();
        QTest::keyClick(f.edit, Qt::Key_Return);
        if (k == 0) {
            EXPECT_EQ(f.st().findline, 0) << "an empty pattern does nothing";
            QTest::keyClicks(f.edit, QStringLiteral("cat"));
            QTest::keyClick(f.edit, Qt::Key_Return);
        }
        const std::int32_t r = hits[k];
        EXPECT_EQ(f.st().findline, r + 1);
        EXPECT_EQ(f.message->isHidden(), r >= 0);
        if (r >= 0) {
            EXPECT_EQ(f.st().curline, r + 1);
        }
    }
    QTest::mouseClick(f.okbutton, Qt::LeftButton);
    EXPECT_TRUE(f.message->isHidden());
}

TEST(SearchTest, NoTextOpenDoesNothing)
{
    Finder f;
    f.open();
    f.search("SUPER");
    EXPECT_EQ(f.st().findline, 0);
    EXPECT_EQ(f.st().foundflag, 0);
    EXPECT_TRUE(f.message->isHidden());
}

TEST(SearchTest, FindlineBeyondTheTextIsAMiss)
{
    Finder f;
    f.settext({"cat"}, 2);
    f.st().findline = 40;
    f.open();
    f.search("cat");
    EXPECT_EQ(f.st().findline, 0);
    EXPECT_FALSE(f.message->isHidden());
    f.search("cat");
    EXPECT_EQ(f.st().findline, 1);
}

TEST(SearchTest, ThePatternIsSearchedInTheCodePageOfTheShownCharset)
{
    const std::string oem = velmora::encodetext(QStringLiteral("мы видим привет и пока"), 255);
    const std::string ansi = velmora::encodetext(QStringLiteral("мы видим привет и пока"), 204);
    const std::string utf8 = "мы видим привет и пока";
    struct Case {
        int charset;
        const std::string *text;
        bool hit;
    };
    const Case cases[] = {
        {255, &oem, true},   // typed letters become OEM bytes
        {204, &oem, false},  // compared as Windows-1251 bytes
        {204, &ansi, true},  //
        {255, &ansi, false}, //
        {0, &ansi, false},   // no Cyrillic in the Western page
        {253, &utf8, true},  // UTF-8 text, the pattern in UTF-8
        {204, &utf8, false}, //
        {253, &ansi, false}, //
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.charset);
        Finder f;
        f.settext({"nothing here", *k.text}, 2, k.charset);
        f.open();
        f.search(QStringLiteral("привет"));
        EXPECT_EQ(f.st().findline, k.hit ? 2 : 0);
        EXPECT_EQ(f.message->isHidden(), k.hit);
    }
}

TEST(SearchTest, UnderUtf8LettersAreComparedAndCountedAsCharacters)
{
    Finder f;
    // "кит" and "кoт" (a Latin o, one byte) differ from "кот" in one character; the others
    // in more, or are shorter in characters (a stray byte and a letter are two).
    f.settext({"ёж", "кит", "\xbe\xd0\xba", "мир", "кoт", "ёд"}, 2, 253);
    f.open();
    const std::vector<std::int32_t> hits = {1, 4, -1, 1};
    for (std::size_t k = 0; k < hits.size(); ++k) {
        SCOPED_TRACE(k);
        f.search(QStringLiteral("кот"));
        EXPECT_EQ(f.st().findline, hits[k] + 1);
        EXPECT_EQ(f.message->isHidden(), hits[k] >= 0);
        if (hits[k] >= 0) {
            EXPECT_EQ(f.st().curline, hits[k] + 1);
            // The hit is the red line just above the bottom.
            EXPECT_EQ(f.window()[1], f.st().textlist.at(hits[k]));
            EXPECT_EQ(f.st().foundflag, 1);
        }
    }
    // Two letters are two characters (t = 0), not four bytes (t = 1).
    f.st().findline = 0;
    f.search(QStringLiteral("ёд"));
    EXPECT_EQ(f.st().findline, 6);
    f.st().findline = 0;
    f.search(QStringLiteral("ёз"));
    EXPECT_EQ(f.st().findline, 0);
    EXPECT_EQ(f.label->text(), kMiss);
}

} // namespace
