// The stage-clear sequence and the ending, counted in calls of their steps.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <unistd.h>

#include "menus_test_support.h"
#include "shell/frame_loop.h"

using namespace menutest;
namespace fs = std::filesystem;

namespace {

// Each test starts in play on a stage with a goal, one piece and a switch, and drives
// stageClearStep call by call. The save path points into a temporary folder named after the
// process and the test, so test processes running side by side do not share a file.
class StageClearTest : public MenuTest {
protected:
    fs::path folder;
    void SetUp() override {
        MenuTest::SetUp();
        withoutMenuPictures();
        folder = fs::temp_directory_path() /
                 ("pebblor-clear-" + std::to_string(getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder);
        setSaveFilePath((folder / "Save.dat").string());
        game.scene = ScenePlay;
        stage = Stage{};
        stage.objectCount = 3;
        stage.objects[0] = {320, 320, Goal};
        stage.objects[1] = {111, 319, Piece1x2};
        // The piece starts at -1, so the 1 the tests look for later can only come from the
        // sequence waking it.
        stage.states[1].slot[SlotActivity] = -1;
        stage.objects[2] = {64, 320, Switch};
    }
    void TearDown() override {
        MenuTest::TearDown();
        fs::remove_all(folder);
    }
    // Makes the first call of the sequence itself, so for any stage but the last clearTimer is
    // already 1 on return and further calls count from the second.
    void clearStage(int index) {
        game.currentStage = index;
        run(stageClearStep);
    }
    // From the first call up to the menu becoming active (121 calls in all).
    void runToMenu(int index) {
        // 1 + 120 calls leave the timer at 120, not 121, because the 63rd call shows the menu
        // without advancing it.
        clearStage(index);
        run(stageClearStep, 120);
        ASSERT_EQ(menus.clear.clearTimer, 120);
    }
    // Needs the menu active. The click call sets the fade to 5 and 59 more add 5 each, 5 + 59 * 5
    // = 300. The log is emptied before the last call, so the caller finds only the cues of the
    // sequence's end.
    void choose(int item) {
        point(400, item == 0 ? 340 : 410, true);
        run(stageClearStep);
        ASSERT_EQ(menus.clear.clearFade, 5);
        run(stageClearStep, 59);
        ASSERT_EQ(menus.clear.clearFade, 300);
        takeSoundCueLog();
        run(stageClearStep);   // the call that draws alpha 300 ends the sequence
    }
    // The sequence has ended in the stage select, with no stage current and the menu music on.
    void expectBackAtTheStageSelect() {
        // Takes the log, so this has to follow choose directly, with no other step or log read
        // between them.
        const SoundCueLog log = takeSoundCueLog();
        EXPECT_EQ(log.music, (std::vector<std::pair<int, int>>{{MusicClear, 0}, {MusicMenu, -1}}));
        EXPECT_EQ(game.scene, SceneStageSelect);
        EXPECT_EQ(game.currentStage, -1);
        EXPECT_EQ(menus.clear.clearTimer, 0);
        EXPECT_FALSE(menus.clear.clearMenuShown);
        EXPECT_EQ(menus.clear.clearFade, -1);
        // The angle is back at its starting value, so the next clear spins in again; the 62 calls
        // of the spin bring it from here to 0.
        EXPECT_DOUBLE_EQ(menus.clear.bannerAngle, -10.23);
    }
};

TEST_F(StageClearTest, FirstCallStopsTheMusicSavesAndFreezes) {
    clearStage(12);
    EXPECT_EQ(game.currentStage, -1);
    EXPECT_EQ(game.lastClearedStage, 12);
    EXPECT_TRUE(game.stageFrozen);
    EXPECT_EQ(save.clearedStages[12], 1);
    EXPECT_EQ(menus.clear.clearTimer, 1);
    const SoundCueLog log = takeSoundCueLog();
    // Index 12 belongs to track 1, and the 0 beside it is the cue that stops that track.
    EXPECT_EQ(log.music, (std::vector<std::pair<int, int>>{{1, 0}}));
    EXPECT_TRUE(log.effects.empty());
    // Saved at once: the file already holds the clear.
    save = SaveData{};
    // The save in memory was just blanked, so a 1 after loading can only have come from the file.
    loadSaveFile();
    EXPECT_EQ(save.clearedStages[12], 1);
}

TEST_F(StageClearTest, SpinInLastsSixtyTwoCallsWithTheJingleAtTheEleventh) {
    clearStage(0);
    takeSoundCueLog();
    for (int call = 2; call <= 62; ++call) {
        run(stageClearStep);
        // Taking the log empties it, so each size counts the effects of this one call.
        EXPECT_EQ(takeSoundCueLog().effects.size(), call == 11 ? 1u : 0u) << call;
        EXPECT_TRUE(game.stageFrozen);
    }
    EXPECT_EQ(menus.clear.clearTimer, 62);
    EXPECT_NEAR(menus.clear.bannerAngle, 0.0, 1e-9);
    EXPECT_NEAR(menus.clear.bannerScale, 1.0, 1e-9);
    EXPECT_FALSE(menus.clear.clearMenuShown);

    run(stageClearStep);   // the 63rd call wakes every piece and lets the stage run again
    EXPECT_TRUE(menus.clear.clearMenuShown);
    EXPECT_FALSE(game.stageFrozen);
    EXPECT_EQ(stage.states[1].slot[SlotActivity], 1);
    // The timer holds at 62 during this call and from here on runs one behind the number of calls.
    EXPECT_EQ(menus.clear.clearTimer, 62);
}

TEST_F(StageClearTest, TheMenuBecomesActiveAtCall121WithTheClearMusic) {
    clearStage(0);
    // With the first call this makes 63, which is why the loop below starts counting at 64.
    run(stageClearStep, 62);
    takeSoundCueLog();
    for (int call = 64; call <= 121; ++call) {
        point(400, 340, true);   // too early: clicks do nothing
        run(stageClearStep);
        const SoundCueLog log = takeSoundCueLog();
        EXPECT_EQ(hasMusic(log, MusicClear, -1), call == 121) << call;
        EXPECT_EQ(menus.clear.clearFade, -1) << call;
        EXPECT_TRUE(log.effects.empty()) << call;
    }
    EXPECT_EQ(stage.states[1].slot[SlotAirborne], 0);   // no hop before the menu
    run(stageClearStep);
    EXPECT_EQ(stage.states[1].slot[SlotAirborne], 1);
    EXPECT_EQ(stage.states[1].slot[SlotSpeedX], 0);
    // These are the bounds of the draw kitRandom(30) - 50 with 30 itself allowed: -50 + 0 to -50 +
    // 30.
    EXPECT_GE(stage.states[1].slot[SlotSpeedY], -50);
    EXPECT_LE(stage.states[1].slot[SlotSpeedY], -20);
    EXPECT_EQ(stage.states[2].slot[SlotAirborne], 0);   // only pieces hop
}

TEST_F(StageClearTest, PieceHopsUseTheKitsRandomNumbers) {
    runToMenu(0);
    kitSeedRandom(99);
    std::vector<int> speeds;
    for (int i = 0; i < 20; ++i) {
        // A piece hops only once it is down again, so clearing the slot by hand gets a new hop,
        // and one random draw, out of every call.
        stage.states[1].slot[SlotAirborne] = 0;   // landed
        run(stageClearStep);
        speeds.push_back(stage.states[1].slot[SlotSpeedY]);
    }
    kitSeedRandom(99);
    // Replaying the seed matches only if each hop takes exactly one number and nothing else in the
    // step draws from the same generator.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(kitRandom(30) - 50, speeds[i]);
    // Guards against a match that means nothing, such as a speed that is the same every time.
    EXPECT_NE(*std::min_element(speeds.begin(), speeds.end()), *std::max_element(speeds.begin(), speeds.end()));
}

TEST_F(StageClearTest, MenuHitAreasAndHighlight) {
    runToMenu(0);
    // The points sit on both sides of the edges: x 212 to 587, y 320 to 371 for the first item and
    // 392 to 443 for the second, all inclusive. The gap between the items belongs to neither.
    const struct { int x, y, item; } cases[] = {
        {212, 320, 0}, {587, 371, 0}, {588, 340, -1}, {211, 340, -1}, {400, 319, -1},
        {400, 372, -1}, {400, 391, -1}, {400, 392, 1}, {587, 443, 1}, {400, 444, -1},
    };
    for (const auto& c : cases) {
        point(c.x, c.y);
        run(stageClearStep);
        EXPECT_EQ(menus.clear.clearHover, c.item) << c.x << "," << c.y;
    }
    point(587, 340);
    run(stageClearStep);
    // The highlight reaches 7 pixels beyond the hit area: 212 - 7 = 205, 587 + 7 = 594, 320 - 7 =
    // 313 and 371 + 7 = 378.
    EXPECT_EQ(pixel(205, 340), Red);
    EXPECT_EQ(pixel(207, 340), Red);
    EXPECT_EQ(pixel(594, 340), Red);
    EXPECT_NE(pixel(595, 340), Red);   // right edges excluded
    EXPECT_EQ(pixel(400, 313), Red);
    EXPECT_EQ(pixel(400, 378), Red);
    EXPECT_NE(pixel(400, 379), Red);
    const uint32_t veil = pixel(100, 100);   // white at alpha 48 over black
    // Equal red and blue mean a grey. Alpha 48 of white over black gives about 48, or 0x30, and
    // the bounds leave room for rounding.
    EXPECT_EQ(veil >> 16, veil & 0xFF);
    EXPECT_GT(veil & 0xFF, 0x20u);
    EXPECT_LT(veil & 0xFF, 0x40u);
    EXPECT_NE(pixel(400, 400), Red);   // the other item is not highlighted
}

TEST_F(StageClearTest, SelectSoundWhenTheHoveredItemChanges) {
    runToMenu(0);
    takeSoundCueLog();
    // Moving from 340 to 350 stays on one item and is silent. Moving to 380 leaves both items,
    // also silently, but it forgets the hover, so returning to 410 sounds again.
    const struct { int y; bool sound; } moves[] = {{340, true}, {350, false}, {410, true}, {380, false}, {410, true}};
    for (const auto& m : moves) {
        point(400, m.y);
        run(stageClearStep);
        EXPECT_EQ(takeSoundCueLog().effects.size(), m.sound ? 1u : 0u) << m.y;
    }
}

TEST_F(StageClearTest, BackToTheStageSelectShowsTheClearedStageInYellow) {
    save.clearedStages[0] = 1;
    runToMenu(3);
    point(400, 380, true);   // between the items: nothing
    run(stageClearStep);
    EXPECT_EQ(menus.clear.clearFade, -1);
    choose(1);
    expectBackAtTheStageSelect();

    // A later goal of the same pass must not start the sequence again without a stage.
    run(stageClearStep);
    EXPECT_EQ(menus.clear.clearTimer, 0);
    EXPECT_FALSE(game.stageFrozen);
    EXPECT_TRUE(takeSoundCueLog().music.empty());

    menus.select.titleSlideY = -700;
    // The pointer is kept off the canvas so that no stage is hovered and the colours show the
    // clear state alone.
    point(-10, -10);
    run(stageSelectStep);
    EXPECT_EQ(pixel(110 + 360 + 50, 365), Yellow);   // 04
    EXPECT_EQ(pixel(110 + 240 + 50, 365), Grey);     // 03
}

TEST_F(StageClearTest, NextStageFollowsTheLastClearedOneWithItsOwnTrack) {
    // Map numbers are one above the stage index: index 49 needs map 50, index 5 needs map 6.
    const MapFolder maps({50, 6, 11, 41});
    // Tracks follow the tens of the index, 5 to 0, 10 to 1 and 40 to 4, except that the last
    // stage, 49, has track 5 to itself.
    const struct { int cleared, next, track; } cases[] = {{48, 49, 5}, {4, 5, 0}, {9, 10, 1}, {39, 40, 4}};
    for (const auto& c : cases) {
        game.scene = ScenePlay;
        runToMenu(c.cleared);
        choose(0);
        EXPECT_EQ(game.currentStage, c.next);
        EXPECT_EQ(game.scene, ScenePlay);
        const SoundCueLog log = takeSoundCueLog();
        EXPECT_EQ(log.music.back(), std::make_pair(c.track, -1)) << c.cleared;
        EXPECT_EQ(menus.clear.clearTimer, 0);
    }
}

// The cleared stage would stay on the field under the next number with its piece on the goal,
// and the next pass would mark the unplayed stage cleared.
TEST_F(StageClearTest, ANextMapThatCannotBeLoadedLeadsBackToTheStageSelect) {
    // With no maps in the folder, loading index 8 after clearing 7 has to fail.
    const MapFolder maps({});
    runToMenu(7);
    choose(0);
    expectBackAtTheStageSelect();
    // A later goal of the same pass finds no sequence to run.
    run(stageClearStep);
    EXPECT_EQ(save.clearedStages[7], 1);
    EXPECT_EQ(save.clearedStages[8], 0);
    EXPECT_EQ(menus.clear.clearTimer, 0);
}

TEST_F(StageClearTest, ClearingTheLastStageStartsTheEndingInstead) {
    game.currentStage = 49;
    run(stageClearStep);
    EXPECT_TRUE(game.endingRunning);
    EXPECT_TRUE(game.stageFrozen);
    // An ordinary clear sets the stage to -1 at once; the ending keeps 49 until it is left, and
    // the clear timer never starts.
    EXPECT_EQ(game.currentStage, 49);
    EXPECT_EQ(menus.clear.clearTimer, 0);
    const SoundCueLog log = takeSoundCueLog();
    EXPECT_EQ(log.music, (std::vector<std::pair<int, int>>{{MusicStage6, 0}}));
    EXPECT_EQ(log.effects, std::vector<int>{EffectClear});
    EXPECT_EQ(save.clearedStages[49], 1);
}

class EndingTest : public StageClearTest {
protected:
    // Pass at most 49: the step below clears index 49 itself, so the ending sees clearedBefore + 1
    // stages.
    void startEnding(int clearedBefore) {
        for (int i = 0; i < clearedBefore; ++i) save.clearedStages[i] = 1;
        for (int i = 50; i < 100; ++i) save.clearedStages[i] = 1;   // beyond the stages: not counted
        game.currentStage = 49;
        run(stageClearStep);
    }
};

TEST_F(EndingTest, PictureAndSparklesByCompletion) {
    // The score is two points a stage, 41 giving 82. The first picture change falls exactly
    // between 82 and 84, and each better picture adds two sparkles: 3, 5, 7, 9.
    const struct { int cleared, score, picture, sparkles; } cases[] = {
        {41, 82, 0, 3}, {42, 84, 1, 5}, {46, 92, 2, 7}, {50, 100, 3, 9}, {1, 2, 0, 3},
    };
    for (const auto& c : cases) {
        // All cases share one fixture, so menus, save and game state are reset or the previous
        // ending would carry over.
        resetMenus();
        withoutMenuPictures();
        save = SaveData{};
        game = GameState{};
        game.scene = ScenePlay;
        startEnding(c.cleared - 1);   // the last stage itself is the one more
        EXPECT_EQ(menus.ending.endScore, c.score);
        EXPECT_EQ(menus.ending.endPicture, c.picture);
        run(stageClearStep, 114 + 3);
        // A life of 512 marks a sparkle that has not been started, so exactly those from
        // c.sparkles upwards must still hold it.
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(menus.ending.sparkles[i].life == 512, i >= c.sparkles) << c.cleared << " sparkle " << i;
    }
}

TEST_F(EndingTest, SparklesBrightenFadeAndMoveOn) {
    // After this call with -1, the next call starts sparkle 0 afresh instead of moving it on.
    drawSparkles(-1);
    kitSeedRandom(5);
    drawSparkles(0);
    kitSeedRandom(5);
    // The draws must stay in this order, x, y, then speed, to reproduce the numbers the sparkle
    // took from the same seed.
    const int x = kitRandom(800) - 30, y = kitRandom(800) - 30, speed = kitRandom(5) + 5;
    const Sparkle& s = menus.ending.sparkles[0];
    EXPECT_EQ(s.x, x);
    EXPECT_EQ(s.y, y);
    EXPECT_EQ(s.speed, speed);
    EXPECT_EQ(s.life, 0);
    int calls = 0;
    while (s.life <= 511 && calls < 200) {
        drawSparkles(0);
        ++calls;
    }
    // Life grows by speed each call and ends above 511: speed 5 takes 103 calls to reach 515,
    // speed 10 takes 52 to reach 520. The limit of 200 only keeps a stuck sparkle from looping
    // forever.
    EXPECT_EQ(calls, (511 / speed) + 1);
    EXPECT_GE(speed, 5);
    EXPECT_LE(speed, 10);
}

TEST_F(EndingTest, TimingOfTheFadesAndTheWayBack) {
    startEnding(49);
    takeSoundCueLog();
    for (int call = 1; call <= 114; ++call) run(stageClearStep);
    // The timer gains 3 a call here, 114 * 3 = 342, and the music waits for the next call.
    EXPECT_EQ(menus.ending.endTimer, 342);
    EXPECT_TRUE(takeSoundCueLog().music.empty());

    // 77 calls fade the pictures in; clicks before endFade reaches 768 do nothing.
    for (int call = 1; call <= 77; ++call) {
        point(400, 300, true);
        run(stageClearStep);
        EXPECT_EQ(hasMusic(takeSoundCueLog(), MusicClear2, -1), call == 1) << call;
        EXPECT_FALSE(menus.ending.endLeaving) << call;
    }
    // The fade gains 10 a call. The click in the 77th call, which began at 760, was still ignored;
    // the next call begins at 770 and accepts it.
    EXPECT_EQ(menus.ending.endFade, 770);
    point(400, 300, true);
    run(stageClearStep);
    EXPECT_TRUE(menus.ending.endLeaving);
    EXPECT_EQ(menus.ending.endTimer, 1002);
    EXPECT_EQ(takeSoundCueLog().music, (std::vector<std::pair<int, int>>{{MusicClear2, 253}}));

    run(stageClearStep, 50);
    EXPECT_EQ(menus.ending.endTimer, 1102);
    point(400, 300, true);   // a click during the fade-out starts it again
    run(stageClearStep);
    EXPECT_EQ(menus.ending.endTimer, 1002);
    // The timer now gains 2 a call: 1002 + 148 * 2 = 1298, one call short of the 1300 that ends
    // the scene.
    run(stageClearStep, 148);
    EXPECT_EQ(game.scene, ScenePlay);
    EXPECT_TRUE(game.endingRunning);
    takeSoundCueLog();
    run(stageClearStep);
    EXPECT_EQ(menus.ending.endTimer, 1300);
    EXPECT_EQ(game.scene, SceneStageSelect);
    EXPECT_EQ(game.currentStage, -1);
    EXPECT_FALSE(game.stageFrozen);
    EXPECT_FALSE(game.endingRunning);
    EXPECT_EQ(takeSoundCueLog().music, (std::vector<std::pair<int, int>>{{MusicClear2, 0}, {MusicMenu, -1}}));

    // Clearing the last stage again later shows the ending again with the score of that moment.
    save.clearedStages[0] = 0;
    game.scene = ScenePlay;
    game.currentStage = 49;
    run(stageClearStep);
    EXPECT_TRUE(game.endingRunning);
    // Stages 1 to 49 remain cleared, 49 * 2 = 98. The timer was left at 1300 and the leaving flag
    // set, so starting the ending has to reset both.
    EXPECT_EQ(menus.ending.endScore, 98);
    EXPECT_EQ(menus.ending.endTimer, 0);
    EXPECT_FALSE(menus.ending.endLeaving);
}

}  // namespace
