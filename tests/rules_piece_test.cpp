// Piece control: the jump, the drift, walking, waking and sleeping, falling out of the field,
// and the guards that keep a piece's pushes and probes inside the field.
#include "common/sound_cues.h"
#include "stage_test_maps.h"

using namespace testmap;

namespace {

const std::vector<std::string> flatFloor = {
    "", "", "", "", "", "", "", "", "", "", "",
    "#########################",   // row 11
};

class PieceTest : public EngineTest {};

// Wakes piece `index` at frame 1 with a click on its cell; the script then goes on.
std::string clickCell(int column, int row, int frames = 1) {
    return std::to_string(frames) + " " + std::to_string(column * 32 + 15) + " " + std::to_string(row * 32 + 15) +
           " 1 -\n";
}

}  // namespace

TEST_F(PieceTest, JumpRisesThirtyFourPixelsInSixteenSubStepsThenHangsTenAndLands) {
    setUpStage(flatFloor, {{Piece1x1, 5, 10}});
    runScript(clickCell(5, 10) + "1 0 0 0 ^\n");
    ASSERT_EQ(slots(0)[SlotAirborne], 1);
    EXPECT_EQ(slots(0)[SlotSpeedY], -41);
    EXPECT_EQ(slots(0)[SlotSpeedX], 1);   // facing right
    std::vector<int> heights;
    for (int frame = 0; frame < 20; ++frame) {
        stepFrame(RawInput{});
        heights.push_back(stage.objects[0].y);
    }
    // Eight frames (sixteen sub-steps) of rising: 351 - 34.
    EXPECT_EQ(heights[7], 317);
    EXPECT_GT(heights[6], 317);
    // Speeds -9 .. +9 move nothing: ten sub-steps, five frames, at the top.
    for (int frame = 8; frame <= 12; ++frame) EXPECT_EQ(heights[frame], 317) << frame;
    EXPECT_GT(heights[13], 317);
    EXPECT_EQ(stage.objects[0].x, 175 + 2 * 20);   // one pixel per sub-step sideways
    // It lands 2 pixels above the floor's top edge and is standing again.
    for (int frame = 0; frame < 20 && slots(0)[SlotAirborne]; ++frame) stepFrame(RawInput{});
    EXPECT_EQ(slots(0)[SlotAirborne], 0);
    EXPECT_EQ(stage.objects[0].y, 32 * 11 - 2);
}

TEST_F(PieceTest, ItJumpsOntoAOneCellStepButNotATwoCellStep) {
    struct Case { const char* name; std::vector<std::string> rows; bool climbs; };
    const std::vector<Case> cases = {
        {"one cell", {"", "", "", "", "", "", "", "", "", "", "       ###", "#########################"}, true},
        {"two cells", {"", "", "", "", "", "", "", "", "", "       ###", "       ###", "#########################"},
         false},
    };
    for (const Case& c : cases) {
        setUpStage(c.rows, {{Piece1x1, 5, 10}});
        // Wake, walk right against the step, jump while holding right.
        runScript(clickCell(5, 10) + "6 0 0 0 >\n1 0 0 0 ^>\n30 0 0 0 >\n");
        const bool onTop = cellOf(stage.objects[0].x) >= 7 && slots(0)[SlotAirborne] == 0;
        EXPECT_EQ(onTop, c.climbs) << c.name << " x " << stage.objects[0].x << " y " << stage.objects[0].y;
    }
}

TEST_F(PieceTest, SleepingPieceDriftsOnePixelPerFrameToTheColumnCentre) {
    setUpStage(flatFloor, {{Piece1x1, 5, 10}, {Piece1x1, 8, 10}});
    stage.objects[0].x = 32 * 5 + 31;
    stage.objects[1].y = 32 * 11 - 2;   // as a landed piece: settles down one pixel
    std::vector<int> xs;
    for (int frame = 0; frame < 17; ++frame) {
        stepFrame(RawInput{});
        xs.push_back(stage.objects[0].x);
    }
    EXPECT_EQ(xs[0], 190);
    EXPECT_EQ(xs[14], 176);
    EXPECT_EQ(xs[15], 175);   // sixteen frames
    EXPECT_EQ(xs[16], 175);
    EXPECT_EQ(stage.objects[1].y, 32 * 10 + 31);
    EXPECT_EQ(stage.objects[1].x, 32 * 8 + 15);
}

TEST_F(PieceTest, WalkingIntoAWallEndsFlushAndDropsTheWalkingPose) {
    setUpStage({"", "", "", "", "", "", "", "", "", "", "   #", "#########################"}, {{Piece1x1, 5, 10}});
    runScript(clickCell(5, 10) + "1 0 0 0 <\n");
    EXPECT_EQ(stage.objects[0].x, 172);
    EXPECT_EQ(slots(0)[SlotFacing], 101);   // a full free step keeps the walking pose
    runScript("10 0 0 0 <\n");
    EXPECT_EQ(stage.objects[0].x, 32 * 4 + 15);   // left edge on pixel 128, flush with the wall
    EXPECT_EQ(slots(0)[SlotFacing], 1);
}

TEST_F(PieceTest, WalkingRightStopsAtTheFieldEdge) {
    struct Case { int kind, column, lastX; };
    for (const Case& c : std::vector<Case>{{Piece1x1, 22, 784}, {Piece4x1, 19, 688}}) {
        setUpStage(flatFloor, {{c.kind, c.column, 10}});
        runScript(clickCell(c.column, 10) + "60 0 0 0 >\n");
        EXPECT_EQ(stage.objects[0].x, c.lastX) << c.kind;
    }
}

TEST_F(PieceTest, WakingPutsTheOtherAwakePieceToSleepAndPlaysTheWakeSound) {
    setUpStage(flatFloor, {{Piece1x1, 5, 10}, {Piece1x2, 9, 9}});
    auto effects = runScript(clickCell(5, 10) + "1 0 0 0 -\n" + clickCell(9, 9));
    EXPECT_EQ(effects[0], std::vector<int>{EffectWakeUp});
    EXPECT_EQ(slots(0)[SlotActivity], -1);
    EXPECT_EQ(slots(1)[SlotActivity], 0);
    // The click also counts as a sleep command for the first piece, earlier in the table.
    EXPECT_EQ(effects[2], std::vector<int>{EffectWakeUp});
    EXPECT_EQ(stage.sleepSoundCountdown, 2);
}

TEST_F(PieceTest, MouseHitBoxCoversTheWholePiece) {
    struct Case { int kind, column, row, mouseX, mouseY; bool wakes; };
    const std::vector<Case> cases = {
        {Piece1x2, 5, 9, 160, 288, true},     // top-left pixel of the upper cell
        {Piece1x2, 5, 9, 191, 351, true},     // bottom-right pixel
        {Piece1x2, 5, 9, 192, 351, false},
        {Piece1x2, 5, 9, 170, 287, false},
        {Piece4x1, 5, 10, 287, 330, true},    // the fourth cell
        {Piece4x1, 5, 10, 288, 330, false},
    };
    for (const Case& c : cases) {
        setUpStage(flatFloor, {{c.kind, c.column, c.row}});
        runScript("1 " + std::to_string(c.mouseX) + " " + std::to_string(c.mouseY) + " 1 -\n");
        EXPECT_EQ(slots(0)[SlotActivity] == 0, c.wakes) << c.kind << " at " << c.mouseX << "," << c.mouseY;
    }
}

TEST_F(PieceTest, CanWakeRefusesWhileSomethingRestsOnThePiece) {
    struct Case { const char* name; std::vector<std::string> rows; std::vector<MapObject> objects; bool wakes; };
    const std::vector<Case> cases = {
        {"free", flatFloor, {{Piece1x2, 5, 9}}, true},
        {"1x1 on top", flatFloor, {{Piece1x2, 5, 9}, {Piece1x1, 5, 8}}, false},
        {"4x1 across", flatFloor, {{Piece1x2, 5, 9}, {Piece4x1, 4, 8}}, false},
        {"4x1 also on ground", {"", "", "", "", "", "", "", "", "", "       #", "       #", "#########################"},
         {{Piece1x2, 5, 9}, {Piece4x1, 4, 8}}, true},
        {"1x1 beside", flatFloor, {{Piece1x2, 5, 9}, {Piece1x1, 6, 10}}, true},
    };
    for (const Case& c : cases) {
        setUpStage(c.rows, c.objects);
        runScript(clickCell(5, 10));
        EXPECT_EQ(slots(0)[SlotActivity] == 0, c.wakes) << c.name;
    }
}

TEST_F(PieceTest, NoPieceWakesWhileAnotherIsInTheAir) {
    setUpStage(flatFloor, {{Piece1x1, 5, 10}, {Piece1x1, 9, 10}});
    runScript(clickCell(5, 10) + "1 0 0 0 ^\n" + clickCell(9, 10));
    EXPECT_EQ(slots(1)[SlotActivity], -1);
    EXPECT_EQ(slots(0)[SlotActivity] >= 0, true);   // and the airborne piece is not put to sleep
    EXPECT_EQ(slots(0)[SlotAirborne], 1);
}

TEST_F(PieceTest, AClosingWallPressesOnThePieceUntilItTurnsInactive) {
    // A WallInverse of colour 0 is active while no colour-0 switch is pressed; its row + 3 is row 5,
    // the piece's cell; the body and the piece stop the wall from extending.
    const std::vector<std::string> rows = {"", "", "", "", "", "", "#########################"};
    setUpStage(rows, {{WallInverse, 5, 2}, {Piece1x1, 5, 5}, {Switch, 9, 5}, {Piece1x1, 12, 5}});
    runScript(clickCell(5, 5));
    EXPECT_EQ(slots(1)[SlotActivity], -1);
    EXPECT_EQ(slots(0)[SlotExtension], 0);
    // Press the switch with the other piece: wake it and walk it onto the switch.
    runScript("1 0 0 0 -\n" + clickCell(12, 5) + "30 0 0 0 <\n1 0 0 0 v\n3 0 0 0 -\n");
    ASSERT_EQ(cellOf(stage.objects[3].x), 9);
    ASSERT_EQ(slots(2)[SlotPressed], 1);
    runScript("1 0 0 0 -\n" + clickCell(5, 5));
    EXPECT_EQ(slots(1)[SlotActivity], 0);
}

TEST_F(PieceTest, APieceFallingThroughTheBottomIsRemovedAtRowTwentyFive) {
    setUpStage({"", "", "", "", "", "", "", "", "", "", "", "##### ###################"}, {{Piece1x1, 3, 10}});
    runScript(clickCell(3, 10) + "25 0 0 0 >\n");
    int frames = 0;
    while (stage.objects[0].kind != Removed && frames < 200) {
        stepFrame(RawInput{});
        ++frames;
        if (stage.objects[0].kind != Removed) {
            EXPECT_LT(cellOf(stage.objects[0].y + 2), 25);
        }
    }
    EXPECT_EQ(stage.objects[0].kind, Removed);
    EXPECT_GE(cellOf(stage.objects[0].y + 2), 25);
    // A removed piece no longer counts as awake or airborne: another can be woken.
    setUpStage({"", "", "", "", "", "", "", "", "", "", "", "##### ###################"},
               {{Piece1x1, 3, 10}, {Piece1x1, 10, 10}});
    runScript(clickCell(3, 10) + "25 0 0 0 >\n60 0 0 0 -\n");
    ASSERT_EQ(stage.objects[0].kind, Removed);
    runScript(clickCell(10, 10));
    EXPECT_EQ(slots(1)[SlotActivity], 0);
}

TEST_F(PieceTest, AJumpPressedWhileWalkingOffALedgeBecomesAPlainFall) {
    setUpStage({"", "", "", "", "", "", "", "", "", "", "", "######"}, {{Piece1x1, 5, 10}});
    runScript(clickCell(5, 10) + "5 0 0 0 >\n");
    ASSERT_EQ(slots(0)[SlotAirborne], 0);
    runScript("1 0 0 0 >^\n");   // x passes 191: the centre column 6 has no floor
    EXPECT_EQ(slots(0)[SlotAirborne], 1);
    EXPECT_EQ(slots(0)[SlotSpeedY], 0);
    EXPECT_EQ(slots(0)[SlotSpeedX], 0);
}

TEST_F(PieceTest, ACeilingRightAboveStopsTheJump) {
    setUpStage({"", "", "", "", "", "", "", "", "", "#########################", "", "#########################"},
               {{Piece1x1, 5, 10}});
    runScript(clickCell(5, 10) + "1 0 0 0 ^\n");
    int highest = stage.objects[0].y;
    for (int frame = 0; frame < 30; ++frame) {
        stepFrame(RawInput{});
        highest = std::min(highest, stage.objects[0].y);
    }
    // The top may enter the ceiling cell by at most 7 pixels: y - 24 stays in row 10.
    EXPECT_EQ(cellOf(highest - 24), 10);
    EXPECT_GE(highest - 31, 32 * 10 - 7);
    EXPECT_EQ(slots(0)[SlotAirborne], 0);
    EXPECT_EQ(stage.objects[0].y, 32 * 11 - 2);
}

// The open case of the rules: a sleep command in the frame the support is lost. The piece is
// asleep, so it must not be left airborne (that would block every wake for the rest of the stage).
TEST_F(PieceTest, SleepingInTheFrameTheSupportIsLostLeavesThePieceStanding) {
    setUpStage({"", "", "", "", "", "", "", "", "", "", "", "######"}, {{Piece1x1, 5, 10}, {Piece1x1, 2, 10}});
    runScript(clickCell(5, 10) + "5 0 0 0 >\n1 0 0 0 >v\n");
    EXPECT_EQ(slots(0)[SlotActivity], -1);
    EXPECT_EQ(slots(0)[SlotAirborne], 0);
    const int y = stage.objects[0].y;
    runScript("3 0 0 0 -\n" + clickCell(2, 10));
    EXPECT_EQ(stage.objects[0].y, y);   // sleeping pieces never fall
    EXPECT_EQ(slots(1)[SlotActivity], 0);
}

TEST_F(PieceTest, PushesThatCannotEndAreGivenUpAndProbesStayInTheField) {
    // An awake piece walled in along its whole row: every push outwards meets solid ground up to the
    // field's edge. The frame must end, and the piece stays where it was.
    const std::vector<std::string> solidRow = {"", "", "", "", "", "", "", "", "", "", "#########################",
                                               "#########################"};
    struct Case { const char* name; std::string keys; };
    for (const Case& c : std::vector<Case>{{"walk left", "<"}, {"walk right", ">"}}) {
        setUpStage(solidRow, {{Piece1x1, 5, 10}});
        stage.terrain[cellIndex(5, 10)].solid = 1;   // embedded in its own cell as well
        stage.states[0].slot[SlotActivity] = 0;
        applyInput(RawInput{0, 0, 0, c.keys});
        rebuildGrids();
        updateStage();
        EXPECT_EQ(stage.objects[0].x, 175) << c.name;
    }
    // Airborne inside a column of solid ground up to the top: the landing push cannot end.
    std::vector<std::string> full(20, "#########################");
    setUpStage(full, {{Piece1x1, 5, 10}});
    stage.terrain[cellIndex(5, 10)].solid = 1;
    stage.states[0].slot[SlotActivity] = 0;
    stage.states[0].slot[SlotAirborne] = 1;
    stage.states[0].slot[SlotSpeedY] = 10;
    rebuildGrids();
    updateStage();
    EXPECT_EQ(stage.objects[0].x, 175);
    // Pieces far outside the field: every probe is answered without reading outside the grids.
    setUpStage(flatFloor, {{Piece1x1, 5, 10}, {Piece4x1, 10, 10}});
    stage.objects[0].y = 32 * 23;
    stage.states[0].slot[SlotActivity] = 0;
    stage.states[0].slot[SlotAirborne] = 1;
    stage.objects[1].x = -40;
    stage.states[1].slot[SlotActivity] = 0;
    applyInput(RawInput{0, 0, 0, "<"});
    rebuildGrids();
    updateStage();
    EXPECT_EQ(stage.objects[1].x, 15);   // pushed back into the field, flush with its left edge
}

TEST_F(PieceTest, ActivityWrapsAtFortyWhileStanding) {
    setUpStage(flatFloor, {{Piece1x1, 5, 10}});
    runScript(clickCell(5, 10) + "39 0 0 0 -\n");
    EXPECT_EQ(slots(0)[SlotActivity], 39);
    runScript("1 0 0 0 -\n");
    EXPECT_EQ(slots(0)[SlotActivity], 0);
}
