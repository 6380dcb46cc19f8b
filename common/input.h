// Per-frame input snapshot. Owner: sampleInput (and the play scene driver, which marks a
// right click as used). Lives for the whole run.
#pragma once

enum EdgeState { Released = 0, Held = 1, JustPressed = 2 };

struct InputState {
    int mouseX = 0;
    int mouseY = 0;
    EdgeState leftButton = Held;    // edge states start Held: a control down at start is no fresh press
    EdgeState rightButton = Held;
    EdgeState upKey = Held;
    EdgeState downKey = Held;
    bool leftKeyHeld = false;
    bool rightKeyHeld = false;
    // Additions to the game's controls; a game played without them never sees them change.
    EdgeState undoKey = Held;       // Z or Backspace: back to just before the last wake
    EdgeState demoKey = Held;       // H: watch the stage's solution
};
extern InputState input;

EdgeState nextEdgeState(bool downNow, EdgeState previous);
void sampleInput();
