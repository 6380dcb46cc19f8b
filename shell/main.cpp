// Entry point: find the game's folders, start the kit, run the frame loop until the window closes.
#include "kit/kit.h"
#include "menus/menus.h"
#include "shell/command_line.h"
#include "shell/frame_loop.h"
#include "shell/game_folder.h"
#include "shell/missing_data.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#ifndef PEBBLOR_VERSION
#define PEBBLOR_VERSION "unknown"
#endif

int main(int argc, char** argv) {
    // --help and --version answer without opening a window; any other argument is ignored.
    const CommandLineReply reply = replyToCommandLine(argc, argv, PEBBLOR_VERSION);
    if (reply.answered) {
        std::fputs(reply.text.c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    // The game reads "Data\..." relative to its working folder: run where the data are,
    // wherever the program was started from.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const GameFolders folders = findGameFolders(executablePath(argv[0]), xdg ? xdg : "", homeFolder());
    if (folders.dataFolder != "." && chdir(folders.dataFolder.c_str()) != 0) {
        // The folder vanished between the look and the change: try the working folder as it is.
    }
    reportMissingData(executablePath(argv[0]));   // the game still starts, the title without pictures
    // Progress that cannot be kept is said once, here, and not again at every write.
    const std::string saveProblem = prepareSaveFolder(folders.savePath);
    if (!saveProblem.empty()) std::fprintf(stderr, "pebblor: %s\n", saveProblem.c_str());
    setSaveFilePath(folders.savePath, !saveProblem.empty());

    kitSelectBackend(KitBackend::Window);
    if (gameStartUp() != 0) return -1;
    while (kitProcessMessages() != -1) gameFrame();
    gameShutDown();
    return 0;
}
