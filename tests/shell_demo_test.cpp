// The demo of a stage's solution through the game's whole frame on the headless kit, reading the
// solutions from the built game data: every stage's demo reaches the goal on the very frame the
// solution does, writes no save file, counts no clear and leaves the stage freshly restarted; a
// click or a key of the player ends it at once and does nothing else.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "menus/menus.h"
#include "shell/demo.h"
#include "shell/frame_loop.h"
#include "common/game_state.h"
#include "common/input.h"
#include "stage/stage.h"
#include "tools/solver/solver_core.h"

namespace fs = std::filesystem;

namespace {

const fs::path build = PEBBLOR_BINARY_DIR;

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The stage as a start leaves it: every object where the map puts it, every piece asleep and
// standing, the terrain whole. (A load, like a retry, leaves the slots it does not set as the
// stage before had them, such as an old jump's speeds; nothing reads those before setting them.)
bool sameStart(const Stage& a, const Stage& b) {
    if (a.objectCount != b.objectCount || std::memcmp(a.objects, b.objects, sizeof a.objects) != 0 ||
        std::memcmp(a.terrain, b.terrain, sizeof a.terrain) != 0)
        return false;
    for (int i = 0; i < objectTotal(); ++i) {
        if (!isPieceKind(a.objects[i].kind)) continue;
        for (int slot : {SlotActivity, SlotColour0, SlotColour1, SlotColour2, SlotColour3, SlotFacing, SlotAirborne})
            if (a.states[i].slot[slot] != b.states[i].slot[slot]) return false;
    }
    return true;
}

bool anyPieceAwake() {
    for (int i = 0; i < objectTotal(); ++i)
        if (isPieceKind(stage.objects[i].kind) && stage.states[i].slot[SlotActivity] != -1) return true;
    return false;
}

// The frame (1-based) in which the stage's solution reaches the goal, over the rules alone.
int solutionGoalFrame(int number) {
    const std::string text = readText(build / "Data" / "Solution" / (std::to_string(number) + ".txt"));
    std::vector<ScriptFrame> frames;
    std::string message;
    if (!readInputScript(text, frames, message)) return -1;
    const std::string map = (build / "Data" / "Map" / (std::to_string(number) + ".map")).string();
    if (!startStageForSolver(map.c_str(), number)) return -1;
    const int frame = replayFrames(frames);
    endSolverSession();
    return frame;
}

class DemoTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(build / "Data.dat")) GTEST_SKIP() << "no Data.dat built";
        // A folder of the test's own (the stage tests run in parallel).
        std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : name)
            if (c == '/') c = '_';
        folder = build / ("demo_test_" + name);
        fs::remove_all(folder);
        fs::create_directories(folder);
        savePath = (folder / "Save.dat").string();
        // Some progress already made: stage 1 cleared.
        std::string saveText = "1,";
        for (int i = 1; i < 100; ++i) saveText += "0,";
        std::ofstream(savePath, std::ios::binary) << saveText;
        savedBytes = readText(savePath);
        setSaveFilePath(savePath);
        kitSelectBackend(KitBackend::Headless);
        ASSERT_EQ(gameStartUp(), 0);
        kitSeedRandom(1);
        started = true;
    }
    void TearDown() override {
        if (started) gameShutDown();
        setSaveFilePath("");
        game = GameState{};
        if (!folder.empty()) fs::remove_all(folder);
    }
    // Starts stage `number` as the stage select does when its fade-out ends.
    void startStage(int number) {
        game.currentStage = number - 1;
        ASSERT_TRUE(loadStage(number));
        game.scene = ScenePlay;
        input.leftButton = input.rightButton = input.upKey = input.downKey = input.undoKey = input.demoKey = Released;
    }
    void frame(int buttons = 0, unsigned keys = 0, int x = 400, int y = 300) {
        kitHeadlessSetInput(x, y, buttons, keys, 0);
        gameFrame();
        kitTakeSoundEvents();
    }

    fs::path folder;
    std::string savePath, savedBytes;
    bool started = false;
};

class StageDemo : public DemoTest, public testing::WithParamInterface<int> {};

TEST_P(StageDemo, ReachesTheGoalOnTheSolutionsFrameWithoutSavingAndLeavesTheStageRestarted) {
    const int number = GetParam();
    const int goalFrame = solutionGoalFrame(number);
    ASSERT_GT(goalFrame, 0) << "the stored solution of stage " << number << " does not reach its goal";
    startStage(number);
    const Stage fresh = stage;
    const SaveData progress = save;
    frame(0, 1u << KitKeyH);   // H: the stage restarts and the demo begins
    ASSERT_TRUE(demoRunning());
    EXPECT_TRUE(sameStart(stage, fresh));
    int frames = 0;
    while (demoRunning() && frames < goalFrame + 100) {
        frame();
        ++frames;
    }
    EXPECT_EQ(lastDemoEnd(), DemoEnd::GoalReached);
    EXPECT_EQ(frames, goalFrame);
    EXPECT_EQ(readText(savePath), savedBytes);
    EXPECT_EQ(std::memcmp(save.clearedStages, progress.clearedStages, sizeof save.clearedStages), 0);
    EXPECT_EQ(game.currentStage, number - 1);
    EXPECT_EQ(game.scene, ScenePlay);
    EXPECT_FALSE(game.paused || game.stageFrozen || game.endingRunning);
    EXPECT_TRUE(sameStart(stage, fresh));
    // The player goes on from the fresh stage: nothing of the demo is left running.
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_FALSE(anyPieceAwake());
    EXPECT_EQ(game.currentStage, number - 1);
}

std::vector<int> allStages() {
    std::vector<int> numbers;
    for (int n = 1; n <= StageCount; ++n) numbers.push_back(n);
    return numbers;
}
INSTANTIATE_TEST_SUITE_P(Stages, StageDemo, testing::ValuesIn(allStages()),
                         [](const testing::TestParamInfo<int>& info) { return "Stage" + std::to_string(info.param); });

TEST_F(DemoTest, AnyClickOrKeyOfThePlayerEndsItAndDoesNothingElse) {
    struct Case { const char* name; int buttons; unsigned keys; } cases[] = {
        {"left click", KitMouseLeft, 0},
        {"right click (no pause menu)", KitMouseRight, 0},
        {"walking key", 0, 1u << KitKeyRight},
        {"jump key", 0, 1u << KitKeyW},
        {"sleep key", 0, 1u << KitKeyDown},
        {"undo key", 0, 1u << KitKeyBackspace},
        {"H again", 0, 1u << KitKeyH},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startStage(1);
        const Stage fresh = stage;
        frame(0, 1u << KitKeyH);
        frame();
        // Far enough into the solution that its first piece is awake and on the move.
        for (int i = 0; i < 60; ++i) frame();
        ASSERT_TRUE(demoRunning());
        ASSERT_TRUE(anyPieceAwake());
        // The click lands on the first piece: it must not wake it on the fresh stage.
        frame(c.buttons, c.keys, 239, 432);
        EXPECT_FALSE(demoRunning());
        EXPECT_EQ(lastDemoEnd(), DemoEnd::PlayerPressed);
        EXPECT_TRUE(sameStart(stage, fresh));
        for (int i = 0; i < 3; ++i) frame(c.buttons, c.keys, 239, 432);
        frame();
        EXPECT_FALSE(anyPieceAwake());
        EXPECT_FALSE(game.paused);
        EXPECT_FALSE(demoRunning());
        EXPECT_EQ(readText(savePath), savedBytes);
    }
}

TEST_F(DemoTest, TheKeyDoesNothingWhilePaused) {
    startStage(1);
    frame(KitMouseRight);
    ASSERT_TRUE(game.paused);
    frame();
    frame(0, 1u << KitKeyH);
    EXPECT_FALSE(demoRunning());
    EXPECT_TRUE(game.paused);
}

}  // namespace
