// Where the game finds its data and keeps the player's progress.
#pragma once
#include <string>

struct GameFolders {
    std::string dataFolder;   // the folder that holds Data.dat or Data/; the game runs in it
    std::string savePath;     // the save file
};

// The installed data folder as seen from the program's folder ("../share/pebblor" for the usual
// layout, "../share/games/pebblor" for bin/games and share/games), fixed when the build is
// configured.
const char* installedDataFromProgram();

// Next to the program (a build folder, a portable copy): data and progress both there.
// Installed (<prefix>/bin/pebblor with its data at dataFromProgram): data from the prefix,
// progress in $XDG_DATA_HOME/pebblor (falling back to ~/.local/share/pebblor).
// Otherwise the working directory, as it is.
// Empty strings for xdgDataHome / home count as unset.
GameFolders findGameFolders(const std::string& executablePath, const std::string& xdgDataHome,
                            const std::string& home,
                            const std::string& dataFromProgram = installedDataFromProgram());

// Whether the folder holds the game's data: Data.dat or a Data folder.
bool holdsGameData(const std::string& folder);

// The program's own path (from /proc/self/exe), or argv0 when that cannot be read.
std::string executablePath(const char* argv0);

// Creates the folder of a file path and its parents; true when it exists afterwards.
bool makeParentFolders(const std::string& filePath);

// Makes the save file's folder. "" when progress can be kept there; otherwise one line that says
// progress will not be kept, where the game looked and why (no place at all, a folder that
// cannot be made, or one that cannot be written).
std::string prepareSaveFolder(const std::string& savePath);

// $HOME, or the user's home folder from the password database when HOME is unset or empty.
std::string homeFolder();
