// velmoratext_test.cpp - velmora-text break, find and text as a program: its output bytes,
// its exit codes and its error text. The program is taken from VELMORA_TEXT, or from the build
// folder next to the test binary's; without it the tests are skipped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

fs::path toolpath()
{
    if (const char *given = std::getenv("VELMORA_TEXT"))
        return given;
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return {};
    return self.parent_path().parent_path() / "velmora-text";
}

std::string readall(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class VelmoraText : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tool = toolpath();
        if (tool.empty() || !fs::exists(tool))
            GTEST_SKIP() << "velmora-text not found; set VELMORA_TEXT";
        dir = fs::temp_directory_path() / ("velmora-text-" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        if (!dir.empty())
            fs::remove_all(dir);
    }
    fs::path write(const char *name, const std::string &bytes)
    {
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return dir / name;
    }
    /// Runs the tool with args; returns its exit code and keeps its output.
    int run(const std::string &args)
    {
        const std::string command = "'" + tool.string() + "' " + args + " >'" +
                                    (dir / "out").string() + "' 2>'" + (dir / "err").string() + "'";
        const int status = std::system(command.c_str());
        out = readall(dir / "out");
        err = readall(dir / "err");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path tool;
    fs::path dir;
    std::string out;
    std::string err;
};

TEST_F(VelmoraText, WritesEachLineWithOneLfAndNoTail)
{
    const fs::path book = write("book.txt", "ab\r\ncd\r\nefghijklmnop");
    EXPECT_EQ(run("break '" + book.string() + "' 10"), 0);
    EXPECT_EQ(out, "abcd\nefghijklm\nnop\n\n");
    EXPECT_EQ(err, "");

    // Bytes go out as they are, NUL and all bytes above 127 included.
    const fs::path bytes = write("bytes.txt", "\xe0\xe1 \xff\x01\r\nz\0tail"s);
    EXPECT_EQ(run("break '" + bytes.string() + "' 200"), 0);
    EXPECT_EQ(out, "\xe0\xe1 \xff\x01z\n\n");

    const fs::path empty = write("empty.txt", "");
    EXPECT_EQ(run("break '" + empty.string() + "' 1"), 0);
    EXPECT_EQ(out, "\n");
}

TEST_F(VelmoraText, AFileThatCannotBeReadIsReportedWithExitCodeOne)
{
    const fs::path missing = dir / "missing.txt";
    EXPECT_EQ(run("break '" + missing.string() + "' 60"), 1);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "Cannot open file " + missing.string() + "\n");

    EXPECT_EQ(run("break '" + dir.string() + "' 60"), 1); // a folder
    EXPECT_EQ(err, "Cannot open file " + dir.string() + "\n");
}

TEST_F(VelmoraText, HelpAndVersionAnswerOnStandardOutput)
{
    EXPECT_EQ(run("--help"), 0);
    EXPECT_EQ(out.rfind("usage: velmora-text break [--utf8] [--keep-line-ends] FILE WIDTH\n"
                        "       velmora-text find [--utf8] [--keep-line-ends] FILE WIDTH PATTERN "
                        "[START]\n",
                        0),
              0u)
        << out;
    EXPECT_NE(out.find("--version"), std::string::npos);
    EXPECT_EQ(err, "");
    EXPECT_EQ(run("--version"), 0);
    EXPECT_EQ(out, "velmora-text " VELMORA_VERSION "\n");
    EXPECT_EQ(err, "");
    // Anything else is wrong arguments: the usage on standard error, status 2.
    EXPECT_EQ(run("--help x"), 2);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err.rfind("usage: velmora-text break [--utf8]", 0), 0u) << err;
}

TEST_F(VelmoraText, WidthMustLieWithinOneTo200)
{
    const fs::path book = write("book.txt", "abc");
    for (const char *width : {"0", "201", "-1", "6x", ""}) {
        EXPECT_EQ(run("break '" + book.string() + "' '" + width + "'"), 2) << width;
        EXPECT_EQ(out, "") << width;
    }
    EXPECT_EQ(run("break '" + book.string() + "' 200"), 0);
    EXPECT_EQ(out, "abc\n\n");
}

/// Lines of more than 100 characters and fewer than 200 bytes each, so that at width 200
/// every line of the file is one line of the list whether the width counts bytes or
/// characters; a few letters of more than one byte among them.
std::string hundredplus(const std::string &words)
{
    std::string line = words;
    while (line.size() < 150)
        line += " filler";
    return line;
}

TEST_F(VelmoraText, FindPrintsTheFirstHitLineByteOrCharacter)
{
    const fs::path book =
        write("book.txt", hundredplus("the first line, кот и пёс") + "\r\n" +
                              hundredplus("the second line: ёж, 日本, 😀") + "\r\n" +
                              hundredplus("the third line: кит") + "\r\n");
    struct Case {
        bool utf8;
        std::string pattern;
        std::string start;
        std::string out;
    };
    const Case cases[] = {
        {false, "кит", "1", "2\n"},       // exact, by byte and by character alike
        {true, "кит", "1", "2\n"},        //
        {true, "пёх", "", "0\n"},         // a letter of two bytes is the one mismatch
        {true, "кoт", "", "0\n"},         // the Latin o for the Cyrillic one: one mismatch
        {false, "кoт", "", "-1\n"},       // but three bytes off
        {true, "ёд", "", "-1\n"},         // two characters: t = 0
        {false, "ёд", "", "1\n"},         // four bytes: t = 1
        {true, "日木", "", "-1\n"},       //
        {true, "日本, 😁", "", "1\n"},     // the emoji is the one mismatch of five
        {true, "second linE", "", "1\n"}, //
        {true, "кит", "3", "-1\n"},       // from the empty tail on
        {true, "\xbf\xd1", "", "-1\n"},   // bytes of their own are no letters' bytes
        {false, "\xbf\xd1", "", "0\n"},   // as bytes they are found in "пё"
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pattern + (c.utf8 ? " under --utf8" : ""));
        EXPECT_EQ(run(std::string("find ") + (c.utf8 ? "--utf8 '" : "'") + book.string() +
                      "' 200 '" + c.pattern + "' " + c.start),
                  0);
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(err, "");
    }
}

TEST_F(VelmoraText, FindUnderUtf8CountsThePatternInCharacters)
{
    const fs::path book = write("book.txt", "абвгдежзийклмнопрстуфхцчшщъыьэюя");
    const std::string letters32 = "абвгдежзийклмнопрстуфхцчшщъыьэюя"; // 64 bytes
    EXPECT_EQ(run("find --utf8 '" + book.string() + "' 200 " + letters32), 0);
    EXPECT_EQ(out, "0\n");
    EXPECT_EQ(run("find --utf8 '" + book.string() + "' 200 " + letters32 + "ё"), 2);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "velmora-text: PATTERN must hold 1 to 32 characters\n");
    EXPECT_EQ(run("find --utf8 '" + book.string() + "' 200 ''"), 2);
    EXPECT_EQ(err, "velmora-text: PATTERN must hold 1 to 32 characters\n");
    // Without --utf8 the same 32 letters are 64 bytes: too long, as before.
    EXPECT_EQ(run("find '" + book.string() + "' 200 " + letters32), 2);
    EXPECT_EQ(err, "velmora-text: PATTERN must hold 1 to 32 bytes\n");
    // 32 bytes of their own are 32 characters.
    EXPECT_EQ(run("find --utf8 '" + book.string() + "' 200 " + std::string(32, '\xb0')), 0);
    EXPECT_EQ(out, "-1\n");
}

TEST_F(VelmoraText, FindUnderUtf8KeepsTheExitCodesOfFind)
{
    const fs::path book = write("book.txt", "кот");
    const fs::path missing = dir / "missing.txt";
    EXPECT_EQ(run("find --utf8 '" + missing.string() + "' 60 кот"), 1);
    EXPECT_EQ(err, "Cannot open file " + missing.string() + "\n");
    EXPECT_EQ(run("find --utf8 '" + book.string() + "' 0 кот"), 2);
    EXPECT_EQ(run("find --utf8 '" + book.string() + "' 60 кот -1"), 2);
    EXPECT_EQ(run("find --utf8 '" + book.string() + "' 60"), 2) << "no pattern";
    EXPECT_EQ(run("find --utf8 '" + book.string() + "' 60 кот 0 extra"), 2);
    EXPECT_EQ(out, "");
    EXPECT_EQ(run("find --utf8 '" + book.string() + "' 60 кот 0"), 0);
    EXPECT_EQ(out, "0\n");
}

TEST_F(VelmoraText, Utf8BreaksByCharacter)
{
    // Six Cyrillic letters, a blank and three more: width 7 counts letters, not bytes.
    const fs::path book = write("utf8.txt", "\xEF\xBB\xBF\xD0\xBA\xD0\xBD\xD0\xB8\xD0\xB3"
                                            "\xD0\xB0\xD1\x85 \xD0\xB4\xD0\xBE\xD0\xBC\r\n");
    EXPECT_EQ(run("break --utf8 '" + book.string() + "' 7"), 0);
    EXPECT_EQ(out, "\xD0\xBA\xD0\xBD\xD0\xB8\xD0\xB3\xD0\xB0\xD1\x85 \n"
                   "\xD0\xB4\xD0\xBE\xD0\xBC\n\n");
    EXPECT_EQ(err, "");
    // Without it the same bytes are broken byte by byte, the mark included.
    EXPECT_EQ(run("break '" + book.string() + "' 7"), 0);
    EXPECT_EQ(out.substr(0, 8), "\xEF\xBB\xBF\xD0\xBA\xD0\xBD\n");

    EXPECT_EQ(run("break --utf8 '" + (dir / "missing.txt").string() + "' 7"), 1);
    EXPECT_EQ(run("break --utf8 '" + book.string() + "' 0"), 2);
    EXPECT_EQ(run("break --utf8 '" + book.string() + "'"), 2);
    EXPECT_EQ(out, "");
}

} // namespace

TEST_F(VelmoraText, TextWritesWhatTheViewerBreaks)
{
    // A plain file: its bytes up to the first NUL, untouched.
    const fs::path plain = write("plain.txt", "a\r\n\xe0\xff b\nc\0after"s);
    EXPECT_EQ(run("text '" + plain.string() + "'"), 0);
    EXPECT_EQ(out, "a\r\n\xe0\xff b\nc");
    EXPECT_EQ(err, "");
    // A book: its UTF-8 text, CR LF lines; break and find read it by character.
    const fs::path fb2 =
        write("book.fb2", "<?xml version=\"1.0\" encoding=\"windows-1251\"?><FictionBook>"
                          "<body><p>\xcf\xf0\xe8\xe2\xe5\xf2 world</p></body></FictionBook>");
    EXPECT_EQ(run("text '" + fb2.string() + "'"), 0);
    EXPECT_EQ(out, "Привет world\r\n");
    EXPECT_EQ(run("break '" + fb2.string() + "' 16"), 0); // 12 characters, 18 bytes
    EXPECT_EQ(out, "Привет world\n\n");
    EXPECT_EQ(run("find '" + fb2.string() + "' 6 'Прив'"), 0);
    EXPECT_EQ(out, "0\n");
}

TEST_F(VelmoraText, ASparseGiantIsAnEmptyTextReadOnlyToItsFirstNul)
{
    const fs::path giant = dir / "giant.txt";
    std::ofstream(giant, std::ios::binary).close();
    fs::resize_file(giant, std::uintmax_t{4} << 30);
    // Under a limit of 1 GiB of memory: the 4 GiB of zeros are never read into memory. The
    // sanitizers' shadow memory needs more than any such limit allows.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    const std::string limit;
#else
    const std::string limit = "ulimit -v 1048576; ";
#endif
    const std::string command = "(" + limit + "'" + tool.string() + "' text '" + giant.string() +
                                "') >'" + (dir / "out").string() + "' 2>'" +
                                (dir / "err").string() + "'";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readall(dir / "err");
    EXPECT_EQ(readall(dir / "out"), "");
}

TEST_F(VelmoraText, ABookThatCannotBeReadGivesItsReason)
{
    const fs::path gz = write("book.gz", "\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\x4b\x4c"s);
    for (const char *command : {"text", "break", "find"}) {
        const std::string tail = std::string(command) == "text"    ? ""
                                 : std::string(command) == "break" ? " 60"
                                                                   : " 60 x";
        EXPECT_EQ(run(std::string(command) + " '" + gz.string() + "'" + tail), 1) << command;
        EXPECT_EQ(out, "") << command;
        EXPECT_EQ(err, "velmora-text: " + gz.string() + ": the archive is damaged\n") << command;
    }
    EXPECT_EQ(run("text '" + (dir / "missing").string() + "'"), 1);
    EXPECT_EQ(err, "Cannot open file " + (dir / "missing").string() + "\n");
}
