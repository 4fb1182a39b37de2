// configfolder_test.cpp - the folder of velmora.cfg and velmora.sav, and making it.
#include "configfolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>

#include <sys/stat.h>
#include <unistd.h>

using namespace velmora;

namespace {

// Tests where the program's two files are kept, in three parts that share no state. configfolder
// is run over a table of arguments, with installed and writable passed in as flags.
// installedfolder is asked about real folder layouts, and makefolders really creates folders. The
// two fixtures that touch the disk make a folder under the temporary directory before each test
// and remove it afterwards, and the process id and test name in its name keep parallel runs apart.
struct FolderCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char *name;
    const char *exefolder;
    bool installed;
    bool writable;
    // Counts only when it is an absolute path: "cfg" is passed over and the choice falls to home,
    // just as with an empty string.
    const char *xdgconfighome;
    // The fallback, with .config/velmora/ put after it. When this is empty or relative too, the
    // executable's folder is the result.
    const char *home;
    // Ends in exactly one slash in every row, whether or not the input folder had one.
    const char *expected;
};

// GoogleTest finds this through the namespace of FolderCase, so it has to stay beside the struct;
// a failure then shows the case's name and not the raw bytes.
std::ostream &operator<<(std::ostream &os, const FolderCase &c)
{
    return os << c.name;
}

class ConfigFolder : public ::testing::TestWithParam<FolderCase>
{
};

TEST_P(ConfigFolder, Chooses)
{
    const FolderCase &c = GetParam();
    EXPECT_EQ(configfolder(c.exefolder, c.installed, c.writable, c.xdgconfighome, c.home),
              c.expected);
}

// The rows fix an order of choice. A writable copy that is not installed wins even over a set
// xdgconfighome; otherwise comes xdgconfighome, then home, then the executable's folder. For
// example "/usr/bin" with home "r" has no absolute path to use, so the result is "/usr/bin/".
INSTANTIATE_TEST_SUITE_P(
    Table, ConfigFolder,
    ::testing::Values(
        // A copy that is not installed, in a folder the user can write, keeps the files
        // beside the executable.
        FolderCase{"writable", "/home/r/copy/", false, true, "/home/r/cfg", "/home/r",
                   "/home/r/copy/"},
        FolderCase{"writable_no_slash", "/home/r/copy", false, true, "", "/home/r",
                   "/home/r/copy/"},
        FolderCase{"writable_root_folder", "/", false, true, "", "/home/r", "/"},
        FolderCase{"writable_bytes_kept", "/home/r/\xff\xfe k/", false, true, "", "",
                   "/home/r/\xff\xfe k/"},
        // An installed copy: the reader's configuration folder, also where the user may
        // write the program's folder (root and /usr/bin, an install into ~/.local).
        FolderCase{"installed_xdg", "/usr/bin/", true, false, "/home/r/cfg", "/home/r",
                   "/home/r/cfg/velmora/"},
        FolderCase{"installed_xdg_slash", "/usr/bin/", true, false, "/home/r/cfg/", "/home/r",
                   "/home/r/cfg/velmora/"},
        FolderCase{"installed_home", "/usr/bin/", true, false, "", "/home/r",
                   "/home/r/.config/velmora/"},
        FolderCase{"installed_home_slash", "/usr/bin/", true, false, "", "/home/r/",
                   "/home/r/.config/velmora/"},
        FolderCase{"installed_as_root", "/usr/bin/", true, true, "", "/root",
                   "/root/.config/velmora/"},
        FolderCase{"installed_into_home", "/home/r/.local/bin/", true, true, "", "/home/r",
                   "/home/r/.config/velmora/"},
        FolderCase{"installed_into_home_xdg", "/home/r/.local/bin", true, true, "/home/r/cfg",
                   "/home/r", "/home/r/cfg/velmora/"},
        // A copy in a folder the user cannot write: the configuration folder too.
        FolderCase{"read_only_copy", "/opt/velmora/", false, false, "", "/home/r",
                   "/home/r/.config/velmora/"},
        FolderCase{"relative_xdg_ignored", "/usr/bin/", true, false, "cfg", "/home/r",
                   "/home/r/.config/velmora/"},
        FolderCase{"xdg_bytes_kept", "/usr/bin/", true, false, "/home/\xc0r", "/home/r",
                   "/home/\xc0r/velmora/"},
        // Nowhere better: the executable's folder, whose writes then fail with their message.
        FolderCase{"no_home", "/usr/bin/", true, false, "", "", "/usr/bin/"},
        FolderCase{"relative_home", "/usr/bin", true, false, "", "r", "/usr/bin/"},
        FolderCase{"installed_writable_no_home", "/usr/bin/", true, true, "", "", "/usr/bin/"}),
    [](const ::testing::TestParamInfo<FolderCase> &info) { return info.param.name; });

/// An install layout made in a temporary folder.
class InstalledFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = std::filesystem::temp_directory_path() /
              ("velmora-installed-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    // Takes away every prefix that layout made, so the tests need no clean-up of their own.
    void TearDown() override { std::filesystem::remove_all(dir); }
    /// Makes prefix/<bin> and, with entry, prefix/share/applications/<entry>.
    std::string layout(const char *prefix, const char *bin, const char *entry)
    {
        // The prefix must be relative: joining an absolute path would replace dir and put the
        // layout outside the temporary folder.
        const std::filesystem::path p = dir / prefix;
        std::filesystem::create_directories(p / bin);
        if (entry) {
            std::filesystem::create_directories(p / "share/applications");
            // The unnamed stream closes at the end of this statement, so the entry is complete on
            // disk before installedfolder looks for it.
            std::ofstream(p / "share/applications" / entry) << "[Desktop Entry]\n";
        }
        // A path joined this way has no slash at its end, so one is added to give the usual form
        // of an executable's folder.
        return (p / bin).string() + "/";
    }
    std::filesystem::path dir;
};

TEST_F(InstalledFolder, IsABinFolderWithTheLauncherEntryBesideIt)
{
    EXPECT_TRUE(installedfolder(layout("usr", "bin", "velmora.desktop")));
    const std::string local = layout("home/.local", "bin", "velmora.desktop");
    EXPECT_TRUE(installedfolder(local));
    EXPECT_TRUE(installedfolder(local.substr(0, local.size() - 1))) << "without its slash";

    // Each refusal gets a prefix of its own. Under "usr" again, the entry made above would still
    // lie beside bin and this call would find it.
    EXPECT_FALSE(installedfolder(layout("a", "bin", nullptr))) << "no entry";
    EXPECT_FALSE(installedfolder(layout("b", "bin", "other.desktop"))) << "another program's";
    EXPECT_FALSE(installedfolder(layout("c", "sbin", "velmora.desktop"))) << "not bin";
    // Catches a comparison that only looks at how the folder's name begins.
    EXPECT_FALSE(installedfolder(layout("d", "bin2", "velmora.desktop"))) << "not bin";
    EXPECT_FALSE(installedfolder(layout("e", "copy", "velmora.desktop"))) << "not bin";
    // A folder of that name is no entry.
    std::filesystem::create_directories(dir / "f/share/applications/velmora.desktop");
    EXPECT_FALSE(installedfolder(layout("f", "bin", nullptr)));
    EXPECT_FALSE(installedfolder("/"));
    EXPECT_FALSE(installedfolder(""));
}

class MakeFolders : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = std::filesystem::temp_directory_path() /
              ("velmora-folders-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override
    {
        // Must come before the removal: a test may have taken the write permission from dir, and
        // without it the owner cannot delete what is inside.
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
        std::filesystem::remove_all(dir);
    }
    std::filesystem::path dir;
};

TEST_F(MakeFolders, MakesTheMissingLevelsPrivate)
{
    const std::string folder = (dir / "a" / "b" / "velmora").string() + "/";
    ASSERT_TRUE(makefolders(folder));
    // Looks at each level and not just the last, since the parents made on the way must be private
    // as well.
    for (const char *level : {"a", "a/b", "a/b/velmora"}) {
        struct stat st {
        };
        ASSERT_EQ(::stat((dir / level).c_str(), &st), 0) << level;
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << level;
        // The octal mask keeps the bits of group and others: mode 0755 would leave 055, while 0700
        // leaves 0.
        EXPECT_EQ(st.st_mode & 077, 0u) << level << ": open to others";
    }
    // A second time there is nothing to make, and that is no failure.
    EXPECT_TRUE(makefolders(folder));
    EXPECT_TRUE(makefolders((dir / "a").string()));
}

TEST_F(MakeFolders, FailsWhereAFileStandsOrNothingMayBeMade)
{
    const std::filesystem::path file = dir / "file";
    std::ofstream(file) << "x";
    // Here the file stands where a parent folder is needed; in the next check it stands at the
    // last level itself.
    EXPECT_FALSE(makefolders(file.string() + "/velmora/"));
    EXPECT_FALSE(makefolders(file.string()));
    // Root may write regardless of the permission bits, so for root the folder would be made and
    // the check would fail.
    if (::geteuid() != 0) {
        std::filesystem::permissions(dir, std::filesystem::perms::owner_read |
                                              std::filesystem::perms::owner_exec);
        EXPECT_FALSE(makefolders((dir / "new").string()));
    }
}

} // namespace
