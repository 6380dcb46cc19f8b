// The object passes: goal and fixed blocks, pieces, switches and bomb ranges, explosions and boards.
#include "kit/kit.h"
#include "render/render.h"
#include "render/render_resources.h"
#include "stage/stage.h"

void loadObjectPictures() {
    DrawingResources& res = drawingResources;
    if (res.goal != 0) return;
    // In this order, once: a failed single image leaves -1, so the goal's handle is no longer 0.
    res.goal = kitLoadImage("Data\\Graphic\\Goal.png");
    res.leg = kitLoadImage("Data\\Graphic\\Leg.png");
    kitLoadImageSheet("Data\\Graphic\\Board.png", 3, 1, 3, 224, 128, res.boards);
    kitLoadImageSheet("Data\\Graphic\\Switch.png", 6, 3, 2, 32, 32, res.switches);
    kitLoadImageSheet("Data\\Graphic\\Wall.png", 6, 6, 1, 32, 104, res.walls);
    kitLoadImageSheet("Data\\Graphic\\ClearBlock.png", 12, 3, 4, 32, 32, res.switchBlocks);
    kitLoadImageSheet("Data\\Graphic\\Bomb.png", 2, 2, 1, 32, 32, res.bombs);
    kitLoadImageSheet("Data\\Graphic\\BombEffect.png", 6, 3, 2, 176, 176, res.explosions);
    kitLoadImageSheet("Data\\Graphic\\Beam.png", 8, 4, 2, 32, 32, res.beams);
    kitLoadImageSheet("Data\\Graphic\\BeamBlock.png", 2, 2, 1, 32, 32, res.beamBlocks);
    res.glass = kitLoadImage("Data\\Graphic\\Glass.png");
}

void drawBombRange(int x, int y) {
    const uint32_t red = 0xFF0000;
    // Eight nested one-pixel boxes, strongest outside: the 5 x 5 cells the blast clears.
    for (int n = 0; n < 8; ++n) {
        kitSetBlendMode(KitBlendAlpha, 196 - 16 * n);
        kitDrawBox(x - 64 + n, y - 64 + n, x + 96 - n, y + 96 - n, red, false);
    }
    kitSetBlendMode(KitBlendNone, 0);
}

// Pass 1: the goal and the blocks that lie under the pieces.
static void drawFixedObject(const StageObject& object, const ObjectState& state) {
    const DrawingResources& res = drawingResources;
    const int x = object.x;
    const int y = object.y;
    const int kind = object.kind;
    if (kind == Goal) {
        const int p = state.slot[SlotPulse];
        const int g = p <= 196 ? p : 392 - p;
        const uint32_t colour = kitColour(255, g, 0);
        kitDrawBox(x, y, x + 32, y + 32, colour, false);
        kitDrawBox(x + 1, y + 1, x + 31, y + 31, colour, false);
        kitDrawImage(x, y, res.goal, true);
    } else if (isAnyWallKind(kind)) {
        const int k = kindColour(kind);
        kitDrawImage(x, y, res.walls[k], true);
        kitDrawImage(x, y + state.slot[SlotSlide], res.walls[k + 3], true);
    } else if (isAnySwitchBlockKind(kind)) {
        const int k = kindColour(kind);
        const int cell = k + 3 * (state.slot[SlotPresent] != 0) + 6 * (state.slot[SlotSeeThrough] != 0);
        kitDrawImage(x, y, res.switchBlocks[cell], true);
    } else if (kind == Bomb) {
        kitDrawImage(x, y, res.bombs[0], false);
    } else if (isBeamEmitterKind(kind)) {
        kitDrawImage(x, y, res.beams[kindDirection(kind)], true);
    } else if (kind == BeamBlock) {
        kitDrawImage(x, y, sheetCell(res.beamBlocks, 2, state.slot[SlotPresent]), true);
    } else if (kind == Glass) {
        kitDrawImage(x, y, res.glass, true);
    }
}

void drawObjects() {
    loadObjectPictures();
    const DrawingResources& res = drawingResources;
    const int count = objectTotal();
    for (int i = 0; i < count; ++i) drawFixedObject(stage.objects[i], stage.states[i]);
    for (int i = 0; i < count; ++i) {
        const int kind = stage.objects[i].kind;
        if (isPieceKind(kind)) drawPiece(i, pieceWidth(kind), pieceHeight(kind));
    }
    // Pass 3: switches lie over the pieces standing on them.
    for (int i = 0; i < count; ++i) {
        const StageObject& object = stage.objects[i];
        if (isSwitchKind(object.kind)) {
            const int cell = kindColour(object.kind) + 3 * stage.states[i].slot[SlotPressed];
            kitDrawImage(object.x, object.y, sheetCell(res.switches, 6, cell), true);
        } else if (object.kind == Bomb) {
            drawBombRange(object.x, object.y);
        }
    }
    // Pass 4: explosions and rising boards cover everything else.
    for (int i = 0; i < count; ++i) {
        const StageObject& object = stage.objects[i];
        const ObjectState& state = stage.states[i];
        if (object.kind == Explosion) {
            kitDrawImage(object.x, object.y, sheetCell(res.explosions, 6, state.slot[SlotFrame] / 3), true);
        } else if (isBoardKind(object.kind)) {
            // The full picture is squeezed into the visible height; its bottom stays on row y.
            const int rise = state.slot[SlotRise];
            kitDrawImageStretched(object.x, object.y - rise, object.x + 224, object.y,
                                  res.boards[kindColour(object.kind)], true);
        }
    }
    presentation.outlinePulse = (presentation.outlinePulse + 3) % 512;
}
