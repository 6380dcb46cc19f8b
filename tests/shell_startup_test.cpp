// The game program itself without a display: one clear line on standard error and the kit's
// failure status, at once.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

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
