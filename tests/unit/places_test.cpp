// places_test.cpp - places that survive a new breaking, book identities, the places file.
#include "breaking.h"
#include "places.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace velmora;

namespace {

/// A Windows-1251 sentence ("Съешь же ещё этих мягких французских булок, да выпей чаю.").
const std::string kCyr1251 = "\xD1\xFA\xE5\xF8\xFC \xE6\xE5 \xE5\xF9\xB8 \xFD\xF2\xE8\xF5 "
                             "\xEC\xFF\xE3\xEA\xE8\xF5 \xF4\xF0\xE0\xED\xF6\xF3\xE7\xF1\xEA\xE8"
                             "\xF5 \xE1\xF3\xEB\xEE\xEA, \xE4\xE0 \xE2\xFB\xEF\xE5\xE9 \xF7\xE0"
                             "\xFE.";
/// The same sentence in UTF-8.
const std::string kCyrUtf8 = "Съешь же ещё этих мягких французских булок, да выпей чаю.";

/// Short lines: each sentence on a line of its own, an empty line after every third.
std::string shortlines(const std::string &sentence, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i) {
        // The running number makes the lines differ from one another, so two lines with the same
        // text cannot pass for each other.
        out += std::to_string(i) + ' ' + sentence + "\r\n";
        if (i % 3 == 2)
            out += "\r\n";
    }
    return out;
}

/// Long lines: paragraphs of eight sentences, LF only.
std::string longlines(const std::string &sentence, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i) {
        // A sentence has 57 characters, so in Windows-1251 a paragraph takes 8 * 58 + 1 = 465
        // bytes. At a width of 60 most breaks therefore fall inside a paragraph and not at an LF.
        for (int k = 0; k < 8; ++k)
            out += sentence + ' ';
        out += '\n';
    }
    return out;
}

// One breaking of a text, together with what is needed to turn its line ends into offsets in the
// original bytes.
struct Broken {
    TextList list;
    // Bytes at the front that the list leaves out. The list counts from behind them, so an offset
    // from one breaking can be compared with another's only after this is added.
    std::uint64_t skip = 0;
};

// The tail is the number of empty lines asked for after the text. Two breakings of the same bytes
// may have different tails, and the tests use that.
Broken breakat(const std::string &bytes, int width, Units units, std::size_t tail = 16)
{
    Broken b;
    b.skip = skippedbytes(bytes, units);
    // The breaking gets a copy, so the same bytes can be broken again with another width.
    b.list = breaktext(std::string(bytes), width, tail, units);
    return b;
}

std::uint64_t beginof(const Broken &b, std::size_t i)
{
    return b.skip + (i == 0 ? 0 : b.list.ends()[i - 1]);
}
// The offset just past the line's last byte, so a line covers [beginof, endof).
std::uint64_t endof(const Broken &b, std::size_t i)
{
    return b.skip + b.list.ends()[i];
}

// The same bytes broken in two ways. The move goes from the first width and units to the second,
// so a wide-to-narrow case and its reverse are separate entries.
struct ReflowCase {
    const char *name;
    std::string bytes;
    int from;
    Units fromunits;
    int to;
    Units tounits;
};

// Holds no state; it exists so that both tests below run over the one table of cases.
class PlaceAcrossBreakings : public ::testing::TestWithParam<ReflowCase>
{
};

// Breaks the bytes twice and moves each line number of the first list to the second. The check
// uses offsets alone: the line arrived at must cover the byte the old line began with.
TEST_P(PlaceAcrossBreakings, EveryLineMovesToTheLineThatHoldsItsFirstByte)
{
    const ReflowCase &c = GetParam();
    const Broken a = breakat(c.bytes, c.from, c.fromunits);
    // A tail of 9 against 16 gives the two lists different numbers of lines after the text, so a
    // tail line cannot pass by simply keeping its number.
    const Broken b = breakat(c.bytes, c.to, c.tounits, 9);
    // The last line ends where the bytes end. The list must hold at least one line even for the
    // empty text, or count() - 1 would wrap round.
    const std::uint64_t total = endof(a, a.list.count() - 1);
    ASSERT_EQ(endof(b, b.list.count() - 1), total) << "both hold the same bytes";
    for (std::size_t line = 0; line < a.list.count(); ++line) {
        const std::int64_t moved =
            moveline(a.list, a.skip, b.list, b.skip, static_cast<std::int64_t>(line));
        ASSERT_GE(moved, 0);
        ASSERT_LT(static_cast<std::size_t>(moved), b.list.count());
        const auto m = static_cast<std::size_t>(moved);
        const std::uint64_t o = beginof(a, line);
        // Such a line has no first byte to look for, so the rule of the covering line cannot be
        // applied to it.
        if (o >= total) {
            // Lines past the text's last byte keep their distance to the end, the last
            // one (the text moved wholly out) stays the last.
            if (line == a.list.count() - 1) {
                EXPECT_EQ(m, b.list.count() - 1) << line;
            }
            EXPECT_EQ(beginof(b, m), total) << line;
            continue;
        }
        // The line's first byte is one that the second breaking skips, such as a byte order mark
        // that only one of the two leaves out. No line covers it, so the first line is the
        // nearest.
        if (o < b.skip) {
            EXPECT_EQ(m, 0u) << line;
            continue;
        }
        // The end is exclusive: an offset equal to a line's end belongs to the next line. A line
        // with an empty range covers no byte at all, so an empty line may also land on an empty
        // line that begins at the same offset.
        const bool holds = beginof(b, m) <= o && o < endof(b, m);
        const bool emptybefore = a.list[line].empty() && b.list[m].empty() && beginof(b, m) == o;
        EXPECT_TRUE(holds || emptybefore) << "line " << line << " at " << o << " went to " << m
                                          << " [" << beginof(b, m) << ", " << endof(b, m) << ")";
    }
}

// Stricter than the test above: lines that begin at one offset, as those of the tail do, must not
// fall together into one. An offset alone cannot tell them apart, so this fails if the distance to
// the end is lost.
TEST_P(PlaceAcrossBreakings, TheSameBreakingKeepsEveryLineNumber)
{
    const ReflowCase &c = GetParam();
    const Broken a = breakat(c.bytes, c.from, c.fromunits);
    const Broken again = breakat(c.bytes, c.from, c.fromunits);
    for (std::size_t line = 0; line < a.list.count(); ++line)
        ASSERT_EQ(moveline(a.list, a.skip, again.list, again.skip, static_cast<std::int64_t>(line)),
                  static_cast<std::int64_t>(line));
}

// The UTF-8 byte order mark. It is put before a text to give the two kinds of units different
// ideas of where the lines start.
const std::string kBom = "\xEF\xBB\xBF";

// The table goes both ways between narrow and wide, down to a width of 1, and changes units in the
// cases with a mark. The text of line ends alone mixes CR LF, LF and CR. The names become part of
// the test names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, PlaceAcrossBreakings,
    ::testing::Values(ReflowCase{"cp1251_short_60_to_30", shortlines(kCyr1251, 40), 60,
                                 Units::bytes, 30, Units::bytes},
                      ReflowCase{"cp1251_short_30_to_60", shortlines(kCyr1251, 40), 30,
                                 Units::bytes, 60, Units::bytes},
                      ReflowCase{"cp1251_long_60_to_7", longlines(kCyr1251, 12), 60, Units::bytes,
                                 7, Units::bytes},
                      ReflowCase{"cp1251_long_1_to_200", longlines(kCyr1251, 3), 1, Units::bytes,
                                 200, Units::bytes},
                      ReflowCase{"cp1251_long_200_to_1", longlines(kCyr1251, 3), 200, Units::bytes,
                                 1, Units::bytes},
                      ReflowCase{"utf8_short_60_to_25", shortlines(kCyrUtf8, 40), 60, Units::utf8,
                                 25, Units::utf8},
                      ReflowCase{"utf8_long_45_to_90", longlines(kCyrUtf8, 12), 45, Units::utf8, 90,
                                 Units::utf8},
                      ReflowCase{"utf8_bom_bytes_to_utf8", kBom + longlines(kCyrUtf8, 6), 60,
                                 Units::bytes, 60, Units::utf8},
                      ReflowCase{"utf8_bom_utf8_to_bytes", kBom + shortlines(kCyrUtf8, 20), 40,
                                 Units::utf8, 40, Units::bytes},
                      ReflowCase{"empty_lines_only", std::string("\r\n\r\n\n\n\r\r"), 3,
                                 Units::bytes, 1, Units::bytes},
                      ReflowCase{"empty_text", std::string(), 60, Units::bytes, 10, Units::bytes}),
    [](const auto &info) { return std::string(info.param.name); });

// A number that names no line is handed back as it came, neither clamped to the list nor moved.
TEST(Place, ALineOutsideTheListKeepsItsNumber)
{
    const Broken a = breakat(shortlines(kCyr1251, 5), 60, Units::bytes);
    const Broken b = breakat(shortlines(kCyr1251, 5), 20, Units::bytes);
    const auto count = static_cast<std::int64_t>(a.list.count());
    // Just below the list, just past its last line, and far beyond it. The value count is the
    // first number that is no longer a line.
    for (const std::int64_t line : {std::int64_t{-3}, std::int64_t{-1}, count, count << 20})
        EXPECT_EQ(moveline(a.list, a.skip, b.list, b.skip, line), line);
}

TEST(Place, APlaceByOffsetIsTheLineThatHoldsTheByte)
{
    // "abc def.ghijkl" at 12: "abc ", "def.ghijkl", "", then the tail.
    const TextList list = breaktext(std::string("abc def.ghijkl"), 12, 3);
    EXPECT_EQ(lineofplace(list, {0, 0}), 0);
    EXPECT_EQ(lineofplace(list, {3, 0}), 0);
    EXPECT_EQ(lineofplace(list, {4, 0}), 1);
    EXPECT_EQ(lineofplace(list, {13, 0}), 1);
    // Offset 14 is the text's length, where several empty lines begin. The second number then
    // decides: it counts the lines that follow, and 0 means the last line.
    EXPECT_EQ(lineofplace(list, {14, 0}), static_cast<std::int64_t>(list.count()) - 1);
    // An offset past the end, as when the book has become shorter, is taken as the end.
    EXPECT_EQ(lineofplace(list, {1000, 0}), static_cast<std::int64_t>(list.count()) - 1);
    EXPECT_EQ(placeofline(list, 1), (TextPlace{4, 0}));
    EXPECT_EQ(placeofline(list, 2), (TextPlace{14, list.count() - 3}));
}

// ---- identity ----

class BookFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id and the test's name keep tests that run at the same time out of each
        // other's folders.
        dir = std::filesystem::temp_directory_path() /
              ("velmora-places-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    // Runs after a failed assertion too, so a test may return early without leaving its folder
    // behind.
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string path(const std::string &name) const { return (dir / name).string(); }
    static void writebytes(const std::string &p, const std::string &bytes)
    {
        // The stream is a temporary and closes at the end of the statement, so the bytes can be
        // read back at once. Any old content is cut off.
        std::ofstream(p, std::ios::binary) << bytes;
    }
    static std::string readbytes(const std::string &p)
    {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::filesystem::path dir;
};

TEST_F(BookFiles, IdentityFollowsTheBytesNotTheName)
{
    // At 300 KiB the counted head and tail do not meet: 64 + 64 KiB leave 172 KiB between them
    // that the identity does not see.
    std::string big(300 * 1024, 'x');
    // Only small letters are put in, so the '#' written below differs from whatever byte it
    // replaces.
    for (std::size_t i = 0; i < big.size(); i += 97)
        big[i] = static_cast<char>('a' + i % 26);
    writebytes(path("a.txt"), big);
    const auto a = identifybook(path("a.txt"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->size, big.size());
    std::filesystem::rename(path("a.txt"), path("renamed.txt"));
    EXPECT_EQ(identifybook(path("renamed.txt ")), a) << "moved, and named with a blank";

    struct Edit {
        std::size_t at;
        bool counts;
    };
    // The first and the last 64 KiB count; the middle of a big book does not.
    for (const Edit e :
         {Edit{0, true}, Edit{kIdentityBytes - 1, true}, Edit{big.size() - kIdentityBytes, true},
          Edit{big.size() - 1, true}, Edit{150 * 1024, false}}) {
        std::string edited = big;
        edited[e.at] = '#';
        writebytes(path("e.txt"), edited);
        EXPECT_EQ(identifybook(path("e.txt")) != a, e.counts) << e.at;
    }
    // The size is part of the identity, so a book that has grown is another book.
    writebytes(path("longer.txt"), big + "x");
    EXPECT_NE(identifybook(path("longer.txt")), a);
    EXPECT_FALSE(identifybook(path("missing.txt")));
    EXPECT_FALSE(identifybook(dir.string())) << "a folder is no book";
    writebytes(path("small.txt"), "tiny");
    // A file that fits in the head has an empty tail, so its bytes are not counted twice.
    EXPECT_EQ(identifybook(path("small.txt")), identityof(4, "tiny", ""));
}

// ---- the places file ----

BookPlace book(std::uint64_t n, std::string path)
{
    // Each field but the path and the title follows from n. For 7 that is size 1007, offset 70,
    // time 1700000007 and percent 7. A larger n is later in time, and the remainder by 101 keeps
    // the percent within 0 to 100. The identity does not depend on the path, so book(7,
    // "").identity finds book 7 under any path.
    return BookPlace{BookIdentity{1000 + n, 0xABCDEF00ull + n},
                     10 * n,
                     1'700'000'000 + static_cast<std::int64_t>(n),
                     static_cast<int>(n % 101),
                     std::move(path),
                     {}};
}

// Writes a book as one line and parses it back. Blanks separate the fields and a newline ends the
// line, so neither may stand unescaped inside a title or a path.
TEST(PlacesText, LinesCarryEveryFieldAndAnyPathBytes)
{
    const std::string odd = std::string("/tmp/dir with blanks/\\x\xFF\x01\n\xD1\xEA.txt ", 30);
    const BookPlace b = book(7, odd);
    const std::string line = Places::lineof(b);
    // The path is the last field, so the search starts behind the last blank. A raw newline there
    // would cut the entry in two when the file is read.
    EXPECT_EQ(line.find_first_of(std::string(" \n\x01\xFF", 4), line.rfind(' ') + 1),
              std::string::npos)
        << line;
    EXPECT_EQ(Places::parseline(line), b);
    // Fixes the form of the line: size, the identity's second number as 16 hex digits, offset,
    // time, percent, path. A change here would make places files already stored unreadable.
    EXPECT_EQ(Places::lineof(book(1, "/a")), "1001 00000000abcdef01 10 1700000001 1 /a");

    // A book's title goes before the path, escaped as the path is; a line without one is a
    // plain text's.
    BookPlace titled = book(2, "/b.fb2");
    titled.title = "War and Peace";
    EXPECT_EQ(Places::lineof(titled),
              "1002 00000000abcdef02 20 1700000002 2 War\\x20and\\x20Peace /b.fb2");
    EXPECT_EQ(Places::parseline(Places::lineof(titled)), titled);
    titled.title = "\xD0\x92\xD0\xBE\xD0\xB9\xD0\xBD\xD0\xB0 \\ 1";
    EXPECT_EQ(Places::parseline(Places::lineof(titled)), titled);
    // Five numbers may be followed by one or two words. A third word cannot come from a blank in a
    // title, since those are escaped, so the line is refused.
    EXPECT_FALSE(Places::parseline("1 00 1 1 1 title /path more"));
}

TEST(PlacesText, UnreadableLinesAreLeftOut)
{
    const std::string good1 = Places::lineof(book(1, "/b1"));
    const std::string good2 = Places::lineof(book(2, "/b2"));
    // The bad lines fail in turn for no fields, too few fields, a number that is not hex, a
    // percent of 101, an unknown escape and an empty path. The first book stands in the text twice
    // and must be listed once, in the order of first appearance.
    const std::string text = "garbage\n" + good1 + "\n" + "1 2 3\n" + "1001 zz 10 1 1 /x\n" +
                             "1 00 1 1 101 /percent\n" + "1 00 1 1 1 /bad\\q\n" + "1 00 1 1 1 \n" +
                             good2 + "\n" + good1 + "\n" + std::string("\0\0\0", 3) + good2;
    Places p;
    p.parse(text);
    ASSERT_EQ(p.books().size(), 2u);
    EXPECT_EQ(p.books()[0], book(1, "/b1"));
    EXPECT_EQ(p.books()[1], book(2, "/b2"));
}

TEST(PlacesList, TheLatestComesFirstAndTheHundredAndFirstDropsTheOldest)
{
    Places p;
    // The bound is included, so 101 books from 0 to 100 go into a list that holds 100, and book 0
    // falls out at the back.
    for (std::uint64_t n = 0; n <= Places::kMaxBooks; ++n)
        p.remember(book(n, "/books/" + std::to_string(n)));
    ASSERT_EQ(p.books().size(), Places::kMaxBooks);
    EXPECT_EQ(p.books().front().path, "/books/100");
    EXPECT_EQ(p.books().back().path, "/books/1");
    // The search goes by identity alone, so the empty path does not matter.
    EXPECT_EQ(p.find(book(0, "").identity), nullptr);

    // The same book again moves to the front with its new place; a new book under an
    // old path replaces the old one there.
    BookPlace again = book(50, "/elsewhere/50");
    again.offset = 12345;
    p.remember(again);
    EXPECT_EQ(p.books().front(), again);
    EXPECT_EQ(p.books().size(), Places::kMaxBooks);
    EXPECT_EQ(p.find(again.identity)->offset, 12345u);
    // A path stands for one book at a time, so storing book 500 there removes book 7 although
    // their identities differ.
    p.remember(book(500, "/books/7"));
    EXPECT_EQ(p.find(book(7, "").identity), nullptr);

    Places back;
    // The order of the lines is the order of the list, so the text must bring back the books in
    // the same sequence.
    back.parse(p.text());
    EXPECT_EQ(back.books(), p.books());
}

TEST_F(BookFiles, AFailedWriteKeepsTheOldPlacesFile)
{
    Places p;
    p.remember(book(1, "/one"));
    p.write(path("velmora.places"));
    const std::string old = readbytes(path("velmora.places"));
    ASSERT_EQ(old, Places::lineof(book(1, "/one")) + "\n");

    // Another 58 long paths bring the text far above the 200 bytes allowed below, so the write
    // must break off part-way.
    for (std::uint64_t n = 2; n < 60; ++n)
        p.remember(book(n, "/a/rather/long/path/to/another/book/" + std::to_string(n)));
    // By default SIGXFSZ ends the process. With the signal ignored, a write past the limit returns
    // an error that the code under test can report.
    struct sigaction ignore {
    }, saved{};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &saved), 0);
    rlimit was{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &was), 0);
    rlimit small = was;
    // Only the soft limit is lowered. The hard limit stays, so the old value can be set again
    // without special rights.
    small.rlim_cur = 200;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    bool failed = false;
    // The exception is caught and only noted, so that the limit and the signal are put back before
    // anything is checked. Both hold for the whole process, including the tests that run after
    // this one.
    try {
        p.write(path("velmora.places"));
    } catch (const std::exception &) {
        failed = true;
    }
    ::setrlimit(RLIMIT_FSIZE, &was);
    ::sigaction(SIGXFSZ, &saved, nullptr);
    EXPECT_TRUE(failed);
    EXPECT_EQ(readbytes(path("velmora.places")), old);
    // The one entry is the places file itself.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir),
                            std::filesystem::directory_iterator()),
              1)
        << "no temporary file stays";

    Places damaged;
    // A damaged first line costs only itself; the good line after it is still read.
    writebytes(path("velmora.places"), "\x01\x02 not a line\n" + old);
    damaged.read(path("velmora.places"));
    EXPECT_EQ(damaged.books(), std::vector<BookPlace>{book(1, "/one")});
    Places none;
    // No file yet means no books, and this is not an error.
    none.read(path("missing"));
    EXPECT_TRUE(none.books().empty());
}

// A copy of a book with another time and offset. The identity stays, so a merge sees the same
// book, and the offset shows which side's entry was kept.
BookPlace at(BookPlace b, std::int64_t time, std::uint64_t offset = 0)
{
    b.time = time;
    b.offset = offset;
    return b;
}

// The wanted lists run from the latest time to the earliest. At equal times my entries come before
// theirs, and each side keeps its own order.
TEST(PlacesList, AMergeKeepsEveryBookAndOfABookInBothTheOneStoredLater)
{
    struct Case {
        const char *name;
        std::vector<BookPlace> mine, theirs, want;
    };
    const BookPlace a = book(1, "/a"), b = book(2, "/b"), c = book(3, "/c");
    BookPlace edited = book(4, "/a"); // another book now under a's path
    const std::vector<Case> cases = {
        {"books of each side",
         {at(a, 30)},
         {at(b, 20), at(c, 10)},
         {at(a, 30), at(b, 20), at(c, 10)}},
        {"theirs later", {at(a, 10, 1), at(b, 5)}, {at(a, 20, 2)}, {at(a, 20, 2), at(b, 5)}},
        {"mine later", {at(a, 20, 1)}, {at(a, 10, 2), at(b, 30)}, {at(b, 30), at(a, 20, 1)}},
        {"the same second: mine",
         {at(a, 10, 1), at(c, 10)},
         {at(b, 10), at(a, 10, 2)},
         {at(a, 10, 1), at(c, 10), at(b, 10)}},
        {"one path, two books: the later", {at(a, 10)}, {at(edited, 20)}, {at(edited, 20)}},
        {"nothing stored yet", {at(a, 1)}, {}, {at(a, 1)}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        Places mine, theirs;
        // Each remembered book goes to the front, so the entries are fed in from the last to the
        // first to get the list as the table writes it.
        for (auto it = k.mine.rbegin(); it != k.mine.rend(); ++it)
            mine.remember(*it);
        for (auto it = k.theirs.rbegin(); it != k.theirs.rend(); ++it)
            theirs.remember(*it);
        mine.merge(theirs);
        EXPECT_EQ(mine.books(), k.want);
    }

    // Of two full lists the latest hundred stay.
    Places mine, theirs;
    // My books have the even numbers 0 to 198 and theirs the odd numbers 1 to 199, so their times
    // alternate. The latest hundred are 100 to 199: 199 is their entry 99 and comes first, 100 is
    // my entry 50 and comes last.
    for (std::uint64_t n = 0; n < Places::kMaxBooks; ++n) {
        mine.remember(book(2 * n, "/m/" + std::to_string(n)));
        theirs.remember(book(2 * n + 1, "/t/" + std::to_string(n)));
    }
    mine.merge(theirs);
    ASSERT_EQ(mine.books().size(), Places::kMaxBooks);
    EXPECT_EQ(mine.books().front(), book(2 * Places::kMaxBooks - 1, "/t/99"));
    EXPECT_EQ(mine.books().back(), book(Places::kMaxBooks, "/m/50"));
}

TEST_F(BookFiles, ViewersStoringAtOnceKeepEveryBook)
{
    // Each child is a viewer that read the places file while it was empty; all store at
    // the same moment, released together by the closing of a pipe.
    const std::string file = path("velmora.places");
    constexpr int kViewers = 8;
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    std::vector<pid_t> children;
    for (int v = 0; v < kViewers; ++v) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // Each child first closes its copy of the writing end. While any process holds that end
        // open, the reads below do not see the end of the pipe and no child would start.
        if (pid == 0) {
            ::close(go[1]);
            char byte;
            (void)!::read(go[0], &byte, 1);
            // The child knows only its own book and has not read the file again. Only a store that
            // takes in the file's books under the lock can keep what the others wrote.
            Places mine;
            mine.remember(book(static_cast<std::uint64_t>(v), "/v/" + std::to_string(v)));
            bool stored = false;
            // Nothing may be thrown out of the child, or it would go on as a second copy of the
            // test program. It leaves by _exit for the same reason: the parent's cleanup must not
            // run here and delete the folder that all of them share.
            try {
                stored = storeplaces(file, mine,
                                     std::chrono::steady_clock::now() + std::chrono::seconds(30));
            } catch (...) {
            }
            ::_exit(stored ? 0 : 1);
        }
        children.push_back(pid);
    }
    ::close(go[0]);
    ::close(go[1]);
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a store failed";
    }
    Places stored;
    stored.read(file);
    // Had one store overwritten another's without merging, fewer than eight books would be left.
    EXPECT_EQ(stored.books().size(), static_cast<std::size_t>(kViewers));
    for (int v = 0; v < kViewers; ++v)
        EXPECT_TRUE(stored.find(book(static_cast<std::uint64_t>(v), "").identity)) << v;
}

TEST_F(BookFiles, AStoreWaitsForTheLockOnlyUntilItsDeadline)
{
    const std::string file = path("velmora.places");
    Places first;
    first.remember(book(1, "/one"));
    // A deadline already reached still allows one try, so a free lock is taken without waiting.
    ASSERT_TRUE(storeplaces(file, first, std::chrono::steady_clock::now()));
    const std::string before = readbytes(file);

    // Another viewer holds the lock: the store gives up at its deadline, writing nothing.
    const int other = ::open(path(".velmora.places.lock").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    // A flock lock belongs to the open file and not to the process, so this second descriptor
    // shuts out the store below as another program would.
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    Places second;
    second.remember(book(2, "/two"));
    EXPECT_FALSE(storeplaces(file, second,
                             std::chrono::steady_clock::now() + std::chrono::milliseconds(20)));
    EXPECT_EQ(readbytes(file), before);
    ::close(other);
    // Closing the descriptor has released the lock, so the same list can now be stored at once.
    ASSERT_TRUE(storeplaces(file, second, std::chrono::steady_clock::now()));
    EXPECT_EQ(second.books(), (std::vector<BookPlace>{book(2, "/two"), book(1, "/one")}))
        << "the books of the file were taken in";
    Places back;
    back.read(file);
    EXPECT_EQ(back.books(), second.books());
}

TEST_F(BookFiles, PlacesBehindALinkToAnotherUsersFileStayAsTheyAre)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to give a file to another user";
    writebytes(path("theirs"), "their own words\n");
    // Any id other than root's will do, since the test runs as root.
    ASSERT_EQ(::chown(path("theirs").c_str(), 54321, 54321), 0);
    ASSERT_EQ(::symlink("theirs", path("velmora.places").c_str()), 0);
    Places mine;
    mine.remember(book(1, "/one"));
    // The refusal must be an exception and not a quiet false, which stands for a lock that was not
    // obtained in time.
    EXPECT_THROW(storeplaces(path("velmora.places"), mine, std::chrono::steady_clock::now()),
                 std::exception);
    EXPECT_EQ(readbytes(path("theirs")), "their own words\n");
    struct stat sb {
    };
    // lstat looks at the link itself and stat at the file behind it. Both must be unchanged: a new
    // file put in place of either would show as a lost link or as another owner.
    ASSERT_EQ(::lstat(path("velmora.places").c_str(), &sb), 0);
    EXPECT_TRUE(S_ISLNK(sb.st_mode));
    ASSERT_EQ(::stat(path("theirs").c_str(), &sb), 0);
    EXPECT_EQ(sb.st_uid, 54321u);
}

TEST_F(BookFiles, ABookIsKeptUnderItsAbsoluteResolvedPath)
{
    writebytes(path("book.txt"), "text");
    std::filesystem::create_directory(dir / "sub");
    ASSERT_EQ(::symlink("../book.txt", path("sub/link.txt").c_str()), 0);
    // The temporary folder may itself lie behind a link, so the wanted path is resolved as well.
    const std::string real = std::filesystem::canonical(dir / "book.txt").string();
    // The working folder belongs to the whole process. It is put back before the test's folder is
    // removed, and the loop uses EXPECT so that a failed case does not skip this.
    const std::filesystem::path was = std::filesystem::current_path();
    std::filesystem::current_path(dir / "sub");
    struct Case {
        std::string given, want;
    };
    const std::string here = std::filesystem::canonical(dir / "sub").string();
    // Trailing blanks are dropped when the file is found without them. A missing file cannot be
    // resolved, but it still gets the current folder in front and loses its blank. A missing
    // absolute path stays as given.
    for (const Case &k : {Case{"../book.txt", real}, Case{"../book.txt ", real},
                          Case{"link.txt  ", real}, Case{path("sub/../book.txt"), real},
                          Case{"gone.txt ", here + "/gone.txt"}, Case{"/gone.txt", "/gone.txt"}})
        EXPECT_EQ(bookpath(k.given), k.want) << k.given;
    std::filesystem::current_path(was);
}

} // namespace
