// writebroken_test.cpp - the streamed breaking gives exactly the lines of breaktext, each
// followed by LF, whatever the blocks it is handed out in.
#include "breaking.h"
#include "errors.h"
#include "textlist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

using namespace velmora;
using namespace std::string_literals;

namespace {

/// Keeps every block; refuses the block numbered failat (counting from 0).
class Collect : public LineSink
{
public:
    // The default is a number the block count cannot reach, so a sink made without an argument
    // accepts every block.
    explicit Collect(std::size_t failat = SIZE_MAX) : failat_(failat) {}
    bool write(const char *data, std::size_t size) override
    {
        // The count of blocks kept so far is also the number of the one arriving. A refused block
        // is not stored, so the count stays at failat_ and later writes are refused too.
        if (blocks.size() == failat_)
            return false;
        // The bytes are copied with their size, so NULs survive and the caller may reuse its
        // buffer.
        blocks.emplace_back(data, size);
        return true;
    }
    std::string all() const
    {
        std::string out;
        for (const std::string &b : blocks)
            out += b;
        return out;
    }
    std::vector<std::string> blocks;

private:
    std::size_t failat_;
};

// The reference result: the whole text is broken into a list first, then joined with one LF after
// each line.
std::string listed(const std::string &file, int width)
{
    const TextList list = breaktext(std::string(file), width);
    std::string out;
    for (std::size_t i = 0; i < list.count(); ++i) {
        out += list[i];
        out += '\n';
    }
    return out;
}

// A failed write is reported without ending the test, and whatever was collected is still returned
// for comparison.
std::string streamed(const std::string &file, int width)
{
    Collect sink;
    EXPECT_TRUE(writebroken(file, width, sink));
    return sink.all();
}

TEST(WriteBroken, SameBytesAsTheListOnWorkedCases)
{
    struct Case {
        std::string file;
        int width;
        std::string out;
    };
    // The s suffix keeps the bytes after a NUL, which ends the text: "xy\0zz" gives "xy" and the
    // closing empty line. At width 10, "The quick " fills a line exactly, its trailing space
    // included.
    const Case cases[] = {
        {"", 10, "\n"},
        {"", 1, "\n"},
        {"\0abc\r\n"s, 10, "\n"},
        {"xy\0zz\r\nmore"s, 10, "xy\n\n"},
        {"ab\ncd\ref", 3, "ab\ncd\n\nef\n\n\n"},
        {"The quick brown fox jumps", 10, "The quick \nbrown fox \njumps\n\n"},
        {"Para one.\r\n\r\nPara two.", 60, "Para one.Para two.\n\n"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(streamed(c.file, c.width), c.out) << testing::PrintToString(c.file);
        EXPECT_EQ(listed(c.file, c.width), c.out) << testing::PrintToString(c.file);
    }
}

// Texts full of the bytes that matter, short ones (whose last bytes lie closer to the end
// than a 64-byte block) and long ones crossing many blocks, at every width.
TEST(WriteBroken, SameBytesAsTheListOnGeneratedTexts)
{
    // A fixed seed makes a failing round come back on every run.
    std::mt19937 rng(20261221);
    const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    const std::string alphabets[] = {
        "aaaaaaaabbbcccxyz  \r\n.;,\0"s,
        "ab\r\n",
        "a \r\n\r\n",
        "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa .,;",
        "\r\n\r\n\r\r\n\nab",
    };
    for (int round = 0; round < 2000; ++round) {
        const std::string &alphabet = alphabets[pick(std::size(alphabets))];
        // Every tenth round takes 2000 to 7999 bytes, the others 0 to 399, so empty texts occur
        // too.
        const std::size_t length = round % 10 == 0 ? 2000 + pick(6000) : pick(400);
        std::string file;
        for (std::size_t i = 0; i < length; ++i)
            file.push_back(alphabet[pick(alphabet.size())]);
        // Only the first alphabet holds a NUL, one character in 25, which would cut most of its
        // texts short. Three rounds in four remove them.
        if (pick(4) != 0)
            file.erase(std::remove(file.begin(), file.end(), '\0'), file.end());
        const int width =
            round % 7 == 0 ? 1 + static_cast<int>(pick(4)) : 1 + static_cast<int>(pick(kMaxWidth));
        ASSERT_EQ(streamed(file, width), listed(file, width))
            << "width " << width << " text " << testing::PrintToString(file);
    }
}

TEST(WriteBroken, LongTextComesInBoundedBlocksAndAFailedWriteStops)
{
    std::mt19937 rng(7);
    std::string file;
    while (file.size() < (std::size_t{3} << 20)) {
        const std::size_t word = 1 + rng() % 12;
        file.append(word, 'w');
        file += rng() % 9 == 0 ? "\r\n" : rng() % 5 == 0 ? ". " : " ";
    }
    for (const int width : {1, 60, 255}) {
        Collect sink;
        ASSERT_TRUE(writebroken(file, width, sink));
        EXPECT_EQ(sink.all(), listed(file, width)) << "width " << width;
        // With more than two blocks, the refusal of the second one below falls before the end of
        // the output.
        ASSERT_GT(sink.blocks.size(), 2u);
        for (const std::string &b : sink.blocks) {
            EXPECT_LE(b.size(), (std::size_t{1} << 17) + 256);
            EXPECT_EQ(b.back(), '\n'); // blocks end between lines
        }

        Collect failing(1);
        EXPECT_FALSE(writebroken(file, width, failing));
        EXPECT_EQ(failing.blocks.size(), 1u); // nothing is handed out after the refusal
    }
}

TEST(WriteBroken, WidthOutsideItsRangeIsARangeError)
{
    // These are the nearest values outside 1 to 255, whose two ends are accepted above.
    for (const int width : {0, 256}) {
        Collect sink;
        try {
            writebroken("abc", width, sink);
            ADD_FAILURE() << "width " << width << " accepted";
        } catch (const VelmoraError &e) {
            EXPECT_STREQ(e.what(), "Range check error");
        }
        // The width has to be checked before the first block is written.
        EXPECT_TRUE(sink.blocks.empty());
    }
}

} // namespace
