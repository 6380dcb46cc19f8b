// The ending after the last stage: fade to black, the picture by completion, the percentage,
// the closing message and sparkles, then a click fades back to the stage select.
#include <algorithm>

#include "common/game_state.h"
#include "common/input.h"
#include "common/sound_cues.h"
#include "kit/kit.h"
#include "menus/menus.h"

// Advances one step per endingStep call, with its progress kept in menus.ending and its image
// handles in menuImages. While game.endingRunning is false, a call only sets up a new run: it
// saves the stage and works out the score that selects picture, digits, message and sparkle count.
// Later calls use endTimer for the opening fade and, from 1000 up, for leaving, while endFade
// paces the pictures in between. game.currentStage must be a valid stage index when the setup
// runs, since it indexes the save flags.
int endingPictureForScore(int score) {
    if (score >= 100) return 3;
    if (score >= 92) return 2;
    if (score >= 84) return 1;
    return 0;
}

int sparkleCountForPicture(int picture) { return 2 * picture + 3; }

static void loadEndingImages() {
    if (menuImages.scoreDigits[0] != 0) return;
    kitLoadImageSheet("Data\\System\\GameClearNumber.png", 10, 5, 2, 105, 180, menuImages.scoreDigits);
    menuImages.scoreLabel = kitLoadImage("Data\\System\\GameClearString.png");
    kitLoadImageSheet("Data\\System\\End.png", 4, 2, 2, 800, 640, menuImages.endPictures);
    kitLoadImageSheet("Data\\System\\EndMessage.png", 2, 1, 2, 615, 115, menuImages.endMessages);
}

static void startEnding(EndingState& ending) {
    musicCue(MusicStage6, MusicStop);
    // Set before the count below, so that this stage adds to the score.
    save.clearedStages[game.currentStage] = 1;
    writeSaveFile();
    game.stageFrozen = true;
    playEffect(EffectClear);
    ending.endTimer = 0;
    ending.endFade = 0;
    game.endingRunning = true;
    ending.endLeaving = false;
    // Marks the sparkles as expired, so each gets a fresh place when it is first drawn.
    drawSparkles(-1);
    int cleared = 0;
    for (int i = 0; i < StageCount; ++i)
        if (save.clearedStages[i] != 0) ++cleared;
    ending.endScore = 2 * cleared;
    ending.endPicture = endingPictureForScore(ending.endScore);
}

static void drawPercentage(const EndingState& ending) {
    const int* digit = menuImages.scoreDigits;
    if (ending.endScore >= 100) {
        kitDrawImage(2, 44, digit[1], true);
        kitDrawImage(99, 44, digit[0], true);
        kitDrawImage(206, 44, digit[0], true);
        kitDrawImage(310, 56, menuImages.scoreLabel, true);
    } else {
        // Two digits even below ten: a score of 8 shows as 0 and 8.
        kitDrawImage(38, 44, digit[ending.endScore / 10], true);
        kitDrawImage(163, 44, digit[ending.endScore % 10], true);
        kitDrawImage(282, 56, menuImages.scoreLabel, true);
    }
}

// Picture first, the percentage once endFade passes 256, the message once it passes 512;
// the kit's clamp keeps each at full strength afterwards.
static void showPictures(EndingState& ending) {
    // endFade is 0 only on the first call here, so the music starts once.
    if (ending.endFade == 0) musicCue(MusicClear2, MusicPlay);
    if (ending.endFade < 768) {
        kitDrawBox(0, 0, 800, 640, kitColour(0, 0, 0), true);
        ending.endFade += 10;
    } else if (input.leftButton == JustPressed) {
        // Also while leaving: a new click starts the fade-out again.
        ending.endLeaving = true;
        // Being past 340, this value also keeps endingStep drawing the pictures under the closing
        // fade.
        ending.endTimer = 1000;
    }
    kitSetBlendMode(KitBlendAlpha, ending.endFade);
    kitDrawImage(0, 0, menuImages.endPictures[ending.endPicture], false);
    kitSetBlendMode(KitBlendAlpha, ending.endFade - 256);
    drawPercentage(ending);
    kitSetBlendMode(KitBlendAlpha, ending.endFade - 512);
    kitDrawImage(92, 500, menuImages.endMessages[ending.endScore >= 100 ? 1 : 0], true);
    drawSparkles(ending.endPicture);
    // drawSparkles leaves alpha blending on, so it is switched off here for later drawing.
    kitSetBlendMode(KitBlendNone, 0);
}

static void leave(EndingState& ending) {
    ending.endTimer += 2;
    fillScreen(kitColour(0, 0, 0), ending.endTimer - 1000);
    // Falls as the black rises: at endTimer 1100 the black is 100 and the music 155.
    musicCue(MusicClear2, std::max(0, 1255 - ending.endTimer));
    if (ending.endTimer >= 1300) {
        musicCue(MusicMenu, MusicPlay);
        game.scene = SceneStageSelect;
        game.stageFrozen = false;
        game.currentStage = -1;
        // The next endingStep call then sets up afresh, which also resets endTimer and endLeaving.
        game.endingRunning = false;
    }
}

void endingStep() {
    EndingState& ending = menus.ending;
    loadEndingImages();
    if (!game.endingRunning) {
        startEnding(ending);
        return;   // the first call draws nothing
    }
    if (ending.endTimer < 340) {
        ending.endTimer += 3;
        fillScreen(kitColour(0, 0, 0), ending.endTimer);
    } else {
        showPictures(ending);
    }
    if (ending.endLeaving) leave(ending);
}

void drawSparkles(int picture) {
    if (menuImages.sparkle == 0) menuImages.sparkle = kitLoadImage("Data\\System\\EndEffect.png");
    Sparkle* sparkles = menus.ending.sparkles;
    if (picture == -1) {
        for (int i = 0; i < 10; ++i) sparkles[i].life = 512;
        return;
    }
    // The clamp keeps the index inside the ten sparkles.
    const int count = std::clamp(sparkleCountForPicture(picture), 0, 10);
    for (int i = 0; i < count; ++i) {
        Sparkle& sparkle = sparkles[i];
        if (sparkle.life > 511) {
            // Both coordinates come from 0..800, so some sparkles land below the picture.
            sparkle.x = kitRandom(800) - 30;
            sparkle.y = kitRandom(800) - 30;
            sparkle.life = 0;
            sparkle.speed = kitRandom(5) + 5;
        } else {
            sparkle.life += sparkle.speed;
        }
        // Brightens, then dims: life 200 gives 200, life 300 gives 211. A sparkle just moved has
        // life 0, so the jump is not seen.
        kitSetBlendMode(KitBlendAlpha, sparkle.life < 256 ? sparkle.life : 511 - sparkle.life);
        kitDrawImage(sparkle.x, sparkle.y, menuImages.sparkle, true);
    }
}
