// The stage's invariants are checked by the update pass every frame once the checks are on, in
// every build (NDEBUG or not), and a broken one names the stage, the frame and the fault.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/game_state.h"
#include "common/sound_cues.h"
#include "kit/kit.h"
#include "menus/menus.h"
#include "rules/rules.h"
#include "shell/frame_loop.h"
#include "stage/stage.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> reports;
void recordReport(const char* report) { reports.push_back(report); }

// Runs the game headless in the build's folder, on stage 1, with the checks on and every report
// recorded instead of ending the process; puts everything back afterwards.
class InvariantCheckTest : public ::testing::Test {
protected:
    InvariantChecks saved = invariantChecks;
    fs::path before = fs::current_path();

    void SetUp() override {
        if (!fs::exists(fs::path(PEBBLOR_BINARY_DIR) / "Data.dat")) GTEST_SKIP() << "no Data.dat built";
        fs::current_path(PEBBLOR_BINARY_DIR);
        reports.clear();
        setSaveFilePath("");
        save = SaveData{};
        resetMenus();
        resetSoundTables();
        kitSelectBackend(KitBackend::Headless);
        ASSERT_EQ(gameStartUp(), 0);
        invariantChecks.on = true;
        invariantChecks.onFailure = &recordReport;
        // What the stage select does when its fade-out ends.
        game.currentStage = 0;
        ASSERT_TRUE(loadStage(1));
        game.scene = ScenePlay;
    }
    void TearDown() override {
        gameShutDown();
        invariantChecks = saved;
        fs::current_path(before);
    }
    void frames(int count) {
        for (int i = 0; i < count; ++i) {
            kitHeadlessSetInput(400, 320, 0, 0, 0);
            gameFrame();
            kitTakeSoundEvents();
            takeSoundCueLog();
        }
    }
};

}  // namespace

TEST_F(InvariantCheckTest, ASoundStageRunsWithoutAReport) {
    frames(60);
    EXPECT_TRUE(reports.empty()) << reports.front();
    EXPECT_EQ(invariantChecks.frame, 60);
    EXPECT_EQ(invariantChecks.stageNumber, 1);
}

// The frame's own path: the grids rebuilt, then one cell broken before the update pass runs.
TEST_F(InvariantCheckTest, ABrokenGridIsReportedWithStageFrameAndCell) {
    frames(40);
    ASSERT_TRUE(reports.empty());
    rebuildGrids();
    const int cell = cellIndex(12, 3);
    stage.solidGrid[cell] = stage.solidGrid[cell] != 0 ? 0 : 1;
    updateStage();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].rfind("stage 1, frame 40: grids: solidGrid at (12, 3) is ", 0), 0u) << reports[0];
    // The next frame rebuilds the grids from the tables again: nothing more to report.
    frames(1);
    EXPECT_EQ(reports.size(), 1u);
}

TEST_F(InvariantCheckTest, APieceOutsideTheFieldIsReportedAfterThePass) {
    frames(5);
    int piece = -1;
    for (int i = 0; i < stage.objectCount && piece < 0; ++i)
        if (isPieceKind(stage.objects[i].kind)) piece = i;
    ASSERT_GE(piece, 0);
    stage.states[piece].slot[SlotActivity] = 0;   // awake, so that the grids do not count it
    stage.objects[piece].x = 5;                   // its centre left of the field's first column
    frames(1);
    ASSERT_FALSE(reports.empty());
    EXPECT_NE(reports.back().find("stage 1, frame 6: pieces: piece " + std::to_string(piece)), std::string::npos)
        << reports.back();
    EXPECT_NE(reports.back().find("left of the field"), std::string::npos) << reports.back();
}

TEST_F(InvariantCheckTest, WhenOffNothingIsChecked) {
    invariantChecks.on = false;
    rebuildGrids();
    stage.solidGrid[cellIndex(12, 3)] ^= 1;
    updateStage();
    EXPECT_TRUE(reports.empty());
}

TEST_F(InvariantCheckTest, AMapFromAPathIsNamedByItsPath) {
    ASSERT_TRUE(loadStageFromPath("Data\\Map\\2.map"));
    rebuildGrids();
    stage.solidGrid[cellIndex(0, 0)] ^= 1;
    updateStage();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].rfind("map Data\\Map\\2.map, frame 0: grids: ", 0), 0u) << reports[0];
}
