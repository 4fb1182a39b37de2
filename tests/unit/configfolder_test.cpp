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

struct FolderCase {
    const char *name;
    const char *exefolder;
    bool writable;
    const char *xdgconfighome;
    const char *home;
    const char *expected;
};

std::ostream &operator<<(std::ostream &os, const FolderCase &c) { return os << c.name; }

class ConfigFolder : public ::testing::TestWithParam<FolderCase> {};

TEST_P(ConfigFolder, Chooses)
{
    const FolderCase &c = GetParam();
    EXPECT_EQ(configfolder(c.exefolder, c.writable, c.xdgconfighome, c.home), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ConfigFolder,
    ::testing::Values(
        // A folder the user can write keeps the files beside the executable.
        FolderCase{"writable", "/home/r/copy/", true, "/home/r/cfg", "/home/r",
                   "/home/r/copy/"},
        FolderCase{"writable_no_slash", "/home/r/copy", true, "", "/home/r", "/home/r/copy/"},
        FolderCase{"writable_root_folder", "/", true, "", "/home/r", "/"},
        FolderCase{"writable_bytes_kept", "/home/r/\xff\xfe k/", true, "", "", "/home/r/\xff\xfe k/"},
        // An installed copy: the reader's configuration folder.
        FolderCase{"installed_xdg", "/usr/bin/", false, "/home/r/cfg", "/home/r",
                   "/home/r/cfg/velmora/"},
        FolderCase{"installed_xdg_slash", "/usr/bin/", false, "/home/r/cfg/", "/home/r",
                   "/home/r/cfg/velmora/"},
        FolderCase{"installed_home", "/usr/bin/", false, "", "/home/r",
                   "/home/r/.config/velmora/"},
        FolderCase{"installed_home_slash", "/usr/bin/", false, "", "/home/r/",
                   "/home/r/.config/velmora/"},
        FolderCase{"relative_xdg_ignored", "/usr/bin/", false, "cfg", "/home/r",
                   "/home/r/.config/velmora/"},
        FolderCase{"xdg_bytes_kept", "/usr/bin/", false, "/home/\xc0r", "/home/r",
                   "/home/\xc0r/velmora/"},
        // Nowhere better: the executable's folder, whose writes then fail with their message.
        FolderCase{"no_home", "/usr/bin/", false, "", "", "/usr/bin/"},
        FolderCase{"relative_home", "/usr/bin", false, "", "r", "/usr/bin/"}),
    [](const ::testing::TestParamInfo<FolderCase> &info) { return info.param.name; });

class MakeFolders : public ::testing::Test {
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
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
        std::filesystem::remove_all(dir);
    }
    std::filesystem::path dir;
};

TEST_F(MakeFolders, MakesTheMissingLevelsPrivate)
{
    const std::string folder = (dir / "a" / "b" / "velmora").string() + "/";
    ASSERT_TRUE(makefolders(folder));
    for (const char *level : {"a", "a/b", "a/b/velmora"}) {
        struct stat st {};
        ASSERT_EQ(::stat((dir / level).c_str(), &st), 0) << level;
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << level;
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
    EXPECT_FALSE(makefolders(file.string() + "/velmora/"));
    EXPECT_FALSE(makefolders(file.string()));
    if (::geteuid() != 0) {
        std::filesystem::permissions(dir, std::filesystem::perms::owner_read |
                                              std::filesystem::perms::owner_exec);
        EXPECT_FALSE(makefolders((dir / "new").string()));
    }
}

} // namespace
