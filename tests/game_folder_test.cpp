// Where the game looks for its data and keeps progress: build folder, installation, fallback.
#include "shell/game_folder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace fs = std::filesystem;

// Checks how findGameFolders picks the data folder and the save path from the program's path, the
// XDG data folder and the home folder. Each test lays out a small tree under a temporary root,
// passes a program path inside it, and compares the two paths that come back. The program itself
// need not exist; the data files or folders around it decide the result. Further tests cover
// makeParentFolders and the fallback of homeFolder.
class GameFolderTest : public ::testing::Test {
protected:
    fs::path root;
    void SetUp() override {
        root = fs::temp_directory_path() / ("pebblor-folders-" + std::to_string(getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }
    // Creates the parents first, since an ofstream would fail silently without them.
    void touch(const fs::path& file) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "x";
    }
};

TEST_F(GameFolderTest, BuildFolderKeepsDataAndProgressBesideTheProgram) {
    touch(root / "build" / "Data.dat");
    // Data beside the program wins over the XDG and home folders, which are given here but not
    // used for the save.
    const GameFolders folders = findGameFolders((root / "build" / "pebblor").string(), "/xdg", "/home/p");
    EXPECT_EQ(folders.dataFolder, (root / "build").string());
    EXPECT_EQ(folders.savePath, (root / "build" / "Save.dat").string());
}

TEST_F(GameFolderTest, PlainDataTreeAlsoCountsAsGameData) {
    // There is no Data.dat here; the folder Data/Map is enough.
    fs::create_directories(root / "portable" / "Data" / "Map");
    const GameFolders folders = findGameFolders((root / "portable" / "pebblor").string(), "", "/home/p");
    EXPECT_EQ(folders.dataFolder, (root / "portable").string());
}

TEST_F(GameFolderTest, InstalledGameReadsThePrefixAndSavesUnderXdgDataHome) {
    touch(root / "usr" / "share" / "pebblor" / "Data.dat");
    const std::string program = (root / "usr" / "bin" / "pebblor").string();
    // The fields are the XDG folder, the home folder and the expected save path. A relative XDG
    // folder counts as unset, so home takes over.
    struct Case { std::string xdg, home, save; } cases[] = {
        {"/xdg/data", "/home/p", "/xdg/data/pebblor/Save.dat"},
        {"", "/home/p", "/home/p/.local/share/pebblor/Save.dat"},
        {"relative/ignored", "/home/p", "/home/p/.local/share/pebblor/Save.dat"},
        {"", "", ""},   // nowhere to keep progress: it stays in memory
    };
    for (const Case& c : cases) {
        const GameFolders folders = findGameFolders(program, c.xdg, c.home);
        EXPECT_EQ(folders.dataFolder, (root / "usr" / "share" / "pebblor").string()) << c.xdg;
        EXPECT_EQ(folders.savePath, c.save) << "xdg=" << c.xdg << " home=" << c.home;
    }
}

TEST_F(GameFolderTest, GamesLayoutFindsItsDataWhereTheBuildWasConfiguredToPutIt) {
    // bin/games and share/games, as distributions lay games out.
    touch(root / "usr" / "share" / "games" / "pebblor" / "Data.dat");
    const std::string program = (root / "usr" / "games" / "pebblor").string();
    // The last argument is taken from the program's own folder: usr/games and
    // ../share/games/pebblor lead to usr/share/games/pebblor.
    const GameFolders folders = findGameFolders(program, "/xdg", "", "../share/games/pebblor");
    EXPECT_EQ(folders.dataFolder, (root / "usr" / "share" / "games" / "pebblor").string());
    EXPECT_EQ(folders.savePath, "/xdg/pebblor/Save.dat");
    // The usual layout's path does not reach it.
    EXPECT_EQ(findGameFolders(program, "/xdg", "", "../share/pebblor").dataFolder, ".");
}

TEST_F(GameFolderTest, WithoutDataAnywhereTheWorkingDirectoryIsUsed) {
    // With no data found, the save goes to the working directory as well, even though an XDG
    // folder is given.
    const GameFolders folders = findGameFolders((root / "bin" / "pebblor").string(), "/xdg", "/home/p");
    EXPECT_EQ(folders.dataFolder, ".");
    EXPECT_EQ(folders.savePath, "Save.dat");
}

TEST_F(GameFolderTest, MakeParentFoldersCreatesNestedFolders) {
    const fs::path save = root / "a" / "b" / "pebblor" / "Save.dat";
    // The folders above Save.dat are made, all three levels of them.
    EXPECT_TRUE(makeParentFolders(save.string()));
    EXPECT_TRUE(fs::is_directory(save.parent_path()));
}

// Without HOME the user's home folder still comes from the password database, so that an
// installed game run with an empty environment keeps its progress.
TEST(HomeFolder, FallsBackToThePasswordDatabaseWithoutHome) {
    const char* saved = std::getenv("HOME");
    // Copied, because changing the environment below may invalidate the pointer from getenv.
    const std::string home = saved ? saved : "";
    setenv("HOME", "/somewhere/else", 1);
    EXPECT_EQ(homeFolder(), "/somewhere/else");
    unsetenv("HOME");
    const passwd* entry = getpwuid(getuid());
    EXPECT_EQ(homeFolder(), entry && entry->pw_dir ? entry->pw_dir : "");
    EXPECT_FALSE(homeFolder().empty()) << "this user has a home folder in the password database";
    // If HOME was unset at the start, it is already unset again here.
    if (saved) setenv("HOME", home.c_str(), 1);
}
