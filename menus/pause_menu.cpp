// The pause menu: resume, retry the stage, or leave to the stage select over a 15-frame fade.
#include "common/game_state.h"
#include "common/input.h"
#include "common/sound_cues.h"
#include "kit/kit.h"
#include "menus/menus.h"
#include "stage/stage.h"

// Item i's band ends just above y = b.
static int bandBottom(int item) { return 295 + 52 * item; }

static bool pointerOnItem(int item) {
    const int b = bandBottom(item);
    return input.mouseX >= 213 && input.mouseX <= 586 && input.mouseY >= b - 52 && input.mouseY < b;
}

static void drawHighlight(int item) {
    const int b = bandBottom(item);
    const uint32_t red = kitColour(255, 0, 0);
    kitDrawBox(206, b - 59, 596, b + 7, red, false);
    kitDrawBox(207, b - 58, 595, b + 6, red, false);
    kitDrawBox(208, b - 57, 594, b + 5, red, false);
    kitSetBlendMode(KitBlendAlpha, 96);
    kitDrawBox(211, b - 54, 591, b + 2, red, true);
    kitSetBlendMode(KitBlendNone, 0);
}

static void hover(PauseMenuState& pause) {
    if (pause.leaveFade != 0) {
        pause.pauseHover = -1;
        return;
    }
    bool anyHovered = false;
    for (int i = 0; i < 3; ++i) {
        if (!pointerOnItem(i)) continue;
        drawHighlight(i);
        anyHovered = true;
        if (pause.pauseHover != i) {
            pause.pauseHover = i;
            playEffect(EffectSelect);
        }
    }
    if (!anyHovered) pause.pauseHover = -1;
}

void pauseMenuStep() {
    PauseMenuState& pause = menus.pause;
    if (menuImages.pauseMenu == 0) menuImages.pauseMenu = kitLoadImage("Data\\System\\PauseMenu.png");
    fillScreen(kitColour(0, 0, 0), 96);
    hover(pause);
    kitDrawImage(213, 243, menuImages.pauseMenu, true);

    if (pause.leaveFade != 0) {
        if (pause.leaveFade >= 300) {
            pause.leaveFade = 0;
            game.currentStage = -1;
            game.paused = false;
            musicCue(MusicMenu, MusicPlay);
            writeSaveFile();   // unchanged progress, written again all the same
            game.scene = SceneStageSelect;
        } else {
            fillScreen(kitColour(0, 0, 0), pause.leaveFade);
            pause.leaveFade += 20;
        }
        return;
    }

    // The right button comes first: a right click resumes wherever the pointer is.
    const int track = stageMusicSlot(game.currentStage);
    const bool click = input.leftButton == JustPressed;
    if (input.rightButton == JustPressed || (pause.pauseHover == 0 && click)) {
        musicCue(track, 255);
        playEffect(EffectPauseClick);
        game.paused = false;
    } else if (pause.pauseHover == 1 && click) {
        musicCue(track, 255);
        playEffect(EffectPauseClick);
        game.paused = false;
        loadStage(game.currentStage + 1);   // every object back to its start; the music goes on
    } else if (pause.pauseHover == 2 && click) {
        musicCue(track, MusicStop);
        playEffect(EffectPauseClick);
        pause.leaveFade = 20;
    }
}
