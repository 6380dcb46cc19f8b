// What the solver's search shares with its session code (tools/solver only).
#pragma once
#include "tools/solver/solver_core.h"

// The input sampling of one frame: the script's controls through the game's edge rule.
void sampleSolverInput(const ScriptFrame& frame);
// One frame of the play scene as far as the rules go: input sampling, rebuildGrids, updateStage.
void stepSolverFrame(const ScriptFrame& frame);
// Forgets that the goal rule fired (a state restored from before the clear).
void clearStageClearMark();

// Where the pointer rests before the first wake (the middle of the play field).
constexpr int RestPointerX = 400, RestPointerY = 320;
