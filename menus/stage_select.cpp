// The stage select: moving checkered lines, rows of stage buttons, the title slide, and the
// fade-out that starts the clicked stage.
#include <algorithm>

#include "common/game_state.h"
#include "common/input.h"
#include "common/sound_cues.h"
#include "kit/kit.h"
#include "menus/menus.h"
#include "stage/stage.h"

static void drawBackground(StageSelectState& select) {
    kitDrawBox(0, 0, 800, 640, kitColour(0, 216, 224), true);
    const uint32_t grey = kitColour(128, 128, 128);
    select.verticalLineOffset = (select.verticalLineOffset + 1) % 30;
    for (int k = 0; k < 28; ++k) {
        const int x = 30 * k - select.verticalLineOffset;
        kitDrawLine(x, 0, x, 640, grey);
    }
    select.horizontalLineOffset = (select.horizontalLineOffset + 1) % 30;
    for (int k = 0; k < 22; ++k) {
        const int y = 30 * k + select.horizontalLineOffset;
        kitDrawLine(0, y, 800, y, grey);
    }
}

// Wheel notches away from the user and the up key move towards the first row.
static void chooseRow(StageSelectState& select) {
    select.selectRow -= kitReadMouseWheel();
    if (input.upKey == JustPressed) select.selectRow -= 1;
    if (input.downKey == JustPressed) select.selectRow += 1;
    if (select.selectRow < 0) select.selectRow = 0;
    else if (select.selectRow >= save.unlockedRows) select.selectRow = save.unlockedRows - 1;

    // Halves the distance every frame and lands exactly (the division truncates towards zero).
    const int target = select.selectRow * 120;
    select.selectScroll = target + (select.selectScroll - target) / 2;
}

static void drawButtons(StageSelectState& select) {
    if (menuImages.digits[0] == 0)
        kitLoadImageSheet("Data\\System\\Number.png", 10, 10, 1, 42, 74, menuImages.digits);
    const uint32_t red = kitColour(255, 0, 0);
    const uint32_t black = kitColour(0, 0, 0);
    bool anyHovered = false;
    for (int r = 0; r < save.unlockedRows; ++r) {
        for (int c = 0; c < 5; ++c) {
            const int s = 5 * r + c;
            const int x1 = 110 + 120 * c, x2 = x1 + 100;
            const int y1 = 270 + 120 * r - select.selectScroll, y2 = y1 + 100;
            const bool cleared = save.clearedStages[s] != 0;
            kitDrawBox(x1, y1, x2, y2, cleared ? kitColour(224, 224, 0) : kitColour(128, 128, 128), true);
            const bool under = x1 <= input.mouseX && input.mouseX < x2 && y1 <= input.mouseY && input.mouseY < y2;
            if (under && game.currentStage == -1) {
                for (int inset = 0; inset < 3; ++inset) kitDrawBox(x1 + inset, y1 + inset, x2 - inset, y2 - inset, red, false);
                if (select.hoveredStage != s) playEffect(EffectSelect);
                select.hoveredStage = s;
                anyHovered = true;
                if (input.leftButton == JustPressed) {
                    game.currentStage = s;
                    select.selectFade = 0;
                    playEffect(EffectEnter);
                }
            } else {
                for (int inset = 0; inset < 2; ++inset) kitDrawBox(x1 + inset, y1 + inset, x2 - inset, y2 - inset, black, false);
            }
            kitDrawImage(x1 + 5, y1 + 13, menuImages.digits[(s + 1) / 10], true);
            kitDrawImage(x1 + 53, y1 + 13, menuImages.digits[(s + 1) % 10], true);
            // Until the first stage is cleared every row offers only its first button.
            if (save.clearedStages[0] == 0) break;
        }
    }
    if (!anyHovered) select.hoveredStage = -1;
}

static void drawHeadersAndSlide(StageSelectState& select) {
    if (menuImages.header == 0) {
        menuImages.header = kitLoadImage("Data\\System\\StageSelect.png");
        menuImages.header2 = kitLoadImage("Data\\System\\StageSelect2.png");
    }
    kitDrawImage(10, 10, menuImages.header, true);
    if (save.unlockedRows >= 3) kitDrawImage(504, 10, menuImages.header2, true);

    // Once per run: the title picture sinks a little, then rises ever faster out of view.
    if (select.titleSlideY >= -690) {
        select.titleSlideY += select.titleSlideSpeed;
        select.titleSlideSpeed -= 2;
        kitDrawImage(0, select.titleSlideY, menuImages.title, false);
        kitDrawImage(select.titleSlideY + 200, 50, menuImages.logo, true);
    }
}

// 60 frames of fading to black with the menu music, then the stage starts on the 61st.
static void fadeOutToStage(StageSelectState& select) {
    if (game.currentStage == -1) return;
    if (select.selectFade < 300) {
        fillScreen(kitColour(0, 0, 0), select.selectFade);
        musicCue(MusicMenu, std::max(0, 255 - select.selectFade));
        select.selectFade += 5;
    } else {
        fillScreen(kitColour(0, 0, 0), select.selectFade);
        if (!loadStage(game.currentStage + 1)) {
            // The last stage played must not stand in for the chosen one under its number: the
            // field is left empty, as in a fresh run (the sleep sound's countdown carries over).
            const int32_t countdown = stage.sleepSoundCountdown;
            stage = Stage{};
            stage.sleepSoundCountdown = countdown;
        }
        game.scene = ScenePlay;
        musicCue(stageMusicSlot(game.currentStage), MusicPlay);
    }
}

void stageSelectStep() {
    StageSelectState& select = menus.select;
    drawBackground(select);
    chooseRow(select);
    drawButtons(select);
    drawHeadersAndSlide(select);
    fadeOutToStage(select);
}
