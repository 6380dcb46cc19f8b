// The play scene's frame: pause on a right click, undo, start a demo, or update the stage, then
// draw it layer by layer.
#include "common/game_state.h"
#include "common/input.h"
#include "common/sound_cues.h"
#include "menus/menus.h"
#include "render/render.h"
#include "rules/rules.h"
#include "shell/demo.h"
#include "shell/play_scene.h"
#include "shell/undo_history.h"
#include "stage/stage.h"

namespace {

// Undo acts while a stage is being played: not paused, not in the clear sequence, not in the ending.
bool undoAllowed() { return game.currentStage >= 0 && !game.endingRunning; }

}  // namespace

void playSceneStep() {
    // Each test reads the state as it is when reached: earlier steps of this frame count.
    if (!game.paused && !game.stageFrozen && !demoEndedThisFrame()) {
        if (input.rightButton == JustPressed && game.currentStage >= 0) {
            musicCue(stageMusicSlot(game.currentStage), 128);
            playEffect(EffectPauseClick);
            game.paused = true;
            // The pause menu runs later in this frame: it must not take this press as "resume".
            input.rightButton = Held;
        } else if (input.undoKey == JustPressed && undoAllowed() && undoLastWake()) {
            // The stage stands as it was at the start of the frame of the last wake; this frame
            // shows it, and play goes on from there with the next frame's input.
            playEffect(EffectUndo);
            startUndoCue();
        } else if (input.demoKey == JustPressed && undoAllowed() && startDemo()) {
            // The stage has been restarted for the demo; its solution plays from the next frame.
        } else {
            // Only a fresh left click can wake a piece: only such a frame needs a copy.
            const bool mayWake = input.leftButton == JustPressed && undoAllowed();
            if (mayWake) undoNoteFrameStart();
            rebuildGrids();
            updateStage();
            if (mayWake) undoNoteFrameEnd();
        }
    }
    drawTerrain();
    if (game.paused && !game.stageFrozen) fillScreen(0x000000, 80);
    drawObjects();
    if (game.paused && !game.stageFrozen) fillScreen(0x000000, 16);
    // The update pass may have finished the clear sequence and left the scene already.
    if ((game.currentStage == -1 || game.endingRunning) && game.scene == ScenePlay) stageClearStep();
    drawGuides();
    if (game.paused && !game.stageFrozen) pauseMenuStep();
    if (game.currentStage != -1 && !game.endingRunning) drawStageNumber();
    if (!game.paused) drawUndoCue();
    undoFinishFrame();
    finishDemoFrame();
}
