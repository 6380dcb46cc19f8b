// Finds the data folder and the save file for a build folder, a portable copy or an installation.
#include "shell/game_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

// Picks the data folder and save path by probing candidate folders in a fixed order, then checks
// that the save's folder can be made and written. findGameFolders only looks at the disk;
// makeParentFolders and prepareSaveFolder are the ones that create folders. The filesystem queries
// take an error_code, so an unreadable or absent path counts as "not there" instead of throwing.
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

    // Textual clean-up only, links are not followed: /usr/bin with "../share/pebblor" gives
    // /usr/share/pebblor.
    const fs::path installed = (programFolder / dataFromProgram).lexically_normal();
    if (!programFolder.empty() && holdsData(installed)) {
        fs::path progress;
        // XDG: a relative XDG_DATA_HOME is invalid and must be ignored.
        if (!xdgDataHome.empty() && fs::path(xdgDataHome).is_absolute()) progress = xdgDataHome;
        else if (!home.empty()) progress = fs::path(home) / ".local" / "share";
        if (!progress.empty())
            return {installed.string(), (progress / "pebblor" / "Save.dat").string()};
        // Data without a place for progress: the empty path makes prepareSaveFolder return its
        // "neither XDG_DATA_HOME nor HOME" message.
        return {installed.string(), ""};
    }
    return {".", "Save.dat"};
}

std::string executablePath(const char* argv0) {
    std::error_code error;
    // The link names the real program file even when it was started by bare name through PATH,
    // where argv0 would have no folder to search from.
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (!error) return self.string();
    return argv0 ? std::string(argv0) : std::string();
}

bool makeParentFolders(const std::string& filePath) {
    const fs::path folder = fs::path(filePath).parent_path();
    // A bare "Save.dat" lies in the working folder, so there is nothing to create.
    if (folder.empty()) return true;
    std::error_code error;
    fs::create_directories(folder, error);
    // Asks the disk again because create_directories also returns false for a folder that already
    // existed.
    return fs::is_directory(folder, error);
}

std::string prepareSaveFolder(const std::string& savePath) {
    if (savePath.empty())
        return "progress will not be kept: neither XDG_DATA_HOME nor HOME names a folder "
               "(looked for $XDG_DATA_HOME/pebblor and ~/.local/share/pebblor)";
    const fs::path folder = fs::path(savePath).parent_path();
    const std::string shown = folder.empty() ? std::string(".") : folder.string();
    if (!makeParentFolders(savePath)) {
        std::error_code error;
        fs::create_directories(folder, error);   // again, for the reason
        return "progress will not be kept: cannot make the folder " + shown + " (" +
               (error ? error.message() : std::string("not a folder")) + ")";
    }
    // Adding a file to a folder needs both write and search permission.
    if (::access(shown.c_str(), W_OK | X_OK) != 0)
        return "progress will not be kept: cannot write in the folder " + shown + " (" + std::strerror(errno) + ")";
    return "";
}

std::string homeFolder() {
    const char* home = std::getenv("HOME");
    if (home && *home) return home;
    // The entry belongs to the C library; returning a std::string copies the path out of it.
    if (const passwd* entry = ::getpwuid(::getuid()))
        if (entry->pw_dir && *entry->pw_dir) return entry->pw_dir;
    return "";
}
