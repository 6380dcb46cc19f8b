// Start-up, the frame loop's one frame, and shut-down, shared by the game and the headless runner.
#include "shell/frame_loop.h"

#include "archive/file_layer.h"
#include "common/game_state.h"
#include "common/input.h"
#include "common/sound_cues.h"
#include "kit/kit.h"
#include "menus/menus.h"
#include "rules/rules.h"
#include "shell/demo.h"
#include "shell/play_scene.h"
#include "stage/stage.h"

namespace {
// The frame loop's own values. Owner: this file; set at start-up, live for the whole run.
int cursorImage = -1;
bool pointerShown = false;   // whether the platform's own pointer is shown

bool mouseInside(int x, int y) { return x >= 0 && x <= KitScreenWidth - 1 && y >= 0 && y <= KitScreenHeight - 1; }

// The file layer's two resource-limit messages go to the kit's log (which start-up switches off).
void fileLayerToKitLog(const char* message) { kitLog("%s", message); }
}  // namespace

void wireGame() {
    setFileLayerLogSink(&fileLayerToKitLog);
    ruleHooks = {&playEffect, &stageClearStep};
}

int gameStartUp() {
    kitSetWindowed(true);
    kitSetCaption("Pebblor");
    kitSetScreenMode(KitScreenWidth, KitScreenHeight, 32, 60);
    kitSetLogFile(false);
    if (kitStart() == -1) return -1;
    kitUseBackBuffer();
    kitShowPointer(false);
    setArchiveLookup(true);
    setArchiveExtension("dat");
    wireGame();
    // A fresh run: the state the game starts in (also when a tool starts up twice).
    cancelDemo();
    game = GameState{};
    input = InputState{};
    cursorImage = kitLoadImage("Data\\System\\Cursor.png");
    kitSetWindowIcon("Data\\System\\Icon.png");
    loadSaveFile();
    pointerShown = false;
    invariantChecks.frame = 0;
    return 0;
}

void gameFrame() {
    ++invariantChecks.frame;   // so that a broken invariant names the frame it broke in
    kitClear();
    // While a demo plays, the stage's solution stands in for the player's input.
    if (demoRunning()) sampleDemoInput();
    else sampleInput();
    switch (game.scene) {
        case SceneTitle: titleStep(); break;
        case SceneStageSelect: stageSelectStep(); break;
        case ScenePlay: playSceneStep(); break;
        default: break;
    }
    // The cursor's top-left pixel is the pointer's hot spot.
    kitDrawImage(input.mouseX, input.mouseY, cursorImage, true);
    // The platform pointer shows only while the mouse is off the picture, where the game's
    // cursor cannot be seen.
    const bool inside = mouseInside(input.mouseX, input.mouseY);
    if (!pointerShown && !inside) {
        kitShowPointer(true);
        pointerShown = true;
    } else if (pointerShown && inside) {
        kitShowPointer(false);
        pointerShown = false;
    }
    kitFlip();
}

void gameShutDown() {
    cancelDemo();
    kitShutdown();
    // The kit has forgotten every sound: a later start-up (a tool, a test) loads the tables anew.
    resetSoundTables();
}

bool systemCursorShown() { return pointerShown; }
