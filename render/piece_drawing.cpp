// Piece drawing: the body in its colours or special picture, legs, bob and the state outline.
#include "common/input.h"
#include "kit/kit.h"
#include "render/render.h"
#include "render/render_resources.h"
#include "rules/rules.h"
#include "stage/stage.h"

namespace {

constexpr uint32_t Black = 0x000000;
constexpr uint32_t White = 0xFFFFFF;
constexpr uint32_t Red = 0xFF0000;
constexpr uint32_t Blue = 0x0000FF;

// The unfilled box at inset d of a body W x H pixels whose top-left is (X, Y).
void insetBox(int X, int Y, int W, int H, int d, uint32_t colour) {
    kitDrawBox(X + d, Y + d, X + W - d, Y + H - d, colour, false);
}

void drawBody(const ObjectState& state, int X, int Y, int w, int h) {
    const DrawingResources& res = drawingResources;
    const int colour0 = state.slot[SlotColour0];
    // Markers before colours: colour values are never negative.
    if (colour0 == MarkerBomb) {
        if (state.slot[SlotFacing] % 100 != 0) {
            kitDrawImageMirrored(X, Y, res.bombs[1], false);
        } else {
            kitDrawImage(X, Y, res.bombs[1], false);
        }
        drawBombRange(X, Y);
    } else if (colour0 >= MarkerBeamDown && colour0 <= MarkerBeamLeft) {
        kitDrawImage(X, Y, res.beams[4 + (MarkerBeamLeft - colour0)], false);
    } else if (colour0 == MarkerGlass) {
        kitDrawImage(X, Y, res.glass, true);
    } else {
        kitDrawBox(X, Y, X + 32, Y + 32, uint32_t(colour0), true);
        if (h >= 2) kitDrawBox(X, Y + 32, X + 32, Y + 64, uint32_t(state.slot[SlotColour1]), true);
        if (h == 3) kitDrawBox(X, Y + 64, X + 32, Y + 96, uint32_t(state.slot[SlotColour2]), true);
        if (h == 1 && w == 4) {
            kitDrawBox(X + 32, Y, X + 64, Y + 32, uint32_t(state.slot[SlotColour1]), true);
            kitDrawBox(X + 64, Y, X + 96, Y + 32, uint32_t(state.slot[SlotColour2]), true);
            kitDrawBox(X + 96, Y, X + 128, Y + 32, uint32_t(state.slot[SlotColour3]), true);
        }
    }
}

void drawSleepingPiece(int index, int w, int h) {
    const StageObject& piece = stage.objects[index];
    const ObjectState& state = stage.states[index];
    const int W = 32 * w;
    const int H = 32 * h;
    const int X = piece.x - AnchorOffsetX;
    const int Y = piece.y - H + 1;
    drawBody(state, X, Y, w, h);
    // The same box in which a click wakes the piece.
    const bool hovered = X <= input.mouseX && input.mouseX < X + W && Y <= input.mouseY && input.mouseY < Y + H;
    if (hovered) {
        const uint32_t frame = canWake(index, w, h) ? Red : Blue;
        insetBox(X, Y, W, H, 0, frame);
        insetBox(X, Y, W, H, 1, frame);
    } else {
        insetBox(X, Y, W, H, 0, Black);
        insetBox(X, Y, W, H, 1, Black);
        insetBox(X, Y, W, H, 2, White);
    }
    kitSetBlendMode(KitBlendAlpha, pulseOpacity(presentation.outlinePulse));
    insetBox(X, Y, W, H, 3, Black);
    kitSetBlendMode(KitBlendNone, 0);
}

void drawAwakePiece(int index, int w, int h) {
    const StageObject& piece = stage.objects[index];
    ObjectState& state = stage.states[index];
    const int W = 32 * w;
    const int H = 32 * h;
    const int x = piece.x;
    const int y = piece.y;
    const int leg = drawingResources.leg;
    bool stepped = false;
    int& facing = state.slot[SlotFacing];
    if (facing < 100) {
        if (facing != 0) {
            kitDrawImageMirrored(x - AnchorOffsetX, y - 8, leg, true);
            kitDrawImageMirrored(x - 32 + W, y - 8, leg, true);
        } else {
            kitDrawImage(x - AnchorOffsetX, y - 8, leg, true);
            kitDrawImage(x - 32 + W, y - 8, leg, true);
        }
    } else {
        // The walking rule marks a step taken this frame with 100; the pose shows it once.
        facing -= 100;
        stepped = true;
        if (facing == 0) {
            kitDrawImage(x - 16, y - 8, leg, true);
            kitDrawImage(x - 31 + W, y - 9, leg, true);
        } else {
            kitDrawImageMirrored(x - 16, y - 9, leg, true);
            kitDrawImageMirrored(x - 31 + W, y - 8, leg, true);
        }
    }
    const int X = x - AnchorOffsetX;
    const int Y = (state.slot[SlotActivity] / 20 != 0 && !stepped) ? y - H - 5 : y - H - 6;
    drawBody(state, X, Y, w, h);
    insetBox(X, Y, W, H, 0, Red);
    insetBox(X, Y, W, H, 1, Red);
    kitSetBlendMode(KitBlendAlpha, pulseOpacity(presentation.outlinePulse));
    insetBox(X, Y, W, H, 2, White);
    kitSetBlendMode(KitBlendNone, 0);
}

}  // namespace

void drawPiece(int index, int width, int height) {
    // The object passes load the pictures; a piece drawn on its own (a tool, a test) loads them too.
    loadObjectPictures();
    if (stage.states[index].slot[SlotActivity] == -1) {
        drawSleepingPiece(index, width, height);
    } else {
        drawAwakePiece(index, width, height);
    }
}
