// records_test.cpp - the two file images byte for byte and the raw transfers.
#include "errors.h"
#include "records.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

using namespace velmora;

namespace {

class RecordFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id and the test's name keep the folders of tests running side by side apart.
        dir = std::filesystem::temp_directory_path() /
              ("velmora-records-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string path(const char *name) const { return (dir / name).string(); }
    static void writebytes(const std::string &p, std::size_t n, char fill)
    {
        // Writes n equal bytes, so a later check can tell by the fill which bytes a record has
        // replaced.
        std::ofstream(p, std::ios::binary) << std::string(n, fill);
    }
    static std::string readbytes(const std::string &p)
    {
        std::ifstream f(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(f), {}};
    }
    std::filesystem::path dir;
};

} // namespace

// A shorter text leaves the end of the longer one in the buffer: "xyz" over "abcdef" gives
// "xyzdef" with a length of 3. These bytes go into the file image, so clearing them would change
// what is written.
TEST(ShortStringTest, AssignKeepsTrailingBytesAndCutsAt255)
{
    ShortString s;
    s.assign("abcdef");
    s.assign("xyz");
    EXPECT_EQ(s.len, 3);
    EXPECT_EQ(s.view(), "xyz");
    EXPECT_EQ(std::string(s.chars, 6), "xyzdef"); // the bytes after the characters stay
    // The length is a single byte, so 255 characters are the most it can count; the rest is cut
    // off without an error.
    s.assign(std::string(300, 'q'));
    EXPECT_EQ(s.len, 255);
}

TEST(ShortStringTest, CopyMovesOnlyLengthAndCharacters)
{
    ShortString a, b;
    a.assign("123456");
    b.assign("ab");
    // Two characters are copied over six, so "3456" stays behind the new end.
    a.copyfrom(b);
    EXPECT_EQ(a.view(), "ab");
    EXPECT_EQ(std::string(a.chars, 6), "ab3456");
}

// The image is the struct's memory as it stands: 23 integers of 4 bytes, 4 single bytes, a string
// of 1 + 255 bytes and 104 reserved bytes, 456 in all. A field moved or resized would make stored
// files unreadable.
TEST_F(RecordFiles, WriteGivesExactImageAndReadGivesItBack)
{
    TSettingsBlock s{};
    s.savedhshift = 7;
    s.hshift = 7;
    s.charset = 204;
    s.fontname.assign("ms sans serif");
    s.reserved4[103] = 0x5A;
    writerecord(path("a.cfg"), s);
    const std::string bytes = readbytes(path("a.cfg"));
    ASSERT_EQ(bytes.size(), 456u);
    // savedhshift lies at 0 and hshift at 72; both hold 7, so their four bytes must agree.
    EXPECT_EQ(bytes.substr(0, 4), bytes.substr(72, 4));
    EXPECT_EQ(static_cast<unsigned char>(bytes[28]), 204);
    EXPECT_EQ(static_cast<unsigned char>(bytes[96]), 13);
    EXPECT_EQ(bytes.substr(97, 13), "ms sans serif");
    // The last reserved byte is at 352 + 103 = 455, the end of the image, so this also shows that
    // nothing is cut off.
    EXPECT_EQ(static_cast<unsigned char>(bytes[455]), 0x5A);

    TSettingsBlock back{};
    readrecord(path("a.cfg"), back);
    EXPECT_EQ(std::memcmp(&back, &s, sizeof s), 0);
}

TEST_F(RecordFiles, LongerFileIsReadShorterOneChangesNothing)
{
    writebytes(path("long.cfg"), 500, '\x01');
    TSettingsBlock s{};
    // Only the first 456 of the 500 bytes are taken; the rest is ignored. Four bytes of 0x01 make
    // the integer 0x01010101.
    readrecord(path("long.cfg"), s);
    EXPECT_EQ(s.savedhshift, 0x01010101);

    // One byte less than the record needs. The read must fail without touching s, so that a caller
    // keeps its settings when the file is damaged.
    writebytes(path("short.cfg"), 455, '\x02');
    try {
        readrecord(path("short.cfg"), s);
        FAIL() << "a short file must not be read";
    } catch (const VelmoraError &e) {
        EXPECT_STREQ(e.what(), "Stream read error");
    }
    EXPECT_EQ(s.savedhshift, 0x01010101);
}

TEST_F(RecordFiles, ErrorsCarryTheLibraryTexts)
{
    TPositionRecord p{};
    const std::string missing = path("none.sav");
    try {
        readrecord(missing, p);
        FAIL();
    } catch (const VelmoraError &e) {
        EXPECT_EQ(std::string(e.what()), "Cannot open file " + missing);
    }
    try {
        // Overwriting needs a file that is already there; it reports an error and does not create
        // one.
        overwriterecord(missing, p);
        FAIL();
    } catch (const VelmoraError &e) {
        EXPECT_EQ(std::string(e.what()), "Cannot open file " + missing);
    }
    EXPECT_FALSE(std::filesystem::exists(missing)); // never created
    // An asterisk is allowed in a Linux file name, so this refusal is a rule of writerecord and
    // not of the system.
    const std::string mask = path("*.sav");
    try {
        writerecord(mask, p);
        FAIL();
    } catch (const VelmoraError &e) {
        EXPECT_EQ(std::string(e.what()), "Cannot create file " + mask);
    }
    EXPECT_FALSE(std::filesystem::exists(mask));
}

TEST_F(RecordFiles, FailedSavesAndOpensCarryTheSystemsReason)
{
    // The box shows the text alone; the system's words ride along for standard error.
    TPositionRecord p{};
    const std::string missing = path("none.sav");
    const std::string nofolder = path("none/a.sav");
    const std::string folder = path("folder");
    std::filesystem::create_directories(folder);
    struct Case {
        const char *name;
        std::function<void()> call;
        std::string text;
        std::string reason;
    };
    // Each call must fail with two separate texts: the message, which includes the path as given,
    // and the system's reason. The reason is empty where the program itself refuses.
    const Case cases[] = {
        {"read a missing file", [&] { readrecord(missing, p); }, "Cannot open file " + missing,
         "No such file or directory"},
        {"overwrite a missing file", [&] { overwriterecord(missing, p); },
         "Cannot open file " + missing, "No such file or directory"},
        {"whole file of a folder", [&] { (void)readwholefile(folder); },
         "Cannot open file " + folder, "Is a directory"},
        {"write into a missing folder", [&] { writerecord(nofolder, p); },
         "Cannot create file " + nofolder, "No such file or directory"},
        {"write over a folder", [&] { writerecord(folder, p); }, "Cannot create file " + folder,
         "Is a directory"},
        // Our own rules and a short file are no failure of the system.
        {"a mask", [&] { writerecord(path("*.sav"), p); }, "Cannot create file " + path("*.sav"),
         ""},
    };
    for (const Case &c : cases) {
        try {
            c.call();
            ADD_FAILURE() << c.name << ": no error";
        } catch (const VelmoraError &e) {
            // An exact match, so a reason that slipped into the message would fail here.
            EXPECT_EQ(e.what(), c.text) << c.name;
            EXPECT_EQ(e.reason(), c.reason) << c.name;
        }
    }
    writebytes(path("short.sav"), 10, 'x');
    try {
        readrecord(path("short.sav"), p);
        ADD_FAILURE() << "a short file read";
    } catch (const VelmoraError &e) {
        EXPECT_STREQ(e.what(), "Stream read error");
        EXPECT_EQ(e.reason(), "");
    }
}

// The record is written over the start of the file and the length stays. A position record takes 4
// + 1 + 255 = 260 bytes, so of 300 the last 40 keep their old value.
TEST_F(RecordFiles, OverwriteKeepsBytesPastTheRecord)
{
    writebytes(path("velmora.sav"), 300, 'z');
    TPositionRecord p{};
    p.line = 42;
    p.textname.assign("book.txt ");
    overwriterecord(path("velmora.sav"), p);
    const std::string bytes = readbytes(path("velmora.sav"));
    ASSERT_EQ(bytes.size(), 300u);
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 42);
    // The trailing blank belongs to the name and is counted: "book.txt " has 9 characters.
    EXPECT_EQ(static_cast<unsigned char>(bytes[4]), 9);
    EXPECT_EQ(bytes.substr(5, 9), "book.txt ");
    EXPECT_EQ(bytes.substr(260), std::string(40, 'z'));
}

namespace {

/// The names in the test's folder.
std::vector<std::string> names(const std::filesystem::path &dir)
{
    std::vector<std::string> out;
    for (const auto &e : std::filesystem::directory_iterator(dir))
        out.push_back(e.path().filename().string());
    // A directory is listed in no fixed order, so the names are sorted to be compared with a plain
    // list.
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

TEST_F(RecordFiles, WriteThatFailsKeepsTheOldFileWholeAndLeavesNothingBehind)
{
    // A disk that fills up after 100 bytes: the limit on a file's size fails the write
    // of the 456-byte image part-way, as a full disk does.
    writebytes(path("a.cfg"), 456, 'o');
    struct sigaction ignore {
    }, old{};
    // The signal's default action would end the test program; ignored, it leaves the write to fail
    // with an error code.
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &old), 0);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // Only the soft limit changes, so the saved value can be restored afterwards.
    small.rlim_cur = 100;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    TSettingsBlock s{};
    std::string error;
    std::string reason;
    // The texts are kept for later, because the limit holds for the whole process and has to be
    // lifted before anything else is done.
    try {
        writerecord(path("a.cfg"), s);
    } catch (const VelmoraError &e) {
        error = e.what();
        reason = e.reason();
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::sigaction(SIGXFSZ, &old, nullptr);

    EXPECT_EQ(error, "Stream write error");
    EXPECT_EQ(reason, "File too large");
    // Not one byte of the old content may change, which rules out emptying the file before the new
    // bytes are complete.
    EXPECT_EQ(readbytes(path("a.cfg")), std::string(456, 'o'));
    EXPECT_EQ(names(dir), std::vector<std::string>{"a.cfg"}) << "no temporary file stays";
}

// Unlike overwriterecord, this leaves nothing of the old file: 600 bytes become 260. Its
// permissions are carried over to the new content.
TEST_F(RecordFiles, WriteReplacesTheWholeFileAndKeepsItsPermissions)
{
    writebytes(path("a.sav"), 600, 'o');
    ASSERT_EQ(::chmod(path("a.sav").c_str(), 0640), 0);
    TPositionRecord p{};
    p.line = 5;
    writerecord(path("a.sav"), p);
    EXPECT_EQ(readbytes(path("a.sav")).size(), 260u);
    struct stat sb {
    };
    ASSERT_EQ(::stat(path("a.sav").c_str(), &sb), 0);
    // The mask removes the file type, which st_mode also holds. 0640 differs from the usual 0644
    // of a new file, so a mode that was not carried over would show.
    EXPECT_EQ(sb.st_mode & 07777, 0640u);

    // A link is written through to the file it names, which keeps its own mode.
    ASSERT_EQ(::symlink("a.sav", path("link.sav").c_str()), 0);
    p.line = 6;
    writerecord(path("link.sav"), p);
    TPositionRecord back{};
    readrecord(path("a.sav"), back);
    EXPECT_EQ(back.line, 6);
    // lstat does not follow the link, so it shows whether the link is still there or was replaced
    // by a plain file.
    ASSERT_EQ(::lstat(path("link.sav").c_str(), &sb), 0);
    EXPECT_TRUE(S_ISLNK(sb.st_mode));
    EXPECT_EQ(names(dir), (std::vector<std::string>{"a.sav", "link.sav"}));
}

TEST_F(RecordFiles, ALinkToAFileOfAnotherUserIsNeverWrittenThrough)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to give a file to another user";
    const uid_t other = 54321;
    writebytes(path("theirs.cfg"), 500, 't');
    ASSERT_EQ(::chown(path("theirs.cfg").c_str(), other, other), 0);
    // Everyone may write to this file, so the refusal below can only come from its owner and not
    // from its permissions.
    ASSERT_EQ(::chmod(path("theirs.cfg").c_str(), 0666), 0);
    ASSERT_EQ(::symlink("theirs.cfg", path("direct.cfg").c_str()), 0);
    // A link to a link: the owner of the file at the end of the chain must decide, not that of the
    // next link.
    ASSERT_EQ(::symlink("direct.cfg", path("chained.cfg").c_str()), 0);
    TSettingsBlock s{};
    // A record written whole (OPEN's saves, velmora.places, velmora.ini) and one written
    // over the first bytes of an existing file (F5's velmora.sav), each with its message.
    const struct Writer {
        const char *what;
        std::function<void(const std::string &)> write;
    } writers[] = {
        {"Cannot create file ", [&](const std::string &p) { writerecord(p, s); }},
        {"Cannot open file ", [&](const std::string &p) { overwriterecord(p, s); }},
    };
    for (const Writer &w : writers) {
        // The third name has a trailing blank and does not exist as written. It still leads to the
        // link, so the check must be made on the name that is really opened, while the message
        // keeps the blank.
        for (const char *name : {"direct.cfg", "chained.cfg", "direct.cfg "}) {
            SCOPED_TRACE(std::string(w.what) + name);
            try {
                w.write(path(name));
                ADD_FAILURE() << "written through a link to another user's file";
            } catch (const VelmoraError &e) {
                EXPECT_EQ(std::string(e.what()), w.what + path(name));
                EXPECT_EQ(e.reason(), "it is a link to a file of another user");
            }
            struct stat sb {
            };
            // stat follows links, but here it is given the file's own name; owner, mode and
            // content must all be as they were set up.
            ASSERT_EQ(::stat(path("theirs.cfg").c_str(), &sb), 0);
            EXPECT_EQ(sb.st_uid, other);
            EXPECT_EQ(sb.st_mode & 07777, 0666u);
            EXPECT_EQ(readbytes(path("theirs.cfg")), std::string(500, 't'));
            EXPECT_EQ(names(dir),
                      (std::vector<std::string>{"chained.cfg", "direct.cfg", "theirs.cfg"}))
                << "the links stay, no temporary file stays";
        }
    }

    // Named by itself, not through a link, another user's file is written as before.
    s.fontsize = 22;
    // The rule concerns links alone. The file's permissions allow this write.
    overwriterecord(path("theirs.cfg"), s);
    TSettingsBlock back{};
    readrecord(path("theirs.cfg"), back);
    EXPECT_EQ(back.fontsize, 22);

    // Once the file is the user's own, the links are written through.
    ASSERT_EQ(::chown(path("theirs.cfg").c_str(), 0, 0), 0);
    s.fontsize = 33;
    overwriterecord(path("direct.cfg "), s);
    readrecord(path("theirs.cfg"), back);
    EXPECT_EQ(back.fontsize, 33);
    // The overwrite through the link changed the record only, so the file still has its 500 bytes.
    EXPECT_EQ(readbytes(path("theirs.cfg")).size(), 500u);
    s.fontsize = 44;
    writerecord(path("chained.cfg"), s);
    readrecord(path("theirs.cfg"), back);
    EXPECT_EQ(back.fontsize, 44);
}

TEST_F(RecordFiles, ACreatedNameLosesItsTrailingBlanks)
{
    TSettingsBlock s{};
    s.fontsize = 14;
    writerecord(path("t.cfg  "), s);
    // Both blanks are gone from the name on disk, so the file can be found again under the plain
    // name.
    EXPECT_EQ(names(dir), std::vector<std::string>{"t.cfg"});
    EXPECT_EQ(readbytes(path("t.cfg")).size(), 456u);

    // A folder of the name is not replaced.
    std::filesystem::create_directory(dir / "d.cfg");
    // Without its blank the name is that of a folder. The error must come before anything is
    // replaced and leave no temporary file, while the message shows the name with the blank.
    try {
        writerecord(path("d.cfg "), s);
        FAIL() << "a folder must not be replaced";
    } catch (const VelmoraError &e) {
        EXPECT_EQ(std::string(e.what()), "Cannot create file " + path("d.cfg "));
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir / "d.cfg"));
    EXPECT_EQ(names(dir), (std::vector<std::string>{"d.cfg", "t.cfg"}));
}

TEST_F(RecordFiles, WholeFileReadTriesThePathWithoutTrailingBlanks)
{
    std::ofstream(path("book.txt"), std::ios::binary) << "text";
    // No file has the name with the blank, so the text can only come from the second try without
    // it.
    EXPECT_EQ(readwholefile(path("book.txt") + " "), "text");
    EXPECT_THROW(readwholefile(dir.string()), VelmoraError); // a folder is no text
}

TEST_F(RecordFiles, EveryFieldLandsAtItsOffsetLittleEndian)
{
    // Each int32 field gets a value that names its offset: 0x0A0B0C00 + offset.
    struct Field {
        // The expected offset is written out by hand and paired with a pointer to the member. Two
        // fields exchanged in the struct would still give the right size, but not the right bytes
        // here.
        std::size_t offset;
        std::int32_t TSettingsBlock::*member;
    };
    const Field ints[] = {
        {0, &TSettingsBlock::savedhshift}, {4, &TSettingsBlock::savedvshift},
        {8, &TSettingsBlock::srcright},    {12, &TSettingsBlock::srcbottom},
        {16, &TSettingsBlock::srcleft},    {20, &TSettingsBlock::srctop},
        {24, &TSettingsBlock::maxsymbols}, {28, &TSettingsBlock::charset},
        {32, &TSettingsBlock::numstrings}, {36, &TSettingsBlock::interval},
        {40, &TSettingsBlock::reserved1},  {44, &TSettingsBlock::textleft},
        {48, &TSettingsBlock::scrolly},    {52, &TSettingsBlock::boldflag},
        {56, &TSettingsBlock::bgcolor},    {60, &TSettingsBlock::fontcolor},
        {64, &TSettingsBlock::fontsize},   {68, &TSettingsBlock::speed},
        {72, &TSettingsBlock::hshift},     {76, &TSettingsBlock::vshift},
        {80, &TSettingsBlock::bookmark1},  {84, &TSettingsBlock::bookmark2},
        {88, &TSettingsBlock::bookmark3},
    };
    TSettingsBlock s{};
    // The field at 72 gets 0x0A0B0C48 and must appear as 48 0C 0B 0A. The largest offset is 88, so
    // it fits in the lowest byte and no two fields hold the same value.
    for (const Field &f : ints)
        s.*f.member = 0x0A0B0C00 + static_cast<std::int32_t>(f.offset);
    s.reserved2 = 0xE2;
    s.fontmode = 1;
    s.bgmode = 0xE4;
    s.reserved3 = 0xE5;
    s.fontname.assign("ab");
    // The values 1 to 104 are all different and none is zero, so a shifted or unwritten byte
    // shows.
    for (std::size_t i = 0; i < sizeof s.reserved4; ++i)
        s.reserved4[i] = static_cast<std::uint8_t>(i + 1);
    writerecord(path("all.cfg"), s);
    const std::string b = readbytes(path("all.cfg"));
    ASSERT_EQ(b.size(), 456u);
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(b[i]); };
    for (const Field &f : ints) {
        SCOPED_TRACE(f.offset);
        EXPECT_EQ(byte(f.offset), f.offset);
        EXPECT_EQ(byte(f.offset + 1), 0x0C);
        EXPECT_EQ(byte(f.offset + 2), 0x0B);
        EXPECT_EQ(byte(f.offset + 3), 0x0A);
    }
    EXPECT_EQ(byte(92), 0xE2);
    EXPECT_EQ(byte(93), 1);
    EXPECT_EQ(byte(94), 0xE4);
    EXPECT_EQ(byte(95), 0xE5);
    EXPECT_EQ(byte(96), 2);
    EXPECT_EQ(b.substr(97, 2), "ab");
    for (std::size_t i = 0; i < 104; ++i)
        EXPECT_EQ(byte(352 + i), i + 1) << i;
}

TEST_F(RecordFiles, PositionFileIsExactlyItsRecordAndShortOnesChangeNothing)
{
    writebytes(path("p.sav"), 1000, 'z'); // a longer file is emptied first
    TPositionRecord p{};
    p.line = -2;
    p.textname.assign("/books/long name.txt");
    writerecord(path("p.sav"), p);
    const std::string b = readbytes(path("p.sav"));
    ASSERT_EQ(b.size(), 260u);
    // -2 is FE FF FF FF with the lowest byte first, so a negative line number keeps its sign in
    // the file.
    EXPECT_EQ(b.substr(0, 4), std::string("\xFE\xFF\xFF\xFF", 4));
    EXPECT_EQ(static_cast<unsigned char>(b[4]), 20);
    EXPECT_EQ(b.substr(5, 20), "/books/long name.txt");
    // The name ends at 5 + 20 = 25, and the unused 235 characters are written as well, up to byte
    // 260. They are zero because the record started out zeroed.
    EXPECT_EQ(b.substr(25), std::string(235, '\0'));

    TPositionRecord back{};
    readrecord(path("p.sav"), back);
    EXPECT_EQ(std::memcmp(&back, &p, sizeof p), 0);

    // One byte short of the 260 needed, and filled with 7 so that a partly read record would
    // differ from p.
    writebytes(path("short.sav"), 259, '\x07');
    try {
        readrecord(path("short.sav"), back);
        FAIL() << "a short file must not be read";
    } catch (const VelmoraError &e) {
        EXPECT_STREQ(e.what(), "Stream read error");
    }
    EXPECT_EQ(std::memcmp(&back, &p, sizeof p), 0);
    writebytes(path("long.sav"), 300, '\x07');
    // The 40 bytes beyond the record are ignored, so a longer file is no error.
    readrecord(path("long.sav"), back);
    EXPECT_EQ(back.line, 0x07070707);
}
