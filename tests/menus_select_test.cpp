// The title screen and the stage select, driven through their steps with input set by hand.
#include "menus_test_support.h"
#include "shell/frame_loop.h"

using namespace menutest;

namespace {

// Runs the title screen and the stage select frame by frame and checks scene changes, button hits,
// scrolling, fades and sound cues. The tests work on shared globals: they set save flags, pointer
// or keys, run a step some number of times, then read the state, the pixels or the cue log, which
// is emptied when taken. The select step takes save.unlockedRows as given, so it has to be
// recomputed when the clear flags change. Stages are indexed from 0, while buttons and maps count
// from 1.
class TitleTest : public MenuTest {};

TEST_F(TitleTest, FirstFrameStartsTheTitleMusicOnce) {
    run(titleStep);
    SoundCueLog log = takeSoundCueLog();
    ASSERT_EQ(log.music.size(), 1u);
    EXPECT_EQ(log.music[0], std::make_pair(int(MusicTitle), -1));
    EXPECT_NE(menuImages.title, 0);   // loaded (or failed): never tried again
    run(titleStep, 5);
    EXPECT_TRUE(takeSoundCueLog().music.empty());
    EXPECT_EQ(game.scene, SceneTitle);
}

TEST_F(TitleTest, ALeftClickInsideTheWindowLeadsToTheStageSelect) {
    // The window is 800 by 640, so (799, 639) is the last point inside, and x 800 or y 640 is
    // already out.
    const struct { int x, y; bool leaves; } cases[] = {
        {0, 0, true}, {799, 639, true}, {400, 320, true},
        {-1, 100, false}, {800, 100, false}, {100, -1, false}, {100, 640, false},
    };
    for (const auto& c : cases) {
        // A leaving click changes the scene, so each case starts over; the first step then gets
        // the title music's start cue out of the way before the click.
        resetMenus();
        game.scene = SceneTitle;
        run(titleStep);
        takeSoundCueLog();
        point(c.x, c.y, true);
        run(titleStep);
        const SoundCueLog log = takeSoundCueLog();
        EXPECT_EQ(game.scene, c.leaves ? 1 : 0) << c.x << "," << c.y;
        if (c.leaves) {
            EXPECT_EQ(log.effects, std::vector<int>{EffectTitleClick});
            const std::vector<std::pair<int, int>> music = {{MusicTitle, 0}, {MusicMenu, -1}};
            EXPECT_EQ(log.music, music);
        } else {
            EXPECT_TRUE(log.effects.empty() && log.music.empty()) << c.x << "," << c.y;
        }
    }
}

TEST_F(TitleTest, HeldButtonRightClickAndKeysDoNotLeave) {
    point(400, 300);
    input.leftButton = Held;
    titleStep();
    input.leftButton = Released;
    input.rightButton = JustPressed;
    input.upKey = input.downKey = JustPressed;
    titleStep();
    EXPECT_EQ(game.scene, SceneTitle);
}

TEST_F(TitleTest, MessageBlinksInANinetySixFrameCycle) {
    run(titleStep);
    EXPECT_EQ(menus.title.blinkPhase, 4);
    // With the first call this makes 96, a full cycle, so the phase is back at 0.
    run(titleStep, 95);
    EXPECT_EQ(menus.title.blinkPhase, 0);
}

class StageSelectTest : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        withoutMenuPictures();
        game.scene = SceneStageSelect;
        menus.select.titleSlideY = -700;   // the title has slid away already
    }
    // Only sets flags and never takes one back. The row count is stored, so it is refreshed here,
    // or the select step would go on using the old one.
    void clearStages(int count) {
        for (int i = 0; i < count; ++i) save.clearedStages[i] = 1;
        save.unlockedRows = countUnlockedRows();
    }
    // A pixel inside button s's fill, below its digits, at scroll 0.
    static int fillX(int s) { return 110 + 120 * (s % 5) + 50; }
    // Digits end 13 + 74 = 87 below the button's top and the button is 100 high, so 95 lies under
    // them and above the bottom frame. Button 13, s = 12, gives (400, 605).
    static int fillY(int s) { return 270 + 120 * (s / 5) + 95; }
};

TEST_F(StageSelectTest, FreshStartShowsOnlyButtonOneOnTheCyanBackground) {
    run(stageSelectStep);
    EXPECT_EQ(pixel(fillX(0), fillY(0)), Grey);
    EXPECT_EQ(pixel(fillX(1), fillY(1)), Cyan);   // 02 is not there
    EXPECT_EQ(pixel(5, 640 - 5), Cyan);
    EXPECT_EQ(pixel(110, 300), Black);   // the two-pixel black frame
    EXPECT_EQ(pixel(111, 300), Black);
    EXPECT_EQ(pixel(112, 300), Grey);
}

TEST_F(StageSelectTest, BackgroundLinesCreepLeftAndDown) {
    run(stageSelectStep);   // offsets 16: vertical lines at x = 30k - 16, horizontal at y = 30k + 16
    EXPECT_EQ(pixel(14, 3), Grey);
    EXPECT_EQ(pixel(15, 3), Cyan);
    EXPECT_EQ(pixel(3, 16), Grey);
    // The offsets are now 17: the vertical line is at 30 - 17 = 13 and the horizontal one at 17,
    // each one pixel further on.
    run(stageSelectStep);
    EXPECT_EQ(pixel(13, 3), Grey);
    EXPECT_EQ(pixel(14, 3), Cyan);
    EXPECT_EQ(pixel(3, 17), Grey);
    EXPECT_EQ(pixel(3, 16), Cyan);
}

TEST_F(StageSelectTest, ClearedStagesAreYellowAndTheFirstClearOpensTheRow) {
    save.clearedStages[0] = 1;
    save.clearedStages[3] = 1;
    save.unlockedRows = countUnlockedRows();
    run(stageSelectStep);
    EXPECT_EQ(pixel(fillX(0), fillY(0)), Yellow);
    EXPECT_EQ(pixel(fillX(1), fillY(1)), Grey);
    EXPECT_EQ(pixel(fillX(3), fillY(3)), Yellow);
    EXPECT_EQ(pixel(fillX(4), fillY(4)), Grey);
}

TEST_F(StageSelectTest, WithoutStageOneClearedEveryRowOffersOnlyItsFirstButton) {
    // Indexes 1 to 8 are stages 02 to 09; 01 stays uncleared, which keeps 02 hidden although its
    // own flag is set.
    for (int i = 1; i <= 8; ++i) save.clearedStages[i] = 1;   // three rows open
    save.unlockedRows = countUnlockedRows();
    ASSERT_EQ(save.unlockedRows, 3);
    run(stageSelectStep);
    EXPECT_EQ(pixel(fillX(0), fillY(0)), Grey);
    EXPECT_EQ(pixel(fillX(5), fillY(5)), Yellow);   // 06, first of row two
    EXPECT_EQ(pixel(fillX(6), fillY(6)), Cyan);
    EXPECT_EQ(pixel(fillX(1), fillY(1)), Cyan);
    point(fillX(1), fillY(1), true);   // where 02 would be: nothing to click
    run(stageSelectStep);
    EXPECT_EQ(game.currentStage, -1);
}

TEST_F(StageSelectTest, WheelAndKeysChooseTheRowWithinTheUnlockedOnes) {
    clearStages(8);   // three rows
    kitHeadlessSetInput(-50, -50, 0, 0, -3);   // three notches towards the user
    run(stageSelectStep);
    EXPECT_EQ(menus.select.selectRow, 2);      // clamped to the last row
    input.upKey = input.downKey = JustPressed;   // cancel out
    run(stageSelectStep);
    EXPECT_EQ(menus.select.selectRow, 2);
    // A press set by hand lasts for one step: had the down key above still counted, the two would
    // cancel again and the row would stay 2.
    input.upKey = JustPressed;
    run(stageSelectStep);
    EXPECT_EQ(menus.select.selectRow, 1);
    kitHeadlessSetInput(-50, -50, 0, 0, 5);
    run(stageSelectStep);
    EXPECT_EQ(menus.select.selectRow, 0);
    input.downKey = JustPressed;
    // The down key would lead to row 1, but with one row open the result is held at 0.
    save.unlockedRows = 1;   // rows are clamped again to what is open
    run(stageSelectStep);
    EXPECT_EQ(menus.select.selectRow, 0);
}

TEST_F(StageSelectTest, ScrollHalvesItsDistanceAndLandsExactly) {
    clearStages(8);
    menus.select.selectRow = 2;
    // Half the remaining distance, rounded down, is left after each step: 240 becomes 120, 60, 30,
    // 15, 7, 3, 1, 0. Rounding the remainder down is what makes the scroll land on 240 instead of
    // stopping a pixel short.
    const int down[] = {120, 180, 210, 225, 233, 237, 239, 240, 240};
    for (int expected : down) {
        run(stageSelectStep);
        EXPECT_EQ(menus.select.selectScroll, expected);
    }
    input.upKey = JustPressed;
    const int up[] = {180, 150, 135, 127, 123, 121, 120, 120};
    for (int expected : up) {
        run(stageSelectStep);
        EXPECT_EQ(menus.select.selectScroll, expected);
    }
    // Buttons follow the scroll: row two's first button now lies where row one's was.
    EXPECT_EQ(pixel(fillX(0), fillY(0)), Yellow);
}

TEST_F(StageSelectTest, HoverFrameAndSelectSoundOncePerChange) {
    clearStages(1);
    const int y = 300;
    // hoveredStage starts at stage 01, so resting on 01 first plays nothing.
    const struct { int x; bool sound; int hovered; } moves[] = {
        {120, false, 0}, {130, false, 0}, {240, true, 1}, {130, true, 0},
        {215, false, -1}, {209, true, 0}, {210, false, -1}, {210, false, -1}, {209, true, 0},
    };
    // Buttons are 100 wide with a gap of 20: 01 covers x 110 to 209 and 02 starts at 230. Entering
    // the gap sets hoveredStage to -1, so coming back to the same button sounds again.
    for (const auto& m : moves) {
        point(m.x, y);
        run(stageSelectStep);
        const SoundCueLog log = takeSoundCueLog();
        EXPECT_EQ(log.effects.size(), m.sound ? 1u : 0u) << "x " << m.x;
        EXPECT_EQ(menus.select.hoveredStage, m.hovered) << "x " << m.x;
    }
    point(130, 300);
    run(stageSelectStep);
    EXPECT_EQ(pixel(110, 330), Red);
    EXPECT_EQ(pixel(112, 330), Red);
    // The red hover frame is three pixels wide against two for the black one, so the fill starts
    // at 113.
    EXPECT_EQ(pixel(113, 330), Yellow);
    EXPECT_EQ(pixel(230, 330), Black);   // 02 not hovered: black frame
}

TEST_F(StageSelectTest, ButtonEdgesRightAndBottomAreOutside) {
    clearStages(1);
    const struct { int x, y; int hovered; } cases[] = {
        {110, 270, 0}, {209, 369, 0}, {210, 300, -1}, {150, 370, -1}, {109, 300, -1}, {150, 269, -1},
    };
    for (const auto& c : cases) {
        point(c.x, c.y);
        run(stageSelectStep);
        EXPECT_EQ(menus.select.hoveredStage, c.hovered) << c.x << "," << c.y;
    }
}

TEST_F(StageSelectTest, AClickFadesForSixtyFramesThenStartsTheStageWithItsMusic) {
    const MapFolder maps({13});
    clearStages(20);   // five rows: stage 12 (button 13) is open
    point(fillX(12), fillY(12), true);
    run(stageSelectStep);
    EXPECT_EQ(game.currentStage, 12);
    SoundCueLog log = takeSoundCueLog();
    const std::vector<int> onAndIn = {EffectSelect, EffectEnter};   // moved onto 13, and took it
    EXPECT_EQ(log.effects, onAndIn);
    ASSERT_EQ(log.music.size(), 1u);
    EXPECT_EQ(log.music[0], std::make_pair(int(MusicMenu), 255));   // the click's frame is fade 0

    // The volume reaches 0 at frame 51 and the clamp holds it there for the remaining frames.
    // Together with the click's call these are 60 calls of 5 each, hence the selectFade of 300
    // below; the call after them starts the stage.
    for (int frame = 1; frame < 60; ++frame) {
        point(fillX(0), fillY(0), true);   // other buttons no longer react
        run(stageSelectStep);
        if (frame == 1) {
            EXPECT_NE(pixel(fillX(0), fillY(0)), Black);
        }
        log = takeSoundCueLog();
        EXPECT_TRUE(log.effects.empty()) << frame;
        ASSERT_EQ(log.music.size(), 1u);
        EXPECT_EQ(log.music[0], std::make_pair(int(MusicMenu), std::max(0, 255 - 5 * frame))) << frame;
        EXPECT_EQ(game.scene, SceneStageSelect);
    }
    EXPECT_EQ(game.currentStage, 12);
    EXPECT_EQ(menus.select.selectFade, 300);
    EXPECT_EQ(pixel(400, 100), Black);   // alphas of 255 and more cover the screen
    run(stageSelectStep);
    EXPECT_EQ(game.scene, ScenePlay);
    log = takeSoundCueLog();
    ASSERT_EQ(log.music.size(), 1u);
    EXPECT_EQ(log.music[0], std::make_pair(stageMusicSlot(12), -1));
    EXPECT_EQ(pixel(400, 100), Black);
}

// The last stage played must not be played again under the chosen number.
TEST_F(StageSelectTest, AStageWhoseMapCannotBeLoadedStartsOnAnEmptyField) {
    const MapFolder maps({});
    stage = Stage{};
    // Leftovers are planted so that a stage left unchanged cannot pass for an empty one.
    stage.objectCount = 2;
    stage.objects[0] = {64, 64, Goal};   // what was played before
    stage.objects[1] = {64, 64, Piece1x1};
    stage.terrain[cellIndex(3, 19)] = {kitColour(96, 64, 32), 1};
    stage.sleepSoundCountdown = 2;
    point(fillX(0), fillY(0), true);
    // One call for the click, 59 for the rest of the fade and one that starts the stage.
    run(stageSelectStep, 61);
    EXPECT_EQ(game.scene, ScenePlay);
    EXPECT_EQ(game.currentStage, 0);
    EXPECT_EQ(takeSoundCueLog().music.back(), std::make_pair(stageMusicSlot(0), -1));
    EXPECT_EQ(stage.objectCount, 0);
    EXPECT_EQ(stage.terrain[cellIndex(3, 19)].solid, 0);
    EXPECT_EQ(stage.sleepSoundCountdown, 2) << "carries over as with any load";
}

TEST_F(StageSelectTest, TitlePictureSlidesAwayOncePerRun) {
    menus.select.titleSlideY = -50;
    run(stageSelectStep, 7);
    EXPECT_EQ(menus.select.titleSlideY, -50 + 13 + 11 + 9 + 7 + 5 + 3 + 1);
    // The first seven calls end at -1. The speed drops by 2 a call, so these 27 moves go upward by
    // 1, 3, 5 and so on to 53, 729 in all, which leads from -1 to -730.
    run(stageSelectStep, 27);
    EXPECT_EQ(menus.select.titleSlideY, -730);   // the 34th frame draws it last
    run(stageSelectStep, 5);
    EXPECT_EQ(menus.select.titleSlideY, -730);
}

}  // namespace
