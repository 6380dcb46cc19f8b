// The play scene driver: a right click opens the pause menu (dimmed music, the pause effect, the
// press used up), and nothing opens it during the clear sequence or the ending.
#include "common/game_state.h"
#include "common/input.h"
#include "common/sound_cues.h"
#include "kit_test_support.h"
#include "menus/menus.h"
#include "shell/frame_loop.h"
#include "shell/play_scene.h"
#include "stage/stage.h"

namespace {

class PlaySceneTest : public kittest::HeadlessKit {
protected:
    void SetUp() override {
        HeadlessKit::SetUp();
        wireGame();   // the rules reach the sound cues and the clear sequence, as in the game
        resetSoundTables();
        game = GameState{};
        game.scene = ScenePlay;
        input = InputState{};
        input.mouseX = -100;   // off every menu item
        input.mouseY = -100;
        stage = Stage{};
    }
    void TearDown() override {
        resetSoundTables();
        game = GameState{};
        HeadlessKit::TearDown();
    }
};

TEST_F(PlaySceneTest, RightClickOpensThePauseMenuAndUsesUpThePress) {
    struct Case { int stage, slot; } cases[] = {{0, 0}, {48, 4}, {49, 5}};
    for (const Case& c : cases) {
        game = GameState{};
        game.scene = ScenePlay;
        game.currentStage = c.stage;
        input.rightButton = JustPressed;
        takeSoundCueLog();
        playSceneStep();
        const SoundCueLog log = takeSoundCueLog();
        ASSERT_FALSE(log.music.empty()) << c.stage;
        EXPECT_EQ(log.music[0], std::make_pair(c.slot, 128)) << c.stage;
        ASSERT_FALSE(log.effects.empty()) << c.stage;
        EXPECT_EQ(log.effects[0], EffectPauseClick) << c.stage;
        // The pause menu ran later in the same frame and did not take the click as "resume".
        EXPECT_TRUE(game.paused) << c.stage;
        EXPECT_EQ(input.rightButton, Held) << c.stage;
    }
}

TEST_F(PlaySceneTest, NoPauseDuringTheClearSequenceTheSpinInOrWhilePaused) {
    struct Case { const char* name; int currentStage; bool frozen, paused; } cases[] = {
        {"clear menu (no current stage)", -1, false, false},
        {"spin-in or ending (frozen)", 49, true, false},
    };
    for (const Case& c : cases) {
        game = GameState{};
        game.scene = ScenePlay;
        game.currentStage = c.currentStage;
        game.stageFrozen = c.frozen;
        input.rightButton = JustPressed;
        takeSoundCueLog();
        playSceneStep();
        EXPECT_FALSE(game.paused) << c.name;
        const SoundCueLog log = takeSoundCueLog();
        for (const auto& cue : log.music) EXPECT_NE(cue.second, 128) << c.name;
    }
}

TEST_F(PlaySceneTest, TheStageIsUpdatedOnlyWhenNotPausedFrozenOrJustPausing) {
    // A solid terrain cell whose grid entry is stale shows whether rebuildGrids ran this frame.
    struct Case { const char* name; bool paused, frozen; EdgeState right; bool updated; } cases[] = {
        {"playing", false, false, Released, true},
        {"paused", true, false, Released, false},
        {"frozen", false, true, Released, false},
        {"the click that pauses", false, false, JustPressed, false},
    };
    for (const Case& c : cases) {
        stage = Stage{};
        stage.terrain[cellIndex(3, 4)].solid = 1;
        game = GameState{};
        game.scene = ScenePlay;
        game.currentStage = 5;
        game.paused = c.paused;
        game.stageFrozen = c.frozen;
        input.rightButton = c.right;
        playSceneStep();
        EXPECT_EQ(stage.solidGrid[cellIndex(3, 4)] != 0, c.updated) << c.name;
    }
}

// In the clear menu's waiting phase the stage runs again: each goal's rule calls the clear step,
// and the driver calls it once more, so the step's counters advance once per caller per frame.
TEST_F(PlaySceneTest, InTheClearMenuEveryGoalAndTheDriverEachRunTheClearStep) {
    struct Case { const char* name; int goals; int timerAfter; } cases[] = {
        {"no goal: the driver alone", 0, 101},
        {"one goal", 1, 102},
        {"two goals", 2, 103},
    };
    for (const Case& c : cases) {
        resetMenus();
        stage = Stage{};
        stage.objectCount = c.goals;
        for (int g = 0; g < c.goals; ++g) stage.objects[g] = {32 * (5 + g), 32 * 10, Goal};
        game = GameState{};
        game.scene = ScenePlay;
        game.currentStage = -1;          // the clear sequence runs
        menus.clear.clearMenuShown = true;
        menus.clear.clearTimer = 100;    // waiting for the menu to become active
        playSceneStep();
        EXPECT_EQ(menus.clear.clearTimer, c.timerAfter) << c.name;
        EXPECT_EQ(game.scene, ScenePlay) << c.name;
    }
}

}  // namespace
