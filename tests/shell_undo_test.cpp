// Undo in the play scene, through the game's whole frame on the headless kit: back to the stage
// as it stood just before the last wake (byte for byte), again and again down to the stage as
// loaded; the same inputs afterwards give the same frames; nothing happens at the start, while
// paused, during the clear or in the ending; a retry or a load empties the history.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "menus/menus.h"
#include "render/render.h"
#include "shell/frame_loop.h"
#include "common/game_state.h"
#include "common/input.h"
#include "common/sound_cues.h"
#include "shell/undo_history.h"
#include "stage/stage.h"
#include "stage_test_maps.h"

namespace {

constexpr unsigned keyBit(KitKey k) { return 1u << k; }
const unsigned Right = keyBit(KitKeyRight), Left = keyBit(KitKeyLeft), Up = keyBit(KitKeyUp);
const unsigned Down = keyBit(KitKeyDown), UndoZ = keyBit(KitKeyZ), UndoBack = keyBit(KitKeyBackspace);

// A run of frames with the same raw input, as a line of an input script holds it.
struct Hold {
    int count, x, y, buttons;
    unsigned keys;
};

// The pixel a click aims at for the piece in cell (c, r).
int px(int column) { return column * 32 + 15; }
int py(int row) { return row * 32 + 15; }
// A click on a cell, then the button released.
std::vector<Hold> clickOn(int column, int row) { return {{1, px(column), py(row), 1, 0}, {1, px(column), py(row), 0, 0}}; }

bool sameStage(const Stage& a, const Stage& b) { return std::memcmp(&a, &b, sizeof(Stage)) == 0; }

uint64_t canvasHash() {
    const uint32_t* pixels = kitCanvasPixels();
    uint64_t h = 1469598103934665603ull;
    for (int i = 0; i < KitScreenWidth * KitScreenHeight; ++i) h = (h ^ pixels[i]) * 1099511628211ull;
    return h;
}

bool pieceAwake(int index) { return stage.states[index].slot[SlotActivity] != -1; }

class UndoTest : public ::testing::Test {
protected:
    void SetUp() override {
        kitSelectBackend(KitBackend::Headless);
        setSaveFilePath("");
        ASSERT_EQ(gameStartUp(), 0);
        kitSeedRandom(1);
    }
    void TearDown() override {
        gameShutDown();
        game = GameState{};
    }

    // Starts the map as stage `index` the way the stage select does when its fade-out ends.
    void startMap(const std::string& name, const std::vector<std::string>& rows,
                  const std::vector<testmap::MapObject>& objects, int index = 3) {
        const std::string path = testmap::writeMapFile("undo_" + name, testmap::mapText(rows, objects));
        // A load keeps slots that a kind does not use from the stage before: start from a clean one.
        stage = Stage{};
        game = GameState{};
        resetMenus();
        game.currentStage = index;
        ASSERT_TRUE(loadStageFromPath(path.c_str())) << name;
        game.scene = ScenePlay;
        // Everything was let go during the stage select's fade-out.
        input.leftButton = input.rightButton = input.upKey = input.downKey = input.undoKey = input.demoKey = Released;
        takeSoundCueLog();
    }
    // One frame of the whole game; the effects it played.
    std::vector<int> frame(int x, int y, int buttons, unsigned keys) {
        kitHeadlessSetInput(x, y, buttons, keys, 0);
        gameFrame();
        kitTakeSoundEvents();
        return takeSoundCueLog().effects;
    }
    // Plays the holds. Before every frame with a fresh left click it keeps the stage as it
    // stands; when a piece wakes in that frame, that copy is `beforeLastWake`.
    void play(const std::vector<Hold>& holds) {
        for (const Hold& hold : holds) {
            for (int i = 0; i < hold.count; ++i) {
                const bool freshClick = (hold.buttons & 1) && input.leftButton == Released;
                const Stage before = stage;
                frame(hold.x, hold.y, hold.buttons, hold.keys);
                if (!freshClick) continue;
                for (int k = 0; k < objectTotal(); ++k)
                    if (isPieceKind(stage.objects[k].kind) && before.states[k].slot[SlotActivity] == -1 && pieceAwake(k)) {
                        beforeLastWake = before;
                        ++wakes;
                        break;
                    }
            }
        }
    }
    // Z (or Backspace) down for one frame and up again, the pointer off the stage number.
    std::vector<int> pressUndo(unsigned key = UndoZ) {
        std::vector<int> effects = frame(400, 300, 0, key);
        frame(400, 300, 0, 0);
        return effects;
    }

    Stage beforeLastWake{};
    int wakes = 0;
};

const std::vector<std::string> floorRow10 = {"", "", "", "", "", "", "", "", "", "", "#########################"};

// One case: a small stage, what the player does, and what must have happened before the undo
// (so that the case shows its rule at work and the undo has something to take back).
struct UndoCase {
    const char* name;
    std::vector<std::string> rows;
    std::vector<testmap::MapObject> objects;
    std::vector<Hold> play;
    std::function<bool()> happened;
};

std::vector<Hold> then(std::vector<Hold> first, const std::vector<Hold>& more) {
    first.insert(first.end(), more.begin(), more.end());
    return first;
}

TEST_F(UndoTest, UndoPutsBackTheStageOfJustBeforeTheLastWakeByteForByte) {
    const Hold idle{20, px(4), py(9), 0, 0};
    const UndoCase cases[] = {
        {"a wake", floorRow10, {{Piece1x1, 4, 9}, {Goal, 20, 9}}, clickOn(4, 9), [] { return pieceAwake(0); }},
        {"a walk, then asleep", floorRow10, {{Piece1x1, 4, 9}, {Goal, 20, 9}},
         then(clickOn(4, 9), {{30, px(4), py(9), 0, Right}, {1, px(4), py(9), 0, Down}, idle}),
         [] { return !pieceAwake(0) && cellOf(stage.objects[0].x) == 7; }},
        {"a jump onto a step", {"", "", "", "", "", "", "", "", "", "......#", "#########################"},
         {{Piece1x1, 4, 9}, {Goal, 20, 9}},
         then(clickOn(4, 9), {{12, px(4), py(9), 0, Right}, {1, px(4), py(9), 0, Right | Up}, {30, px(4), py(9), 0, 0}}),
         [] { return cellOf(stage.objects[0].y) == 8 && stage.states[0].slot[SlotAirborne] == 0; }},
        {"a blown bomb", floorRow10, {{Piece1x1, 4, 9}, {Bomb, 6, 10}, {Goal, 20, 9}},
         then(clickOn(4, 9), {{22, px(4), py(9), 0, Right}, {30, px(4), py(9), 0, 0}}),
         [] { return stage.terrain[cellIndex(6, 10)].solid == 0 && stage.objects[1].kind != Bomb; }},
        {"a switch pressed by a sleeping piece", floorRow10,
         {{Piece1x1, 4, 9}, {Switch, 7, 9}, {Wall, 12, 2}, {Goal, 20, 9}},
         then(clickOn(4, 9), {{32, px(4), py(9), 0, Right}, {1, px(4), py(9), 0, Down}, {30, px(4), py(9), 0, 0}}),
         [] { return !pieceAwake(0) && stage.switchPressed[0] == 1 && stage.states[2].slot[SlotExtension] > 0; }},
        // A beam from above; the beam piece, asleep in it, sends it on to the right, to the block.
        {"a beam relay", {"", "", "", "", "", "", "", "", "", "#########################"},
         {{BeamEmitter + 3, 9, 0}, {BeamPiece + 1, 6, 8}, {BeamBlock, 14, 8}, {Goal, 20, 8}},
         then(clickOn(6, 8), {{32, px(6), py(8), 0, Right}, {1, px(6), py(8), 0, Down}, {10, px(6), py(8), 0, 0}}),
         [] { return !pieceAwake(1) && cellOf(stage.objects[1].x) == 9 && stage.states[2].slot[SlotPresent] != 0; }},
    };
    for (const UndoCase& c : cases) {
        SCOPED_TRACE(c.name);
        startMap("case", c.rows, c.objects);
        wakes = 0;
        play(c.play);
        ASSERT_EQ(wakes, 1);
        EXPECT_TRUE(c.happened());
        ASSERT_FALSE(sameStage(stage, beforeLastWake));
        ASSERT_EQ(undoHistorySize(), 1);
        const std::vector<int> effects = frame(400, 300, 0, UndoZ);
        EXPECT_TRUE(sameStage(stage, beforeLastWake));
        EXPECT_EQ(effects, std::vector<int>{EffectUndo});
        EXPECT_EQ(undoHistorySize(), 0);
        EXPECT_EQ(undoCueFramesLeft(), UndoCueFrames - 1);   // drawn once in this frame
    }
}

TEST_F(UndoTest, EachPressGoesOneWakeFurtherBackDownToTheStageAsLoaded) {
    struct KeyCase { const char* name; unsigned key; } keys[] = {{"Z", UndoZ}, {"Backspace", UndoBack}};
    for (const KeyCase& k : keys) {
        SCOPED_TRACE(k.name);
        startMap("two", floorRow10, {{Piece1x1, 4, 9}, {Piece1x2, 10, 8}, {Goal, 20, 9}});
        const Stage loaded = stage;
        wakes = 0;
        play(clickOn(4, 9));
        const Stage beforeFirst = beforeLastWake;
        play({{20, px(4), py(9), 0, Right}});
        // Clicking the second piece puts the first to sleep where it walked and wakes the second.
        play(then(clickOn(10, 9), {{25, px(10), py(9), 0, Left}}));
        const Stage beforeSecond = beforeLastWake;
        ASSERT_EQ(wakes, 2);
        ASSERT_EQ(undoHistorySize(), 2);

        frame(400, 300, 0, k.key);
        EXPECT_TRUE(sameStage(stage, beforeSecond));
        EXPECT_TRUE(pieceAwake(0));   // the first piece was being steered then
        EXPECT_FALSE(pieceAwake(1));
        EXPECT_EQ(stage.objects[1].x, loaded.objects[1].x);
        frame(400, 300, 0, 0);
        frame(400, 300, 0, k.key);
        EXPECT_TRUE(sameStage(stage, beforeFirst));
        EXPECT_EQ(std::memcmp(stage.objects, loaded.objects, sizeof stage.objects), 0);
        EXPECT_EQ(std::memcmp(stage.states, loaded.states, sizeof stage.states), 0);
        EXPECT_EQ(std::memcmp(stage.terrain, loaded.terrain, sizeof stage.terrain), 0);
        frame(400, 300, 0, 0);
        // Nothing further back: the press is a frame like any other.
        const Stage atStart = stage;
        EXPECT_TRUE(frame(400, 300, 0, k.key).empty());
        EXPECT_EQ(undoHistorySize(), 0);
        EXPECT_EQ(stage.objects[0].x, atStart.objects[0].x);
        frame(400, 300, 0, 0);
    }
}

TEST_F(UndoTest, TheSameInputsAfterAnUndoGiveTheSameFramesAsTheFirstTime) {
    const std::vector<std::string> rows = {"", "", "", "", "", "", "", "", "", "......#", "#########################"};
    const std::vector<testmap::MapObject> objects = {{Piece1x1, 4, 9}, {Switch, 8, 9}, {Wall, 12, 2}, {Goal, 20, 9}};
    // After the wake: walk to the step, jump onto it, walk on down onto the switch, sleep there.
    const std::vector<Hold> afterWake = {
        {1, px(4), py(9), 0, 0}, {12, px(4), py(9), 0, Right}, {1, px(4), py(9), 0, Right | Up},
        {30, px(4), py(9), 0, 0}, {30, px(4), py(9), 0, Right}, {20, px(4), py(9), 0, 0}, {1, px(4), py(9), 0, Down},
        {60, px(4), py(9), 0, 0}};
    struct Seen { Stage stage; uint64_t canvas; };
    auto record = [&](std::vector<Seen>& seen) {
        const Hold click{1, px(4), py(9), 1, 0};
        kitHeadlessSetInput(click.x, click.y, click.buttons, 0, 0);
        gameFrame();
        seen.push_back({stage, canvasHash()});
        for (const Hold& hold : afterWake)
            for (int i = 0; i < hold.count; ++i) {
                frame(hold.x, hold.y, hold.buttons, hold.keys);
                seen.push_back({stage, canvasHash()});
            }
    };
    startMap("replay", rows, objects);
    frame(px(4), py(9), 0, 0);
    std::vector<Seen> first, again;
    record(first);
    ASSERT_EQ(stage.switchPressed[0], 1) << "the piece stands in cell " << cellOf(stage.objects[0].x) << ", " << cellOf(stage.objects[0].y);
    // The frame after the undo goes on from the stage as it stood at the start of the wake's frame.
    frame(px(4), py(9), 0, UndoZ);
    record(again);
    ASSERT_EQ(first.size(), again.size());
    for (size_t f = 0; f < first.size(); ++f) {
        EXPECT_TRUE(sameStage(first[f].stage, again[f].stage)) << "frame " << f;
        // The undo cue is drawn over the first frames after the undo; then the pictures match too.
        if (f + 1 >= size_t(UndoCueFrames)) {
            EXPECT_EQ(first[f].canvas, again[f].canvas) << "frame " << f;
        }
    }
}

TEST_F(UndoTest, NothingToUndoAtTheStartNorWhilePausedDuringTheClearOrInTheEnding) {
    // A run with the key pressed at one frame and the same run without it: every frame the same.
    struct Case {
        const char* name;
        int stageIndex;
        std::vector<Hold> before;   // up to the frame of the press
        std::function<bool()> state;
    };
    const std::vector<testmap::MapObject> objects = {{Piece1x1, 17, 9}, {Goal, 19, 9}};
    const std::vector<Hold> toGoal = then(clickOn(17, 9), {{24, px(17), py(9), 0, Right}});
    const Case cases[] = {
        {"at the start", 3, {{10, 400, 300, 0, 0}}, [] { return game.currentStage == 3; }},
        {"paused", 3, then(then(clickOn(17, 9), {{5, px(17), py(9), 0, Right}}), {{1, 400, 300, 2, 0}, {3, 400, 300, 0, 0}}),
         [] { return game.paused; }},
        {"the clear sequence", 3, then(toGoal, {{30, 400, 300, 0, 0}}), [] { return game.currentStage == -1; }},
        {"the clear menu", 3, then(toGoal, {{200, 400, 300, 0, 0}}),
         [] { return game.currentStage == -1 && !game.stageFrozen; }},
        {"the ending", 49, then(toGoal, {{100, 400, 300, 0, 0}}), [] { return game.endingRunning; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Stage> runs[2];
        std::vector<uint64_t> canvases[2];
        for (int pressed = 0; pressed < 2; ++pressed) {
            kitSeedRandom(7);
            save = SaveData{};
            startMap("nothing", floorRow10, objects, c.stageIndex);
            play(c.before);
            EXPECT_TRUE(c.state());
            const std::vector<int> effects = frame(400, 300, 0, pressed ? UndoZ : 0);
            for (int e : effects) EXPECT_NE(e, EffectUndo);
            for (int f = 0; f < 30; ++f) {
                frame(400, 300, 0, 0);
                runs[pressed].push_back(stage);
                canvases[pressed].push_back(canvasHash());
            }
        }
        for (size_t f = 0; f < runs[0].size(); ++f) {
            EXPECT_TRUE(sameStage(runs[0][f], runs[1][f])) << "frame " << f;
            EXPECT_EQ(canvases[0][f], canvases[1][f]) << "frame " << f;
        }
    }
}

TEST_F(UndoTest, ARetryOrALoadEmptiesTheHistory) {
    // Retry from the pause menu: right click, then the retry item (its band is y 295..346).
    startMap("retry", floorRow10, {{Piece1x1, 4, 9}, {Goal, 20, 9}});
    play(then(clickOn(4, 9), {{10, px(4), py(9), 0, Right}}));
    ASSERT_EQ(undoHistorySize(), 1);
    play({{1, 400, 300, 2, 0}, {2, 400, 320, 0, 0}, {1, 400, 320, 1, 0}, {1, 400, 320, 0, 0}});
    ASSERT_FALSE(game.paused);
    EXPECT_EQ(undoHistorySize(), 0);
    const Stage retried = stage;
    EXPECT_TRUE(frame(400, 300, 0, UndoZ).empty());
    EXPECT_EQ(stage.objects[0].x, retried.objects[0].x);
    EXPECT_FALSE(pieceAwake(0));

    startMap("load", floorRow10, {{Piece1x1, 4, 9}, {Goal, 20, 9}});
    play(clickOn(4, 9));
    ASSERT_EQ(undoHistorySize(), 1);
    ASSERT_TRUE(loadStageFromPath(testmap::writeMapFile("undo_load", testmap::mapText(floorRow10, {{Piece1x1, 4, 9}})).c_str()));
    EXPECT_EQ(undoHistorySize(), 0);
    EXPECT_EQ(newestUndoSnapshot(), nullptr);
}

TEST(UndoHistory, KeepsTheNewestThousandAndDropsTheOldest) {
    stage = Stage{};
    stage.objectCount = 1;
    stage.objects[0] = {15, 31, Piece1x1};
    stage.states[0].slot[SlotActivity] = -1;
    placeObjects();   // a fresh placement: an empty history
    stage.objects[0] = {15, 31, Piece1x1};
    constexpr int Wakes = UndoCapacity + 5;
    for (int i = 0; i < Wakes; ++i) {
        stage.objects[0].x = i;   // a mark of the wake's snapshot
        stage.states[0].slot[SlotActivity] = -1;
        undoNoteFrameStart();
        stage.states[0].slot[SlotActivity] = 0;
        undoNoteFrameEnd();
        // A frame with a click that wakes nothing adds nothing.
        undoNoteFrameStart();
        undoNoteFrameEnd();
    }
    EXPECT_EQ(undoHistorySize(), UndoCapacity);
    EXPECT_LE(undoHistoryBytes(), size_t(UndoCapacity) * sizeof(UndoSnapshot));
    for (int i = Wakes - 1; i >= Wakes - UndoCapacity; --i) {
        ASSERT_TRUE(undoLastWake());
        ASSERT_EQ(stage.objects[0].x, i);
        ASSERT_EQ(stage.states[0].slot[SlotActivity], -1);
    }
    EXPECT_FALSE(undoLastWake());
    EXPECT_EQ(stage.objects[0].x, Wakes - UndoCapacity);
    clearUndoHistory();
}

}  // namespace
