// The frame loop on the headless kit: start-up, the platform pointer shown only off the picture,
// and scenes switched by storing `scene`.
#include "common/game_state.h"
#include "common/input.h"
#include "common/sound_cues.h"
#include "kit_test_support.h"
#include "menus/menus.h"
#include "rules/rules.h"
#include "shell/frame_loop.h"

namespace {

class FrameLoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        kitSelectBackend(KitBackend::Headless);
        ASSERT_EQ(gameStartUp(), 0);
        game.scene = 99;   // no scene step: only the frame loop's own work runs
    }
    void TearDown() override { gameShutDown(); }
    void frameAt(int x, int y) {
        kitHeadlessSetInput(x, y, 0, 0, 0);
        gameFrame();
    }
};

TEST_F(FrameLoopTest, StartUpLeavesAFreshStateWithEveryControlHeld) {
    EXPECT_FALSE(systemCursorShown());
    EXPECT_EQ(input.leftButton, Held);
    EXPECT_EQ(input.rightButton, Held);
    EXPECT_EQ(input.upKey, Held);
    EXPECT_EQ(input.downKey, Held);
    // A button down during start-up does not click on the first frame.
    kitHeadlessSetInput(10, 10, KitMouseLeft, 1u << KitKeyUp, 0);
    gameFrame();
    EXPECT_EQ(input.leftButton, Held);
    EXPECT_EQ(input.upKey, Held);
}

TEST_F(FrameLoopTest, StartUpPointsTheRulesAtTheSoundCuesAndTheClearSequence) {
    EXPECT_EQ(ruleHooks.playEffect, &playEffect);
    EXPECT_EQ(ruleHooks.stageClear, &stageClearStep);
}

TEST_F(FrameLoopTest, ThePlatformPointerShowsOnlyOutsideThePicture) {
    struct Step { int x, y; bool shown; } steps[] = {
        {400, 300, false}, {799, 639, false}, {800, 300, true}, {799, 300, false},
        {300, 640, true}, {300, 639, false}, {-1, 300, true}, {0, 0, false},
        {300, -1, true}, {-50, -50, true}, {0, 639, false}, {100000, 5, true}, {799, 0, false},
    };
    for (const Step& s : steps) {
        frameAt(s.x, s.y);
        EXPECT_EQ(systemCursorShown(), s.shown) << s.x << "," << s.y;
    }
}

TEST_F(FrameLoopTest, EveryFrameStartsFromACleanCanvas) {
    kitDrawBox(0, 0, 800, 640, 0xFFFFFF, true);
    frameAt(-100, -100);   // the cursor is off the picture, nothing else draws
    for (int i = 0; i < KitScreenWidth * KitScreenHeight; ++i) ASSERT_EQ(kitCanvasPixels()[i], 0xFF000000u);
}

TEST_F(FrameLoopTest, FillScreenBlendsAndLeavesBlendingOff) {
    struct Case { int alpha; uint32_t expected; } cases[] = {{-300, 0}, {0, 0}, {128, 0x808080}, {255, 0xFFFFFF}, {1000, 0xFFFFFF}};
    for (const Case& c : cases) {
        kitClear();
        fillScreen(0xFFFFFF, c.alpha);
        EXPECT_EQ(kittest::canvasAt(0, 0), c.expected) << c.alpha;
        EXPECT_EQ(kittest::canvasAt(799, 639), c.expected) << c.alpha;
        // Blending is off again: an opaque box covers completely.
        kitDrawBox(0, 0, 1, 1, 0x123456, true);
        EXPECT_EQ(kittest::canvasAt(0, 0), 0x123456u);
    }
}

TEST(FrameLoopRestart, ASecondStartUpLoadsTheSoundTablesAgain) {
    // Sounds die with the kit: handles kept from the first run would point at nothing.
    namespace fs = std::filesystem;
    const fs::path previous = fs::current_path();
    const fs::path folder = fs::temp_directory_path() / ("pebblor-restart-" + std::to_string(getpid()));
    fs::remove_all(folder);
    kittest::writeFile(folder / "Data" / "SE" / "Game_Bomb.wav", kittest::wavBytes());
    kittest::writeFile(folder / "Data" / "SE" / "System_Select.wav", kittest::wavBytes());
    fs::current_path(folder);
    std::vector<KitSoundEvent> runs[2];
    kitSelectBackend(KitBackend::Headless);
    for (auto& events : runs) {
        ASSERT_EQ(gameStartUp(), 0);
        playEffect(EffectSelect);
        events = kitTakeSoundEvents();
        gameShutDown();
    }
    fs::current_path(previous);
    fs::remove_all(folder);
    ASSERT_EQ(runs[0].size(), 1u);
    ASSERT_EQ(runs[1].size(), 1u);
    EXPECT_EQ(runs[1][0].handle, runs[0][0].handle);
}

}  // namespace
