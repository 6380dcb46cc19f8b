// Whole runs through the real frame loop on the headless kit: title, stage select, play, pause,
// clear, the next stage, the ending and the save file, with input injected frame by frame.
// The runs play small maps of their own in a folder of their own (MapFolder).
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <unistd.h>

#include "menus_test_support.h"
#include "shell/frame_loop.h"

using namespace menutest;
namespace fs = std::filesystem;

namespace {

class GameFlowTest : public ::testing::Test {
protected:
    std::unique_ptr<MapFolder> folder;
    fs::path savePath;

    void SetUp() override {
        folder = std::make_unique<MapFolder>(std::initializer_list<int>{1, 49, 50});
        savePath = folder->path / "Save.dat";
    }
    void TearDown() override {
        gameShutDown();
        setSaveFilePath("");
        folder.reset();
    }
    void startGame() {
        kitSelectBackend(KitBackend::Headless);
        resetMenus();
        resetSoundTables();
        save = SaveData{};
        setSaveFilePath(savePath.string());
        ASSERT_EQ(gameStartUp(), 0);
        kitSeedRandom(1);
        takeSoundCueLog();
    }
    // One frame with the given pointer, buttons and wheel notches; its sound cues.
    SoundCueLog frame(int x, int y, int buttons = 0, int wheel = 0) {
        kitHeadlessSetInput(x, y, buttons, 0, wheel);
        gameFrame();
        return takeSoundCueLog();
    }
    // Frames with the pointer at rest until the condition holds; false after `limit` frames.
    template <typename Condition>
    bool framesUntil(Condition done, int limit, int x = -20, int y = -20) {
        for (int i = 0; i < limit && !done(); ++i) frame(x, y);
        return done();
    }
    std::string saveText() const {
        std::ifstream in(savePath, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    static std::string progressText(int clearedFromStart) {
        uint8_t flags[100] = {};
        for (int i = 0; i < clearedFromStart; ++i) flags[i] = 1;
        return saveFileText(flags);
    }
    void leaveTitle() {
        frame(400, 300);
        ASSERT_EQ(game.scene, SceneTitle);
        const SoundCueLog log = frame(400, 300, KitMouseLeft);
        ASSERT_EQ(game.scene, SceneStageSelect);
        EXPECT_EQ(log.effects, std::vector<int>{EffectTitleClick});
        frame(400, 300);
    }
    // Clicks a stage button (already on screen) and waits out the 60-frame fade.
    void startStage(int x, int y, int index) {
        frame(x, y);
        frame(x, y, KitMouseLeft);
        ASSERT_EQ(game.currentStage, index);
        for (int i = 1; i < 60; ++i) {
            frame(x, y);
            ASSERT_EQ(game.scene, SceneStageSelect) << "frame " << i << " of the fade";
        }
        const SoundCueLog log = frame(x, y);
        ASSERT_EQ(game.scene, ScenePlay);
        EXPECT_EQ(log.music, (std::vector<std::pair<int, int>>{{stageMusicSlot(index), -1}}));
    }
    // Sets a standing piece down on the goal's cell, as if the player had walked it there.
    void putAPieceOnTheGoal() {
        int goal = -1, piece = -1;
        for (int i = 0; i < stage.objectCount; ++i) {
            if (stage.objects[i].kind == Goal && goal < 0) goal = i;
            if (isUprightPieceKind(stage.objects[i].kind) && piece < 0) piece = i;
        }
        ASSERT_GE(goal, 0) << "the stage has no goal";
        ASSERT_GE(piece, 0) << "the stage has no upright piece";
        stage.objects[piece].x = stage.objects[goal].x + 15;
        stage.objects[piece].y = stage.objects[goal].y + 31;
        stage.states[piece].slot[SlotAirborne] = 0;
    }
    // A stage-select pixel between the moving lines, below the buttons of the first row.
    static uint32_t backgroundProbe() {
        const int x = 30 * 20 - menus.select.verticalLineOffset + 15;
        const int y = 30 * 18 + menus.select.horizontalLineOffset + 15;
        return pixel(x, y);
    }
    void waitForTheClearMenu() {
        ASSERT_TRUE(framesUntil([] { return menus.clear.clearTimer >= 120; }, 200));
    }
};

TEST_F(GameFlowTest, TitleStageSelectPlayPauseResumeRetryAndLeave) {
    startGame();
    EXPECT_EQ(game.scene, SceneTitle);
    const SoundCueLog first = frame(400, 300);
    EXPECT_EQ(first.music, (std::vector<std::pair<int, int>>{{MusicTitle, -1}}));
    // A held button from before is no click; the pointer outside the window is none either.
    frame(-5, 300, KitMouseLeft);
    frame(-5, 300);
    frame(-5, 300, KitMouseLeft);
    EXPECT_EQ(game.scene, SceneTitle);
    frame(400, 300);
    leaveTitle();

    // Fresh start: only button 01; the stage select's background is (0, 216, 224).
    framesUntil([] { return menus.select.titleSlideY < -690; }, 40);
    frame(-20, -20);
    EXPECT_EQ(backgroundProbe(), Cyan);
    EXPECT_EQ(pixel(160, 365), Grey);
    // Where 02 would be: background, apart from the one-pixel lines (which cannot cover all three).
    const int cyanPoints = (pixel(280, 365) == Cyan) + (pixel(283, 361) == Cyan) + (pixel(286, 368) == Cyan);
    EXPECT_GE(cyanPoints, 1) << "02 is not offered yet";

    startStage(160, 320, 0);

    // A right click pauses; the same click does not resume.
    SoundCueLog log = frame(400, 270, KitMouseRight);
    EXPECT_TRUE(game.paused);
    EXPECT_EQ(log.music, (std::vector<std::pair<int, int>>{{0, 128}}));
    const std::vector<int> openAndHover = {EffectPauseClick, EffectSelect};   // the menu opens under the pointer
    EXPECT_EQ(log.effects, openAndHover);
    EXPECT_EQ(pixel(206, 270), Red) << "resume is highlighted";
    frame(400, 270);
    EXPECT_TRUE(game.paused);
    log = frame(400, 270, KitMouseRight);
    EXPECT_FALSE(game.paused);
    EXPECT_EQ(log.music, (std::vector<std::pair<int, int>>{{0, 255}}));

    // Retry puts the stage back as it was loaded.
    const Stage loaded = stage;
    frame(400, 270);
    frame(400, 320, KitMouseRight);
    ASSERT_TRUE(game.paused);
    stage.objects[0].x += 32;
    frame(400, 320);
    log = frame(400, 320, KitMouseLeft);
    EXPECT_FALSE(game.paused);
    EXPECT_EQ(stage.objects[0].x, loaded.objects[0].x);
    EXPECT_EQ(log.music, (std::vector<std::pair<int, int>>{{0, 255}}));

    // Leave: 15 frames, then the stage select with the menu music and a rewritten save file.
    frame(400, 370);
    frame(400, 370, KitMouseRight);
    frame(400, 370);
    log = frame(400, 370, KitMouseLeft);
    EXPECT_EQ(log.music, (std::vector<std::pair<int, int>>{{0, 0}}));
    for (int i = 1; i <= 14; ++i) {
        frame(400, 370, i == 3 ? KitMouseRight : 0);
        ASSERT_EQ(game.scene, ScenePlay) << i;
    }
    EXPECT_FALSE(fs::exists(savePath));
    log = frame(400, 370);
    EXPECT_EQ(game.scene, SceneStageSelect);
    EXPECT_EQ(game.currentStage, -1);
    EXPECT_EQ(log.music, (std::vector<std::pair<int, int>>{{MusicMenu, -1}}));
    EXPECT_EQ(saveText(), progressText(0));
}

TEST_F(GameFlowTest, AClearIsSavedAtOnceAndShowsYellowInTheStageSelect) {
    startGame();
    leaveTitle();
    startStage(160, 320, 0);
    frame(-20, -20);
    putAPieceOnTheGoal();
    const SoundCueLog log = frame(-20, -20);
    EXPECT_EQ(game.currentStage, -1);
    EXPECT_TRUE(game.stageFrozen);
    EXPECT_EQ(log.music.front(), std::make_pair(0, 0));
    EXPECT_EQ(saveText(), progressText(1)) << "saved at the first call of the clear sequence";

    waitForTheClearMenu();
    frame(400, 410);
    EXPECT_EQ(pixel(205, 410), Red) << "the clear menu's highlight";
    frame(400, 410, KitMouseLeft);
    ASSERT_TRUE(framesUntil([] { return game.scene == SceneStageSelect; }, 60));
    frame(-20, -20);
    EXPECT_EQ(game.currentStage, -1);
    EXPECT_EQ(pixel(160, 365), Yellow);
    EXPECT_EQ(pixel(280, 365), Grey) << "the whole first row is open now";

    // The progress is there on the next run.
    gameShutDown();
    startGame();
    EXPECT_EQ(save.clearedStages[0], 1);
}

// With two goals the update pass calls the clear step once per goal: when the first goal's call
// ends the sequence, the second goal's call must not start it again without a stage.
TEST_F(GameFlowTest, ASecondGoalDoesNotRestartTheSequenceThatJustEnded) {
    folder.reset();   // this run plays a map of its own
    folder = std::make_unique<MapFolder>(std::initializer_list<int>{1}, smallMap(true));
    savePath = folder->path / "Save.dat";
    startGame();
    leaveTitle();
    startStage(160, 320, 0);
    frame(-20, -20);
    putAPieceOnTheGoal();
    frame(-20, -20);
    ASSERT_EQ(game.currentStage, -1);
    waitForTheClearMenu();
    frame(400, 410);
    frame(400, 410, KitMouseLeft);
    ASSERT_TRUE(framesUntil([] { return game.scene == SceneStageSelect; }, 60));
    EXPECT_EQ(menus.clear.clearTimer, 0);
    EXPECT_FALSE(menus.clear.clearMenuShown);
    EXPECT_FALSE(game.stageFrozen);
    EXPECT_EQ(game.lastClearedStage, 0);
    EXPECT_EQ(saveText(), progressText(1));
    frame(-20, -20);
    EXPECT_EQ(pixel(160, 365), Yellow);
}

TEST_F(GameFlowTest, TheLastStagesTheEndingAndBack) {
    std::ofstream(savePath, std::ios::binary) << progressText(48);   // stages 1..48 cleared
    startGame();
    ASSERT_EQ(save.unlockedRows, 10);
    leaveTitle();
    frame(-20, -20, 0, -9);   // nine notches towards the player: the last row
    ASSERT_TRUE(framesUntil([] { return menus.select.selectScroll == 9 * 120; }, 20));
    startStage(520, 320, 48);   // button 49
    EXPECT_EQ(stageMusicSlot(48), 4);

    putAPieceOnTheGoal();
    frame(-20, -20);
    EXPECT_EQ(saveText(), progressText(49));
    waitForTheClearMenu();
    frame(400, 340);
    EXPECT_EQ(pixel(205, 340), Red);
    frame(400, 340, KitMouseLeft);
    SoundCueLog last;
    for (int i = 0; i < 60 && game.currentStage != 49; ++i) last = frame(-20, -20);
    ASSERT_EQ(game.currentStage, 49);
    EXPECT_EQ(last.music.back(), std::make_pair(int(MusicStage6), -1)) << "the last stage has its own track";

    frame(-20, -20);
    putAPieceOnTheGoal();
    const SoundCueLog start = frame(-20, -20);
    EXPECT_TRUE(game.endingRunning);
    EXPECT_TRUE(game.stageFrozen);
    EXPECT_EQ(start.music.front(), std::make_pair(int(MusicStage6), 0));
    EXPECT_EQ(saveText(), progressText(50));
    EXPECT_EQ(menus.ending.endScore, 100);
    EXPECT_EQ(menus.ending.endPicture, 3);

    frame(400, 300, KitMouseRight);   // no pause during the ending
    EXPECT_FALSE(game.paused);
    ASSERT_TRUE(framesUntil([] { return menus.ending.endFade >= 768; }, 300));
    frame(400, 300);
    frame(400, 300, KitMouseLeft);
    EXPECT_TRUE(menus.ending.endLeaving);
    SoundCueLog back;
    for (int i = 0; i < 200 && game.scene == ScenePlay; ++i) back = frame(-20, -20);
    EXPECT_EQ(game.scene, SceneStageSelect);
    EXPECT_EQ(game.currentStage, -1);
    EXPECT_FALSE(game.endingRunning);
    EXPECT_EQ(back.music.back(), std::make_pair(int(MusicMenu), -1));
    frame(-20, -20);
    EXPECT_EQ(backgroundProbe(), Cyan) << "the stage select is shown again";
    EXPECT_EQ(pixel(160, 365), Yellow);
}

}  // namespace
