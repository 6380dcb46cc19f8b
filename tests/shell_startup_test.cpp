// The game program itself without a display: one clear line on standard error and the kit's
// failure status, at once. Without its data: one line that says where it looked.
#include "shell/missing_data.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

fs::path freshFolder(const std::string& name) {
    const fs::path folder = fs::temp_directory_path() / ("pebblor-" + name + "-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// Runs a shell command with standard error into a file; returns the exit status and the lines.
int runCapturingErrors(const std::string& command, std::vector<std::string>& lines) {
    const fs::path errors = fs::temp_directory_path() / ("pebblor-errors-" + std::to_string(getpid()) + ".txt");
    const int status = std::system((command + " 2> '" + errors.string() + "'").c_str());
    std::ifstream in(errors);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    fs::remove(errors);
    return status;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    return all;
}

TEST(MissingData, OneLineNamingEveryPlaceLookedAtUnlessTheFolderHoldsData) {
    const fs::path folder = freshFolder("missing-data");
    const std::string program = "/opt/games/bin/pebblor";
    const std::string line = missingDataLine(program, folder.string());
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(line.find('\n'), line.size() - 1) << line;   // exactly one line
    for (const std::string& place : {std::string("/opt/games/bin"), std::string("/opt/games/share/pebblor"),
                                     folder.string(), std::string("Data.dat")})
        EXPECT_NE(line.find(place), std::string::npos) << place << " is not named in: " << line;
    EXPECT_NE(line.find("reinstall"), std::string::npos) << line;

    std::ofstream(folder / "Data.dat") << "x";
    EXPECT_EQ(missingDataLine(program, folder.string()), "");
    fs::remove(folder / "Data.dat");
    fs::create_directory(folder / "Data");
    EXPECT_EQ(missingDataLine(program, folder.string()), "");
    fs::remove_all(folder);
}

// The program copied alone into an empty folder: it says that its data are missing, then goes on
// to open its window (which fails here, for want of a display, with its own line).
TEST(GameProgram, WithoutItsDataItSaysWhereItLookedAndStillStarts) {
    const fs::path built = fs::path(PEBBLOR_BINARY_DIR) / "pebblor";
    if (!fs::exists(built)) GTEST_SKIP() << "pebblor is not built";
    const fs::path folder = freshFolder("no-data");
    fs::copy_file(built, folder / "pebblor");
    std::vector<std::string> lines;
    const int status = runCapturingErrors("cd '" + folder.string() +
                                              "' && env -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 DISPLAY=:59999 "
                                              "ASAN_OPTIONS=detect_leaks=0 timeout 20 ./pebblor",
                                          lines);
    fs::remove_all(folder);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 255);
    ASSERT_EQ(lines.size(), 2u) << joined(lines);
    EXPECT_NE(lines[0].find("found no game data"), std::string::npos) << joined(lines);
    EXPECT_NE(lines[0].find(folder.string()), std::string::npos) << joined(lines);
    EXPECT_NE(lines[1].find("cannot open a window"), std::string::npos) << joined(lines);
}

TEST(GameProgram, WithoutADisplayItSaysSoOnceAndEndsWithMinusOne) {
    const std::filesystem::path program = std::filesystem::path(PEBBLOR_BINARY_DIR) / "pebblor";
    if (!std::filesystem::exists(program)) GTEST_SKIP() << "pebblor is not built";
    const std::filesystem::path errors =
        std::filesystem::temp_directory_path() / ("pebblor-startup-" + std::to_string(getpid()) + ".txt");
    // Only the X11 driver, pointed at a display that does not exist: no window can open.
    // (In a sanitizer build the system's D-Bus library leaks at SDL's start: not this test's matter.)
    const std::string command = "env -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 DISPLAY=:59999 ASAN_OPTIONS=detect_leaks=0 "
                                "timeout 20 '" +
                                program.string() + "' 2> '" + errors.string() + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 255);   // -1 as an exit status; 124 would mean it hung
    std::ifstream in(errors);
    std::string line, all;
    int lines = 0;
    while (std::getline(in, line)) {
        ++lines;
        all += line + "\n";
    }
    std::filesystem::remove(errors);
    EXPECT_EQ(lines, 1) << all;
    EXPECT_NE(all.find("cannot open a window"), std::string::npos) << all;
}

}  // namespace
