// The pause menu: hover, resume, retry and the 15-frame leave, with their sounds and the save.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "menus_test_support.h"

using namespace menutest;
namespace fs = std::filesystem;

namespace {

// Drives pauseMenuStep one call at a time over a paused play scene, with pointer and buttons set
// by hand before a call. The outcome is read from shared globals: the game and menu state, the
// pixels drawn or the sound cue log. Taking the log also empties it, so tests that check a click's
// cues first run a hover step and take the log, or the hover's select sound would be counted too.
// Leaving ends in a file write, so its test points the save path at a temporary folder before the
// first step.
class PauseMenuTest : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        withoutMenuPictures();
        game.scene = ScenePlay;
        game.currentStage = 23;   // track 2
        game.paused = true;
    }
    // Rows start at y 243 and are 52 high; 20 more lands inside the row: 263, 315 and 367 for
    // items 0, 1 and 2.
    static int itemY(int item) { return 243 + 52 * item + 20; }
};

TEST_F(PauseMenuTest, RightClickResumesWhereverThePointerIs) {
    point(10, 10);
    input.rightButton = JustPressed;
    run(pauseMenuStep);
    EXPECT_FALSE(game.paused);
    const SoundCueLog log = takeSoundCueLog();
    EXPECT_EQ(log.effects, std::vector<int>{EffectPauseClick});
    EXPECT_EQ(log.music, (std::vector<std::pair<int, int>>{{2, 255}}));
}

TEST_F(PauseMenuTest, TheOpeningRightClickHeldDoesNotResume) {
    input.rightButton = Held;   // the play scene driver marks the opening click as used
    run(pauseMenuStep);
    EXPECT_TRUE(game.paused);
}

TEST_F(PauseMenuTest, ItemHitAreasAndHighlight) {
    // The points sit on both sides of each edge: x 213 to 586 is inside, and the rows are 243 to
    // 294, 295 to 346 and 347 to 398. There is no gap between rows, so 294 is still item 0 and 295
    // already item 1.
    const struct { int x, y, item; } cases[] = {
        {213, 243, 0}, {586, 294, 0}, {587, 260, -1}, {212, 260, -1}, {400, 242, -1},
        {400, 295, 1}, {400, 346, 1}, {400, 347, 2}, {400, 398, 2}, {400, 399, -1},
    };
    for (const auto& c : cases) {
        point(c.x, c.y);
        run(pauseMenuStep);
        EXPECT_EQ(menus.pause.pauseHover, c.item) << c.x << "," << c.y;
    }
    point(400, itemY(1));   // retry: b = 347
    run(pauseMenuStep);
    EXPECT_EQ(pixel(206, 320), Red);   // outlines at x 206, 207, 208
    EXPECT_EQ(pixel(208, 320), Red);
    EXPECT_EQ(pixel(595, 320), Red);
    EXPECT_EQ(pixel(596, 320), Black);
    EXPECT_EQ(pixel(205, 320), Black);
    EXPECT_EQ(pixel(400, 288), Red);   // top outline at b - 59
    EXPECT_EQ(pixel(400, 353), Red);   // the outermost outline ends before b + 7
    EXPECT_EQ(pixel(400, 354), Black);
    // Full red at alpha 96 over black comes to about 0x60, so the bounds leave room for rounding
    // but catch an opaque or absent fill.
    const uint32_t fill = pixel(400, 320);   // red at alpha 96 over the black veil
    EXPECT_GT(fill >> 16, 0x20u);
    EXPECT_LT(fill >> 16, 0x80u);
    EXPECT_EQ(fill & 0xFFFF, 0u);
    EXPECT_EQ(pixel(400, 270), Black);   // resume is not highlighted
}

TEST_F(PauseMenuTest, SelectSoundOncePerChangeOfItem) {
    // Y 500 lies below the last row: silent itself, but it clears the hover, so returning to item
    // 1 sounds again.
    const struct { int y; bool sound; } moves[] = {
        {itemY(0), true}, {itemY(0), false}, {itemY(1), true}, {500, false}, {itemY(1), true},
    };
    for (const auto& m : moves) {
        point(400, m.y);
        run(pauseMenuStep);
        EXPECT_EQ(takeSoundCueLog().effects.size(), m.sound ? 1u : 0u) << m.y;
    }
}

TEST_F(PauseMenuTest, LeftClickOnResumeOrOutsideTheItems) {
    point(400, 500, true);
    run(pauseMenuStep);
    EXPECT_TRUE(game.paused);
    EXPECT_TRUE(takeSoundCueLog().music.empty());
    point(400, itemY(0));
    run(pauseMenuStep);
    point(400, itemY(0), true);
    run(pauseMenuStep);
    EXPECT_FALSE(game.paused);
    EXPECT_EQ(game.scene, ScenePlay);
}

TEST_F(PauseMenuTest, RetryReloadsTheStageAndKeepsTheMusicGoing) {
    const MapFolder maps({50});
    game.currentStage = 49;   // the last stage keeps its own track
    // Maps are numbered from 1 and currentStage from 0, so stage index 49 goes with map 50.
    ASSERT_TRUE(loadStage(50));
    const Stage fresh = stage;
    game.endingRunning = true;   // any stage load clears it
    stage.objects[1].x += 64;    // the piece has been woken and walked since the start
    stage.states[1].slot[SlotActivity] = 5;
    point(400, itemY(1));
    run(pauseMenuStep);
    takeSoundCueLog();
    point(400, itemY(1), true);
    run(pauseMenuStep);
    EXPECT_FALSE(game.paused);
    EXPECT_FALSE(game.endingRunning);
    EXPECT_EQ(game.currentStage, 49);
    EXPECT_EQ(stage.objects[1].x, fresh.objects[1].x);
    EXPECT_EQ(stage.states[1].slot[SlotActivity], -1);
    const SoundCueLog log = takeSoundCueLog();
    EXPECT_EQ(log.effects, std::vector<int>{EffectPauseClick});
    EXPECT_EQ(log.music, (std::vector<std::pair<int, int>>{{MusicStage6, 255}}));
}

TEST_F(PauseMenuTest, LeaveTakesFifteenFramesAndRewritesTheSaveFile) {
    // The process id in the name keeps test processes that run at the same time out of each
    // other's folder.
    const fs::path folder = fs::temp_directory_path() / ("pebblor-pause-" + std::to_string(getpid()));
    fs::create_directories(folder);
    setSaveFilePath((folder / "Save.dat").string());
    save.clearedStages[0] = 1;

    point(400, itemY(2));
    run(pauseMenuStep);
    takeSoundCueLog();
    point(400, itemY(2), true);
    run(pauseMenuStep);
    EXPECT_EQ(menus.pause.leaveFade, 20);
    SoundCueLog log = takeSoundCueLog();
    EXPECT_EQ(log.effects, std::vector<int>{EffectPauseClick});
    EXPECT_EQ(log.music, (std::vector<std::pair<int, int>>{{2, 0}}));

    // The click's own call only starts the fade; these 14 calls must leave scene, pause and file
    // alone, and the fifteenth, after the loop, does the whole switch at once.
    for (int frame = 1; frame <= 14; ++frame) {
        input.rightButton = JustPressed;   // does nothing while leaving
        point(400, itemY(0), true);
        run(pauseMenuStep);
        EXPECT_EQ(game.scene, ScenePlay) << frame;
        EXPECT_TRUE(game.paused) << frame;
        EXPECT_EQ(menus.pause.pauseHover, -1);
        EXPECT_TRUE(takeSoundCueLog().effects.empty()) << frame;
        EXPECT_FALSE(fs::exists(folder / "Save.dat"));
    }
    EXPECT_EQ(pixel(400, 270), Black);   // no highlight while leaving
    run(pauseMenuStep);
    EXPECT_EQ(game.scene, SceneStageSelect);
    EXPECT_EQ(game.currentStage, -1);
    EXPECT_FALSE(game.paused);
    EXPECT_EQ(menus.pause.leaveFade, 0);
    log = takeSoundCueLog();
    EXPECT_EQ(log.music, (std::vector<std::pair<int, int>>{{MusicMenu, -1}}));
    EXPECT_TRUE(fs::exists(folder / "Save.dat"));   // rewritten though nothing changed
    uint8_t flags[100] = {};
    std::ifstream in(folder / "Save.dat");
    // The extra parentheses stop this from being parsed as a function declaration.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(readSaveText(text.data(), text.size(), flags), 100);
    EXPECT_EQ(flags[0], 1);
    fs::remove_all(folder);
}

}  // namespace
