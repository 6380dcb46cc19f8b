// The stage-clear sequence: save, banner spin-in, hopping pieces, and the next-stage menu.
// Counted in calls: in the menu phase both the update pass and the play scene driver call it.
#include <algorithm>

#include "common/game_state.h"
#include "common/input.h"
#include "common/sound_cues.h"
#include "kit/kit.h"
#include "menus/menus.h"
#include "stage/stage.h"

namespace {

struct ClearItem {
    int top, bottom;   // hit area rows, both inclusive; columns 212..587 inclusive
};
constexpr ClearItem clearItems[2] = {{320, 371}, {392, 443}};

int itemUnderPointer() {
    for (int i = 0; i < 2; ++i)
        if (input.mouseX >= 212 && input.mouseX <= 587 && input.mouseY >= clearItems[i].top &&
            input.mouseY <= clearItems[i].bottom)
            return i;
    return -1;
}

void drawHighlight(int item) {
    const int dy = 72 * item;
    const uint32_t red = kitColour(255, 0, 0);
    kitDrawBox(205, 313 + dy, 595, 379 + dy, red, false);
    kitDrawBox(206, 314 + dy, 594, 378 + dy, red, false);
    kitDrawBox(207, 315 + dy, 593, 377 + dy, red, false);
    kitSetBlendMode(KitBlendAlpha, 96);
    kitDrawBox(210, 318 + dy, 590, 374 + dy, red, true);
    kitSetBlendMode(KitBlendNone, 0);
}

// One call of the spin-in; the 63rd call ends it and opens the menu phase.
void spinIn(StageClearState& clear) {
    fillScreen(kitColour(255, 255, 255), clear.clearTimer - 14);
    if (clear.clearTimer == 0) {
        musicCue(stageMusicSlot(game.currentStage), MusicStop);
        save.clearedStages[game.currentStage] = 1;
        writeSaveFile();
        game.lastClearedStage = game.currentStage;
        game.currentStage = -1;
        game.stageFrozen = true;
    }
    if (clear.clearTimer == 10) playEffect(EffectClear);
    if (clear.clearTimer < 62) {
        clear.clearTimer += 1;
        clear.bannerAngle += 0.165;
        clear.bannerScale += 1.0 / 62;
        kitDrawImageRotated(400, 150, clear.bannerScale, clear.bannerAngle, menuImages.banner, true);
        return;
    }
    clear.clearMenuShown = true;
    for (int i = 0; i < objectTotal(); ++i) stage.states[i].slot[SlotActivity] = 1;   // every piece wakes
    game.stageFrozen = false;
}

void hopPieces() {
    for (int i = 0; i < objectTotal(); ++i) {
        if (!isPieceKind(stage.objects[i].kind) || stage.states[i].slot[SlotAirborne] != 0) continue;
        ObjectState& state = stage.states[i];
        state.slot[SlotAirborne] = 1;
        state.slot[SlotSpeedX] = 0;
        state.slot[SlotSpeedY] = kitRandom(30) - 50;
    }
}

void menuHover(StageClearState& clear) {
    if (clear.clearFade != -1) {
        clear.clearHover = -1;
        return;
    }
    const int item = itemUnderPointer();
    if (item >= 0) {
        if (item != clear.clearHover) playEffect(EffectSelect);
        clear.clearHover = item;
        drawHighlight(item);
    }
    kitDrawImage(212, 320, menuImages.clearMenu, true);
    if (item < 0) clear.clearHover = -1;
}

void finishSequence(StageClearState& clear) {
    const int choice = clear.clearChoice;
    clear.bannerAngle = -10.23;
    clear.clearTimer = 0;
    clear.clearMenuShown = false;
    clear.bannerScale = 0.0;
    clear.clearFade = -1;
    // The next stage may lie in a row the stage select has not unlocked yet.
    const int next = (game.lastClearedStage + 1) % StageCount;
    // A next map that cannot be loaded would leave the cleared stage on the field, its piece on
    // the goal, and the goal rule would mark the unplayed next stage cleared: go back instead.
    if (choice == 1 || !loadStage(next + 1)) {
        musicCue(MusicMenu, MusicPlay);
        game.scene = SceneStageSelect;   // currentStage stays -1
        return;
    }
    game.currentStage = next;
    musicCue(stageMusicSlot(game.currentStage), MusicPlay);
}

}  // namespace

void stageClearStep() {
    if (game.currentStage >= 49) {
        endingStep();
        return;
    }
    StageClearState& clear = menus.clear;
    // With no stage current and no sequence running there is nothing to clear: this is a later
    // goal of the same pass after the sequence has just ended (the stage select is already
    // chosen), which must neither mark a stage nor start the sequence again.
    if (game.currentStage < 0 && clear.clearTimer == 0 && !clear.clearMenuShown) return;

    if (menuImages.banner == 0) menuImages.banner = kitLoadImage("Data\\System\\StageClear.png");
    if (menuImages.clearMenu == 0) menuImages.clearMenu = kitLoadImage("Data\\System\\ClearMenu.png");

    if (!clear.clearMenuShown) {
        spinIn(clear);
        return;
    }

    fillScreen(kitColour(255, 255, 255), 48);
    kitDrawImage(209, 115, menuImages.banner, true);
    if (clear.clearTimer < 120) {
        clear.clearTimer += 1;
        if (clear.clearTimer == 120) musicCue(MusicClear, MusicPlay);
        return;
    }
    hopPieces();
    menuHover(clear);
    if (input.leftButton == JustPressed && (clear.clearHover == 0 || clear.clearHover == 1)) {
        clear.clearChoice = clear.clearHover;
        clear.clearFade = 0;
    }
    if (clear.clearFade == -1) return;

    fillScreen(kitColour(0, 0, 0), clear.clearFade);
    musicCue(MusicClear, std::max(0, 255 - clear.clearFade));
    clear.clearFade += 5;
    if (clear.clearFade <= 300) return;
    finishSequence(clear);
}
