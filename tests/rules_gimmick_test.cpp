// Switches, boards, walls and switch blocks: what presses a switch, how walls extend and slide,
// and how blocks wait for a piece to leave.
#include "common/sound_cues.h"
#include "stage_test_maps.h"

using namespace testmap;

namespace {

class GimmickTest : public EngineTest {};

const std::vector<std::string> floorRow9 = {"", "", "", "", "", "", "", "", "", "",
                                            "#########################"};   // row 10

int count(const std::vector<int>& effects, int slot) { return int(std::count(effects.begin(), effects.end(), slot)); }

}  // namespace

TEST_F(GimmickTest, AWallExtendsInOneFrameAndItsPictureFollowsSixteenPixelsAFrame) {
    // The switch's own terrain is solid: pressed from the first frame, with the switch sound then.
    std::vector<std::string> rows = floorRow9;
    rows[9] = "          r";
    setUpStage(rows, {{Wall, 5, 2}, {Switch, 10, 9}});
    std::vector<int> slides;
    std::vector<std::vector<int>> effects;
    for (int frame = 0; frame < 7; ++frame) {
        ruleLog().effects.clear();
        stepFrame(RawInput{});
        effects.push_back(ruleLog().effects);
        slides.push_back(slots(0)[SlotSlide]);
        EXPECT_EQ(slots(0)[SlotExtension], 3);
    }
    EXPECT_EQ(effects[0], std::vector<int>{EffectSwitch});
    EXPECT_TRUE(effects[1].empty());
    EXPECT_EQ(slides, (std::vector<int>{16, 32, 48, 64, 80, 96, 96}));
    stepFrame(RawInput{});
    for (int row = 2; row <= 7; ++row) EXPECT_TRUE(solidAt(5, row)) << row;
    EXPECT_FALSE(solidAt(5, 8));
}

TEST_F(GimmickTest, ReleasingTheSwitchDropsTheExtensionAtOnceAndSlidesThePictureBack) {
    // A WallInverse is active with its colour released: extended from the start. A sleeping piece
    // woken on the switch presses it, standing; walked away it releases it.
    setUpStage(floorRow9, {{WallInverse, 5, 2}, {Switch, 10, 9}, {Piece1x1, 10, 9}});
    runScript("6 0 0 0 -\n");
    ASSERT_EQ(slots(0)[SlotExtension], 0);   // the sleeping piece presses the switch through the grid
    ASSERT_EQ(slots(1)[SlotPressed], 1);
    runScript("1 335 303 1 -\n");   // wake it: still standing on the switch
    EXPECT_EQ(slots(1)[SlotPressed], 1);
    // A jump: the switch sees the piece in the air from the next pass on, and the wall, active from
    // that pass, extends fully in it.
    auto effects = runScript("1 0 0 0 ^\n1 0 0 0 -\n");
    EXPECT_TRUE(effects[0].size() == 1 && effects[0][0] == EffectJump);
    EXPECT_EQ(count(effects[1], EffectSwitch), 1);
    EXPECT_EQ(slots(1)[SlotPressed], 0);
    EXPECT_EQ(slots(0)[SlotExtension], 3);
    EXPECT_EQ(slots(0)[SlotSlide], 16);
}

TEST_F(GimmickTest, WallSlideShrinksAfterRelease) {
    std::vector<std::string> rows = floorRow9;
    setUpStage(rows, {{Wall, 5, 2}, {Switch, 10, 9}, {Piece1x1, 10, 9}});
    runScript("8 0 0 0 -\n");
    ASSERT_EQ(slots(0)[SlotExtension], 3);
    ASSERT_EQ(slots(0)[SlotSlide], 96);
    // Wake the piece and walk it off the switch: the wall goes inactive in that pass.
    runScript("1 335 303 1 -\n");
    std::vector<int> slides;
    for (int frame = 0; frame < 8; ++frame) {
        stepFrame(RawInput{0, 0, 0, ">"});
        slides.push_back(slots(0)[SlotSlide]);
    }
    // x 335 -> 338 ... leaves column 10 at the sixth step (353); the switch sees it in the next pass.
    EXPECT_EQ(slides, (std::vector<int>{96, 96, 96, 96, 96, 96, 80, 64}));
    EXPECT_EQ(slots(0)[SlotExtension], 0);
}

TEST_F(GimmickTest, AWallStopsAboveAPiecesHeadAndExtendsTheFrameAfterItLeaves) {
    // A WallInverse with no switch is always active. Its next cells are rows 5, 6, 7 of column 5;
    // the awake Piece1x3 (rows 7 to 9) has its head in row 7.
    setUpStage(floorRow9, {{WallInverse, 5, 2}, {Piece1x3, 5, 7}});
    stage.states[1].slot[SlotActivity] = 0;
    std::vector<int> extensions;
    for (int frame = 0; frame < 8; ++frame) {
        stepFrame(RawInput{0, 0, 0, ">"});
        extensions.push_back(slots(0)[SlotExtension]);
    }
    // The piece reaches column 6 in its sixth step (x 193); the wall, earlier in the table, sees it
    // gone in the seventh pass.
    EXPECT_EQ(extensions, (std::vector<int>{2, 2, 2, 2, 2, 2, 3, 3}));
}

TEST_F(GimmickTest, SwitchPresses) {
    struct Case { const char* name; std::vector<MapObject> objects; int setActivity; int setAirborne; bool pressed; };
    const std::vector<Case> cases = {
        {"sleeping piece", {{Switch, 5, 9}, {Piece1x1, 5, 9}}, -1, 0, true},
        {"standing awake piece", {{Switch, 5, 9}, {Piece1x1, 5, 9}}, 0, 0, true},
        {"piece in the air", {{Switch, 5, 9}, {Piece1x1, 5, 9}}, 0, 1, false},
        {"bottom cell of a tall piece", {{Switch, 5, 9}, {Piece1x3, 5, 7}}, 0, 0, true},
        {"upper cell of a tall piece", {{Switch, 5, 8}, {Piece1x3, 5, 7}}, 0, 0, false},
        {"fourth cell of a wide piece", {{Switch, 8, 9}, {Piece4x1, 5, 9}}, 0, 0, true},
        {"a bomb", {{Switch, 5, 9}, {Bomb, 5, 9}}, -2, 0, true},
        {"a wall's extension", {{Switch, 5, 9}, {WallInverse, 5, 5}}, -2, 0, true},
        {"nothing", {{Switch, 5, 9}}, -2, 0, false},
    };
    for (const Case& c : cases) {
        setUpStage(floorRow9, c.objects);
        if (c.setActivity != -2) {
            stage.states[1].slot[SlotActivity] = c.setActivity;
            stage.states[1].slot[SlotAirborne] = c.setAirborne;
            stage.states[1].slot[SlotSpeedY] = -41;
        }
        stepFrame(RawInput{});
        stepFrame(RawInput{});   // the wall's extension shows in the grid from the next frame
        EXPECT_EQ(slots(0)[SlotPressed], c.pressed ? 1 : 0) << c.name;
        EXPECT_EQ(stage.switchPressed[0], c.pressed ? 1 : 0) << c.name;
    }
}

TEST_F(GimmickTest, TwoSwitchesOfOneColourReleasingOneSoundsOnlyForIt) {
    std::vector<std::string> rows = floorRow9;
    rows[9] = "          r";
    setUpStage(rows, {{Switch, 10, 9}, {Switch, 3, 9}, {Piece1x1, 3, 9}, {Wall, 15, 2}});
    runScript("2 0 0 0 -\n1 111 303 1 -\n");   // wake the piece on the second switch
    auto effects = runScript("8 0 0 0 >\n");   // column 4 at the sixth step
    int sounds = 0;
    for (auto& frame : effects) sounds += count(frame, EffectSwitch);
    EXPECT_EQ(sounds, 1);
    EXPECT_EQ(slots(1)[SlotPressed], 0);
    EXPECT_EQ(slots(0)[SlotPressed], 1);
    EXPECT_EQ(slots(3)[SlotExtension], 3);   // the colour stays pressed
}

TEST_F(GimmickTest, BoardsRiseToFullHeightInEightFramesOnceStarted) {
    std::vector<std::string> rows = floorRow9;
    setUpStage(rows, {{Board, 2, 1}, {Switch, 5, 9}, {Piece1x1, 5, 9}});
    stage.states[2].slot[SlotActivity] = 0;   // awake and standing: pressed in the first frame
    std::vector<int> rises;
    stepFrame(RawInput{});
    rises.push_back(slots(0)[SlotRise]);
    for (int frame = 0; frame < 8; ++frame) {
        stepFrame(RawInput{0, 0, 0, ">"});   // walks off the switch at once
        rises.push_back(slots(0)[SlotRise]);
    }
    EXPECT_EQ(rises, (std::vector<int>{64, 96, 112, 120, 124, 126, 127, 128, 128}));
    EXPECT_EQ(stage.objects[0].y, 32 * 5);
}

TEST_F(GimmickTest, ASwitchBlockWaitsUntilTheWalkingPieceHasLeftItsCell) {
    std::vector<std::string> rows = floorRow9;
    rows[9] = "          r";
    struct Case { const char* name; bool blockFirst; int firstPresentFrame; };
    for (const Case& c : std::vector<Case>{{"block before the piece", true, 7}, {"block after the piece", false, 6}}) {
        std::vector<MapObject> objects = {{Switch, 10, 9}};
        if (c.blockFirst) objects.push_back({SwitchBlock, 5, 9});
        objects.push_back({Piece1x1, 5, 9});
        if (!c.blockFirst) objects.push_back({SwitchBlock, 5, 9});
        setUpStage(rows, objects);
        const int block = c.blockFirst ? 1 : 2, piece = c.blockFirst ? 2 : 1;
        stage.states[piece].slot[SlotActivity] = 0;
        int firstPresent = 0;
        for (int frame = 1; frame <= 10 && !firstPresent; ++frame) {
            stepFrame(RawInput{0, 0, 0, ">"});
            if (slots(block)[SlotPresent] == 1) firstPresent = frame;
        }
        EXPECT_EQ(firstPresent, c.firstPresentFrame) << c.name;
    }
}

TEST_F(GimmickTest, AnInverseBlockStaysUnderAPieceAndVanishesWhenItLeaves) {
    std::vector<std::string> rows = floorRow9;
    rows[9] = "##### ####r##############";
    setUpStage(rows, {{Switch, 10, 9}, {Piece1x1, 5, 8}, {SwitchBlockInverse, 5, 9}});
    stage.states[2].slot[SlotPresent] = 1;   // it was there before the switch was pressed
    stage.states[1].slot[SlotActivity] = 0;
    std::vector<int> present;
    for (int frame = 0; frame < 8; ++frame) {
        stepFrame(RawInput{0, 0, 0, ">"});
        present.push_back(slots(2)[SlotPresent]);
    }
    EXPECT_EQ(present, (std::vector<int>{1, 1, 1, 1, 1, 0, 0, 0}));
    EXPECT_EQ(slots(1)[SlotAirborne], 0);   // the piece walked on over it, never fell
}

TEST_F(GimmickTest, ABlockNeverAppearsInsideSolidGround) {
    std::vector<std::string> rows = floorRow9;
    rows[9] = "     #    r";
    setUpStage(rows, {{Switch, 10, 9}, {SwitchBlock, 5, 9}});
    runScript("3 0 0 0 -\n");
    EXPECT_EQ(slots(1)[SlotPresent], 0);
    EXPECT_TRUE(solidAt(5, 9));
}

TEST_F(GimmickTest, WhileTheStageIsBeingClearedSwitchesWallsAndBlocksKeepTheirState) {
    std::vector<std::string> rows = floorRow9;
    rows[9] = "          r";
    setUpStage(rows, {{Switch, 10, 9}, {Wall, 5, 2}, {SwitchBlock, 7, 9}, {Board, 12, 2}});
    game.currentStage = -1;
    runScript("3 0 0 0 -\n");
    EXPECT_EQ(slots(0)[SlotPressed], 0);
    EXPECT_EQ(slots(1)[SlotExtension], 0);
    EXPECT_EQ(slots(2)[SlotPresent], 0);
    stage.states[3].slot[SlotRise] = 64;
    runScript("1 0 0 0 -\n");
    EXPECT_EQ(slots(3)[SlotRise], 96);   // boards go on rising
}
