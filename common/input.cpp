// Per-frame input sampling: the mouse, the two buttons and the keys as edge states.
#include "common/input.h"

#include "kit/kit.h"

InputState input;

EdgeState nextEdgeState(bool downNow, EdgeState previous) {
    if (!downNow) return Released;
    return previous == Released ? JustPressed : Held;
}

void sampleInput() {
    kitGetMousePosition(&input.mouseX, &input.mouseY);
    input.leftButton = nextEdgeState((kitGetMouseButtons() & KitMouseLeft) != 0, input.leftButton);
    input.rightButton = nextEdgeState((kitGetMouseButtons() & KitMouseRight) != 0, input.rightButton);
    input.leftKeyHeld = kitKeyDown(KitKeyLeft) || kitKeyDown(KitKeyA);
    input.rightKeyHeld = kitKeyDown(KitKeyRight) || kitKeyDown(KitKeyD);
    input.upKey = nextEdgeState(kitKeyDown(KitKeyUp) || kitKeyDown(KitKeyW), input.upKey);
    input.downKey = nextEdgeState(kitKeyDown(KitKeyDown) || kitKeyDown(KitKeyS), input.downKey);
    input.undoKey = nextEdgeState(kitKeyDown(KitKeyZ) || kitKeyDown(KitKeyBackspace), input.undoKey);
    input.demoKey = nextEdgeState(kitKeyDown(KitKeyH), input.demoKey);
    kitInputSampled();
}
