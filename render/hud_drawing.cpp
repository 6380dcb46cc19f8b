// The overlays of the play scene: the stage number in the corner and the tutorial guides.
#include "common/game_state.h"
#include "common/input.h"
#include "kit/kit.h"
#include "render/render.h"
#include "render/render_resources.h"
#include "stage/stage.h"

void drawStageNumber() {
    DrawingResources& res = drawingResources;
    if (res.miniDigits[0] == 0) {
        kitLoadImageSheet("Data\\System\\MiniNumber.png", 10, 10, 1, 19, 31, res.miniDigits);
    }
    if (!res.stageLabelTried) {
        res.stageLabelTried = true;
        res.stageLabel = kitLoadImage("Data\\System\\MiniNumberString.png");
    }
    // Half-transparent while the pointer is over the corner, so it never hides what is pointed at.
    int& alpha = presentation.hudAlpha;
    if (input.mouseX < 164 && input.mouseY < 46) {
        if (alpha > 128) {
            alpha -= 16;
            if (alpha < 128) alpha = 128;
        }
    } else if (alpha < 255) {
        alpha += 16;
        if (alpha > 255) alpha = 255;
    }
    const int number = game.currentStage + 1;
    kitSetBlendMode(KitBlendAlpha, alpha);
    kitDrawImage(10, 10, res.stageLabel, true);
    kitDrawImage(110, 10, sheetCell(res.miniDigits, 10, number / 10), true);
    kitDrawImage(130, 10, sheetCell(res.miniDigits, 10, number % 10), true);
    kitSetBlendMode(KitBlendNone, 0);
}

namespace {

// The first awake Piece1x1 in table order other than `except` (-1: any), or -1.
int firstAwakeSmallPiece(int except) {
    for (int i = 0; i < objectTotal(); ++i) {
        if (stage.objects[i].kind == Piece1x1 && stage.states[i].slot[SlotActivity] != -1 && i != except) {
            return i;
        }
    }
    return -1;
}

// The first stage's sequence: guide 1 until a small piece wakes, guide 2 from then on, and guide 3
// as well once a second small piece has been woken after the first went back to sleep.
void drawFirstStageGuides() {
    DrawingResources& res = drawingResources;
    if (!res.firstGuidesTried) {
        res.firstGuidesTried = true;
        res.guides[0] = kitLoadImage("Data\\System\\Guide1.png");
        res.guides[1] = kitLoadImage("Data\\System\\Guide2.png");
        res.guides[2] = kitLoadImage("Data\\System\\Guide3.png");
    }
    PresentationState& p = presentation;
    switch (p.guideStep) {
    case 0: {
        kitDrawImage(76, 310, res.guides[0], true);
        const int woken = firstAwakeSmallPiece(-1);
        if (woken != -1) {
            p.guidePiece = woken;
            p.guideStep = 1;
        }
        break;
    }
    case 1:
        kitDrawImage(50, 70, res.guides[1], true);
        if (p.guidePiece >= 0 && p.guidePiece < MaxObjects && stage.states[p.guidePiece].slot[SlotActivity] == -1) {
            p.guideStep = 2;
        }
        break;
    case 2:
        kitDrawImage(50, 70, res.guides[1], true);
        if (firstAwakeSmallPiece(p.guidePiece) != -1) p.guideStep = 3;
        break;
    case 3:
        kitDrawImage(50, 70, res.guides[1], true);
        kitDrawImage(485, 185, res.guides[2], true);
        break;
    default: break;
    }
}

}  // namespace

void drawGuides() {
    if (game.currentStage == 0) {
        drawFirstStageGuides();
    } else if (game.currentStage == 5) {
        DrawingResources& res = drawingResources;
        if (!res.sixthGuideTried) {
            res.sixthGuideTried = true;
            res.guides[3] = kitLoadImage("Data\\System\\Guide4.png");
        }
        kitDrawImage(67, 55, res.guides[3], true);
    }
}
