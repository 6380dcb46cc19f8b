// --help and --version, answered before any window opens; every other argument is ignored.
#include "shell/command_line.h"

#include <cstring>

// Scans the arguments in order and hands back the text to print, so the first recognised option
// decides the reply; printing and exiting are left to the caller.
static std::string helpText() {
    // Adjacent literals join into one string, so each line of text needs its own \n.
    return "Pebblor: a puzzle game. Wake pieces of coloured ground, walk and jump them, and put them\n"
           "back to sleep as steps, bridges and weights on the way to each stage's goal.\n"
           "\n"
           "Usage: pebblor [--help | --version]\n"
           "\n"
           "Controls:\n"
           "  left click on a piece        wake it (red frame: it can wake; blue: not now)\n"
           "  left/right arrow, A/D        walk\n"
           "  up arrow, W                  jump one cell high\n"
           "  down arrow, S, left click    put the awake piece to sleep\n"
           "  Z, Backspace                 undo: back to just before the last wake\n"
           "  H                            watch the stage's solution (any click or key ends it)\n"
           "  right click                  pause menu (resume, retry, stage select)\n"
           "  F11, Alt+Enter               fullscreen on and off\n"
           "\n"
           "Progress is saved when a stage is cleared: in $XDG_DATA_HOME/pebblor/Save.dat\n"
           "(~/.local/share/pebblor/Save.dat) for an installed game, beside the program otherwise.\n"
           "See pebblor(6).\n";
}

// Matches are exact and case-sensitive: "--help=x" is ignored, and "--version" with version "1.2"
// gives "pebblor 1.2" and a newline.
CommandLineReply replyToCommandLine(int argc, const char* const* argv, const std::string& version) {
    // Starts at 1 to pass over the program name; null entries are skipped because strcmp needs
    // valid strings.
    for (int i = 1; i < argc; ++i) {
        if (!argv[i]) continue;
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return {true, helpText()};
        if (std::strcmp(argv[i], "--version") == 0) return {true, "pebblor " + version + "\n"};
    }
    // The defaults, answered false and empty text, mean the game starts.
    return {};
}
