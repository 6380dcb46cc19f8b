// Finds the data folder and the save file for a build folder, a portable copy or an installation.
#include "shell/game_folder.h"

#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

static bool holdsData(const fs::path& folder) {
    std::error_code error;
    return fs::is_regular_file(folder / "Data.dat", error) || fs::is_directory(folder / "Data", error);
}

bool holdsGameData(const std::string& folder) { return holdsData(folder); }

#ifndef PEBBLOR_DATA_FROM_PROGRAM
#define PEBBLOR_DATA_FROM_PROGRAM "../share/pebblor"
#endif

const char* installedDataFromProgram() { return PEBBLOR_DATA_FROM_PROGRAM; }

GameFolders findGameFolders(const std::string& executable, const std::string& xdgDataHome,
                            const std::string& home, const std::string& dataFromProgram) {
    const fs::path programFolder = fs::path(executable).parent_path();
    if (!programFolder.empty() && holdsData(programFolder))
        return {programFolder.string(), (programFolder / "Save.dat").string()};

    const fs::path installed = (programFolder / dataFromProgram).lexically_normal();
    if (!programFolder.empty() && holdsData(installed)) {
        fs::path progress;
        // XDG: a relative XDG_DATA_HOME is invalid and must be ignored.
        if (!xdgDataHome.empty() && fs::path(xdgDataHome).is_absolute()) progress = xdgDataHome;
        else if (!home.empty()) progress = fs::path(home) / ".local" / "share";
        if (!progress.empty())
            return {installed.string(), (progress / "pebblor" / "Save.dat").string()};
        return {installed.string(), ""};
    }
    return {".", "Save.dat"};
}

std::string executablePath(const char* argv0) {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (!error) return self.string();
    return argv0 ? std::string(argv0) : std::string();
}

bool makeParentFolders(const std::string& filePath) {
    const fs::path folder = fs::path(filePath).parent_path();
    if (folder.empty()) return true;
    std::error_code error;
    fs::create_directories(folder, error);
    return fs::is_directory(folder, error);
}
