// Start-up, one frame of the loop, and shut-down, shared by the game and the headless runner.
#pragma once

// The kit's set-up as the game does it, then the cursor and the save file. 0, or -1 when the kit
// cannot start. The backend must have been chosen before (kitSelectBackend).
int gameStartUp();
// Connects the lower layers to the higher ones, as start-up does: the rules' hooks to the sound
// cues and the stage-clear sequence, the file layer's log to the kit's.
void wireGame();
// One frame: clear, sample input, the current scene's step, the cursor, pointer visibility, flip.
void gameFrame();
// Shuts the kit down.
void gameShutDown();

// Whether the platform pointer is shown now (the frame loop shows it while the mouse is outside).
bool systemCursorShown();
