// What the tests that replay the game's own stages over the rules share: where the stage sources
// lie, and a guard that checks the stage's invariants every frame while a test replays (a broken
// one ends the run naming the stage, the frame and the fault) and gives the rules back their own
// hooks when the test ends, for the tests that follow.
#pragma once

#include <filesystem>

#include "stage/stage.h"
#include "tools/solver/solver_core.h"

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
