// textread_test.cpp - readwholefile watched by a load: its progress, its stop, and a plain
// text ended at its first NUL byte without reading the rest.
#include "records.h"
#include "textread.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

using namespace velmora;
using namespace std::string_literals;

namespace {

class WatchedRead : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = std::filesystem::temp_directory_path() /
              ("velmora-textread-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
        // As the viewer takes them: a file that begins with "PK" or gzip's bytes is a book.
        watch.isbook = [](std::string_view head) {
            return head.substr(0, 2) == "PK" || head.substr(0, 2) == "\x1f\x8b";
        };
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string write(const char *name, const std::string &bytes) const
    {
        const std::string p = (dir / name).string();
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    std::string watched(const std::string &path)
    {
        const WatchedReads reads(watch);
        return readwholefile(path);
    }

    std::filesystem::path dir;
    ReadWatch watch;
};

TEST_F(WatchedRead, APlainTextEndsAtItsFirstNulABookIsReadWhole)
{
    const std::string far = std::string(300'000, 'a') + '\0' + std::string(100'000, 'b');
    struct Case {
        const char *name;
        std::string bytes;
        std::string text;
    } cases[] = {
        {"no NUL", "one\r\ntwo", "one\r\ntwo"},
        {"NUL", "before\0after"s, "before"},
        {"NUL first", "\0text"s, ""},
        {"NUL beyond the first chunk", far, std::string(300'000, 'a')},
        {"a book keeps its NULs", "PK\3\4\0\0data"s, "PK\3\4\0\0data"s},
        {"gzip", "\x1f\x8b\x08\0\0rest"s, "\x1f\x8b\x08\0\0rest"s},
        {"empty", "", ""},
    };
    for (const Case &c : cases) {
        const std::string p = write("t.txt", c.bytes);
        EXPECT_EQ(watched(p), c.text) << c.name;
        EXPECT_EQ(watch.size, c.bytes.size()) << c.name;
        // Not watched, every file is read whole, as the records and the places are.
        EXPECT_EQ(readwholefile(p), c.bytes) << c.name;
    }
}

TEST_F(WatchedRead, ASparseGiantIsEmptyAfterItsFirstChunk)
{
    const std::string p = (dir / "giant.txt").string();
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, off_t{4} << 30), 0);
    ::close(fd);
    EXPECT_EQ(watched(p), "");
    EXPECT_EQ(watch.size, std::uint64_t{4} << 30);
    EXPECT_LE(watch.read, std::uint64_t{1} << 18) << "only the first chunk was read";
}

TEST_F(WatchedRead, CountsWhatIsReadAndStopsWhenCancelled)
{
    const std::string bytes(1'000'000, 'x');
    const std::string p = write("big.txt", bytes);
    EXPECT_EQ(watched(p).size(), bytes.size());
    EXPECT_EQ(watch.read, bytes.size());

    watch.cancelled = true;
    EXPECT_THROW(watched(p), ReadCancelled);
    EXPECT_LE(watch.read, std::uint64_t{1} << 18) << "stopped at its first chunk";
    // Once the watch is gone, reads of the thread are not stopped by it.
    EXPECT_EQ(readwholefile(p).size(), bytes.size());
}

} // namespace
