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
// The frame's sample from the kit: pointer, buttons, keys, turned into `input`'s edge states.
void sampleInput();
// The same rules over one frame of raw input that does not come from the kit (a demo's solution):
// buttons a bit set of KitMouseLeft / KitMouseRight, keys bit (1 << KitKey) per key held.
void applyRawInput(InputState& state, int mouseX, int mouseY, int buttons, unsigned keys);
