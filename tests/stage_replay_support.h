// What the tests that replay the game's own stages over the rules share: where the stage sources
// lie, and a guard that checks the stage's invariants every frame while a test replays (a broken
// one ends the run naming the stage, the frame and the fault) and gives the rules back their own
// hooks when the test ends, for the tests that follow.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "stage/stage.h"
#include "tools/solver/solver_core.h"
#include "tools/stagec/stage_source.h"

inline const std::filesystem::path stageSourceDir =
    std::filesystem::path(PEBBLOR_SOURCE_DIR) / "assets" / "stages";

struct CheckedReplayGuard {
    const bool checksBefore = invariantChecks.on;
    CheckedReplayGuard() { invariantChecks.on = true; }
    ~CheckedReplayGuard() {
        endSolverSession();
        invariantChecks.on = checksBefore;
    }
};

// Compiles stage NAME's source afresh into FOLDER (under the build folder) and reads its stored
// solution. Gives "" when both went well, else what went wrong.
inline std::string compileStageAndReadSolution(const std::string& name, const char* folder, std::string& map,
                                               std::vector<ScriptFrame>& frames) {
    const std::filesystem::path dir = std::filesystem::path(PEBBLOR_BINARY_DIR) / folder;
    std::filesystem::create_directories(dir);
    map = (dir / (name + ".map")).string();
    std::string messages;
    if (compileStageFile((stageSourceDir / (name + ".stage")).string(), map, messages) != 0)
        return name + ".stage does not compile: " + messages;
    std::ifstream in(stageSourceDir / (name + ".solution"));
    if (!in) return name + ".solution is missing";
    std::stringstream text;
    text << in.rdbuf();
    if (!readInputScript(text.str(), frames, messages)) return name + ".solution: " + messages;
    return "";
}
