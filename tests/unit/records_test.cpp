// records_test.cpp - the two file images byte for byte and the raw transfers.
#include "errors.h"
#include "records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace velmora;

namespace {

class RecordFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = std::filesystem::temp_directory_path() /
              ("velmora-records-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string path(const char *name) const { return (dir / name).string(); }
    static void writebytes(const std::string &p, std::size_t n, char fill)
    {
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

TEST(ShortStringTest, AssignKeepsTrailingBytesAndCutsAt255)
{
    ShortString s;
    s.assign("abcdef");
    s.assign("xyz");
    EXPECT_EQ(s.len, 3);
    EXPECT_EQ(s.view(), "xyz");
    EXPECT_EQ(std::string(s.chars, 6), "xyzdef"); // the bytes after the characters stay
    s.assign(std::string(300, 'q'));
    EXPECT_EQ(s.len, 255);
}

TEST(ShortStringTest, CopyMovesOnlyLengthAndCharacters)
{
    ShortString a, b;
    a.assign("123456");
    b.assign("ab");
    a.copyfrom(b);
    EXPECT_EQ(a.view(), "ab");
    EXPECT_EQ(std::string(a.chars, 6), "ab3456");
}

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
    EXPECT_EQ(bytes.substr(0, 4), bytes.substr(72, 4));
    EXPECT_EQ(static_cast<unsigned char>(bytes[28]), 204);
    EXPECT_EQ(static_cast<unsigned char>(bytes[96]), 13);
    EXPECT_EQ(bytes.substr(97, 13), "ms sans serif");
    EXPECT_EQ(static_cast<unsigned char>(bytes[455]), 0x5A);

    TSettingsBlock back{};
    readrecord(path("a.cfg"), back);
    EXPECT_EQ(std::memcmp(&back, &s, sizeof s), 0);
}

TEST_F(RecordFiles, LongerFileIsReadShorterOneChangesNothing)
{
    writebytes(path("long.cfg"), 500, '\x01');
    TSettingsBlock s{};
    readrecord(path("long.cfg"), s);
    EXPECT_EQ(s.savedhshift, 0x01010101);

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
        overwriterecord(missing, p);
        FAIL();
    } catch (const VelmoraError &e) {
        EXPECT_EQ(std::string(e.what()), "Cannot open file " + missing);
    }
    EXPECT_FALSE(std::filesystem::exists(missing)); // never created
    const std::string mask = path("*.sav");
    try {
        writerecord(mask, p);
        FAIL();
    } catch (const VelmoraError &e) {
        EXPECT_EQ(std::string(e.what()), "Cannot create file " + mask);
    }
    EXPECT_FALSE(std::filesystem::exists(mask));
}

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
    EXPECT_EQ(static_cast<unsigned char>(bytes[4]), 9);
    EXPECT_EQ(bytes.substr(5, 9), "book.txt ");
    EXPECT_EQ(bytes.substr(260), std::string(40, 'z'));
}

TEST_F(RecordFiles, WholeFileReadTriesThePathWithoutTrailingBlanks)
{
    std::ofstream(path("book.txt"), std::ios::binary) << "text";
    EXPECT_EQ(readwholefile(path("book.txt") + " "), "text");
    EXPECT_THROW(readwholefile(dir.string()), VelmoraError); // a folder is no text
}
