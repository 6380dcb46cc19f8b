// The few arguments the program answers without starting the game: --help and --version.
#pragma once
#include <string>

struct CommandLineReply {
    bool answered = false;   // true: print text on standard output and exit with status 0
    std::string text;
};

// Looks at the arguments (argv[1..argc-1]); any other argument is ignored and the game starts.
CommandLineReply replyToCommandLine(int argc, const char* const* argv, const std::string& version);
