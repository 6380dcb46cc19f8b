// --help and --version are answered before the game starts; every other argument is ignored.
#include "shell/command_line.h"

#include <gtest/gtest.h>
#include <vector>

// Builds argument lists, passes them to replyToCommandLine and checks the returned flag and text.
// The program name goes in front because argument 0 is never a user argument, so the cases list
// only what a player would type. The version is fixed at "1.2.3" so that the answer can be
// compared exactly.
static CommandLineReply replyTo(std::vector<const char*> args) {
    args.insert(args.begin(), "pebblor");
    return replyToCommandLine(static_cast<int>(args.size()), args.data(), "1.2.3");
}

TEST(CommandLine, HelpAndVersionAreAnsweredOtherArgumentsAreIgnored) {
    struct Case { std::vector<const char*> args; bool answered; const char* contains; } cases[] = {
        {{}, false, ""},
        {{"--fullscreen", "level7"}, false, ""},     // unknown: the game starts as always
        {{"--help"}, true, "Usage: pebblor"},
        {{"-h"}, true, "Usage: pebblor"},
        {{"whatever", "--help"}, true, "Save.dat"},
        {{"--version"}, true, "pebblor 1.2.3\n"},
        {{"--version", "--help"}, true, "pebblor 1.2.3\n"},   // the first one answered wins
    };
    for (const Case& c : cases) {
        const CommandLineReply reply = replyTo(c.args);
        // An empty list has no args[0] to read, so the failure message names that case "(none)".
        EXPECT_EQ(reply.answered, c.answered) << (c.args.empty() ? "(none)" : c.args[0]);
        if (c.answered) EXPECT_NE(reply.text.find(c.contains), std::string::npos) << reply.text;
        else EXPECT_TRUE(reply.text.empty());
    }
    // The table only searches for a substring; this comparison fails if any text is added around
    // the version line.
    EXPECT_EQ(replyTo({"--version"}).text, "pebblor 1.2.3\n");
}

TEST(CommandLine, HelpNamesTheControls) {
    const std::string text = replyTo({"--help"}).text;
    for (const char* word : {"wake", "walk", "jump", "sleep", "undo", "solution", "pause", "fullscreen"})
        EXPECT_NE(text.find(word), std::string::npos) << word;
}
