// Per-frame input sampling: the mouse, the two buttons and the keys as edge states.
#include "common/input.h"

#include "kit/kit.h"

// Packs the kit's keys into a bit set and steps each edge state from its own previous value. One
// call per frame matters: a second would turn JustPressed into Held before the frame's readers see
// it.
InputState input;

EdgeState nextEdgeState(bool downNow, EdgeState previous) {
    if (!downNow) return Released;
    // Samples up, down, down, up give Released, JustPressed, Held, Released.
    return previous == Released ? JustPressed : Held;
}

void applyRawInput(InputState& state, int mouseX, int mouseY, int buttons, unsigned keys) {
    const auto down = [keys](KitKey key) { return ((keys >> key) & 1u) != 0; };
    state.mouseX = mouseX;
    state.mouseY = mouseY;
    state.leftButton = nextEdgeState((buttons & KitMouseLeft) != 0, state.leftButton);
    state.rightButton = nextEdgeState((buttons & KitMouseRight) != 0, state.rightButton);
    state.leftKeyHeld = down(KitKeyLeft) || down(KitKeyA);
    state.rightKeyHeld = down(KitKeyRight) || down(KitKeyD);
    // The two keys are merged before the edge test, so pressing W while Up is down gives no second
    // JustPressed.
    state.upKey = nextEdgeState(down(KitKeyUp) || down(KitKeyW), state.upKey);
    state.downKey = nextEdgeState(down(KitKeyDown) || down(KitKeyS), state.downKey);
    state.undoKey = nextEdgeState(down(KitKeyZ) || down(KitKeyBackspace), state.undoKey);
    state.demoKey = nextEdgeState(down(KitKeyH), state.demoKey);
}

void sampleInput() {
    int mouseX = 0, mouseY = 0;
    kitGetMousePosition(&mouseX, &mouseY);
    unsigned keys = 0;
    // Bit positions must match the shift in applyRawInput's down().
    for (int key = 0; key < KitKeyCount; ++key)
        if (kitKeyDown(KitKey(key))) keys |= 1u << key;
    applyRawInput(input, mouseX, mouseY, kitGetMouseButtons(), keys);
    kitInputSampled();
}
