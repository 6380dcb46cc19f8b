// The missing-data line: where the game looked, and what the player can do about it.
#include "shell/missing_data.h"

#include "shell/game_folder.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

// Builds the missing-data message from the program's path and the working folder, and prints it on
// standard error. It relies on main having already changed to the data folder: if that worked,
// holdsGameData succeeds, the line is empty and nothing is printed.
std::string missingDataLine(const std::string& executable, const std::string& workingFolder) {
    if (holdsGameData(workingFolder)) return {};
    // The same places, in the same order, as findGameFolders looks.
    const fs::path programFolder = fs::path(executable).parent_path();
    std::string places;
    if (!programFolder.empty()) {
        const std::string installed = (programFolder / installedDataFromProgram()).lexically_normal().string();
        // Avoids naming one folder twice: /opt/game/pebblor run in /opt/game, with
        // "../share/pebblor", lists "/opt/game or /opt/share/pebblor".
        if (fs::path(workingFolder) == programFolder) places = programFolder.string() + " or " + installed;
        else places = programFolder.string() + ", " + installed + " or the working folder " + workingFolder;
    } else {
        // A program path without a folder gives findGameFolders nothing else to probe.
        places = "the working folder " + workingFolder;
    }
    return "pebblor: found no game data (Data.dat or a Data folder) in " + places +
           "; reinstall the game, or put Data.dat next to the program; starting without pictures and sounds\n";
}

void reportMissingData(const std::string& executable) {
    std::error_code error;
    const fs::path working = fs::current_path(error);
    // If the current folder cannot be read, "." still stands for it.
    const std::string line = missingDataLine(executable, error ? std::string(".") : working.string());
    if (!line.empty()) std::fputs(line.c_str(), stderr);
}
