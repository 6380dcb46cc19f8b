// Start-up, one frame of the loop, and shut-down, shared by the game and the headless runner.
#pragma once

// The kit's set-up as the game does it, then the cursor and the save file. 0, or -1 when the kit
// cannot start. The backend must have been chosen before (kitSelectBackend).
int gameStartUp();
// One frame: clear, sample input, the current scene's step, the cursor, pointer visibility, flip.
void gameFrame();
// Shuts the kit down.
void gameShutDown();

// Whether the platform pointer is shown now (the frame loop shows it while the mouse is outside).
bool systemCursorShown();

void titleStep();
void stageSelectStep();
void playSceneStep();
