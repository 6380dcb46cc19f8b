// The update pass: the goal test for tall and wide pieces, the clear step while the sequence runs,
// the sleep sound two frames after the last sleep command, and a hook that puts another stage in
// place in the middle of the pass.
#include "common/sound_cues.h"
#include "stage_test_maps.h"

using namespace testmap;

namespace {

class PassTest : public EngineTest {};

// Rows 0 to 10 are open and row 11 is solid, so a piece whose lowest cell is in row 10 stands on
// the ground.
const std::vector<std::string> floorRow10 = {"", "", "", "", "", "", "", "", "", "", "", "#########################"};

}  // namespace

TEST_F(PassTest, GoalTestForTallAndWidePieces) {
    struct Case { const char* name; std::vector<MapObject> objects; int airborne; int clearSteps; };
    // Pieces are placed by their top left cell: the 1x3 at row 8 fills rows 8 to 10 and the 4x1 at
    // column 5 fills columns 5 to 8. A goal counts under any column of a wide piece, but only in
    // the lowest row of a tall one.
    const std::vector<Case> cases = {
        {"1x1 asleep on the goal", {{Goal, 5, 10}, {Piece1x1, 5, 10}}, 0, 1},
        {"1x1 in the air in the goal's cell", {{Goal, 5, 10}, {Piece1x1, 5, 10}}, 1, 0},
        {"bottom cell of a 1x3", {{Goal, 5, 10}, {Piece1x3, 5, 8}}, 0, 1},
        {"upper cell of a 1x3", {{Goal, 5, 9}, {Piece1x3, 5, 8}}, 0, 0},
        {"third cell of a 4x1", {{Goal, 7, 10}, {Piece4x1, 5, 10}}, 0, 1},
        {"beside a 4x1", {{Goal, 9, 10}, {Piece4x1, 5, 10}}, 0, 0},
        {"two pieces on one goal", {{Goal, 5, 10}, {Piece1x1, 5, 10}, {Piece1x1, 5, 10}}, 0, 2},
    };
    for (const Case& c : cases) {
        setUpStage(floorRow10, c.objects);
        // The goal is object 0 in each case, so slot set 1 belongs to the first piece.
        stage.states[1].slot[SlotAirborne] = c.airborne;
        // An airborne piece has to be awake as well. The upward speed of -41, the one a jump
        // starts with, keeps it from landing during the single pass.
        if (c.airborne) {
            stage.states[1].slot[SlotActivity] = 0;
            stage.states[1].slot[SlotSpeedY] = -41;
        }
        stepFrame(RawInput{});
        EXPECT_EQ(ruleLog().clearSteps, c.clearSteps) << c.name;
        // The pulse moves on by 3 whether or not the goal was hit.
        EXPECT_EQ(slots(0)[SlotPulse], 3) << c.name;
    }
}

TEST_F(PassTest, WhileTheClearSequenceRunsEveryGoalRunsTheClearStepOncePerPass) {
    setUpStage(floorRow10, {{Goal, 5, 10}, {Goal, 8, 10}, {Piece1x1, 5, 10}});
    // 390 is close enough to the end of the cycle for one pass to wrap it.
    stage.states[0].slot[SlotPulse] = 390;
    stepFrame(RawInput{});
    EXPECT_EQ(slots(0)[SlotPulse], 1);   // (390 + 3) mod 392
    EXPECT_EQ(ruleLog().clearSteps, 1);
    game.currentStage = -1;
    stepFrame(RawInput{});
    // Both goals ran the step, even the empty one at column 8: 1 + 2 = 3.
    EXPECT_EQ(ruleLog().clearSteps, 3);
    EXPECT_EQ(slots(0)[SlotPulse], 1);   // not advanced while no stage is current
}

TEST_F(PassTest, TheClearStepMayEndTheStageInTheMiddleOfThePass) {
    // The first hit sets currentStage to -1, as the clear sequence does: later gated rules are skipped.
    setUpStage(floorRow10, {{Goal, 5, 10}, {Piece1x1, 5, 10}, {WallInverse, 12, 2}});
    ruleHooks.stageClear = [] {
        ++ruleLog().clearSteps;
        game.currentStage = -1;
    };
    stepFrame(RawInput{});
    EXPECT_EQ(ruleLog().clearSteps, 1);
    // The wall comes after the goal in the table, so its rule already sees currentStage at -1 and
    // does not extend it.
    EXPECT_EQ(slots(2)[SlotExtension], 0);
}

TEST_F(PassTest, TheSleepSoundComesTwoFramesAfterTheLastSleepCommand) {
    setUpStage(floorRow10, {{Piece1x1, 5, 10}, {Piece1x1, 9, 10}});
    struct Case { const char* name; std::string script; std::vector<std::vector<int>> effects; };
    // Each script line gives frames, mouse x, mouse y, button and keys, and each inner list holds
    // the sounds of one frame. The click at 175, 335 hits column 5, row 10 (5 * 32 + 15, 10 * 32 +
    // 15). With the down key in frame 2, the sleep sound falls in frame 4, at index 3.
    const std::vector<Case> cases = {
        {"down key", "1 175 335 1 -\n1 0 0 0 v\n4 0 0 0 -\n", {{EffectWakeUp}, {}, {}, {EffectSleep}, {}, {}}},
        {"a click anywhere", "1 175 335 1 -\n1 0 0 0 -\n1 600 20 1 -\n4 0 0 0 -\n",
         {{EffectWakeUp}, {}, {}, {}, {EffectSleep}, {}, {}}},
        // Sleeping by clicking another piece that wakes: only the wake sound.
        {"click on another piece", "1 175 335 1 -\n1 0 0 0 -\n1 303 335 1 -\n4 0 0 0 -\n",
         {{EffectWakeUp}, {}, {EffectWakeUp}, {}, {}, {}, {}}},
        // A second sleep command restarts the countdown.
        {"two commands", "1 175 335 1 -\n1 0 0 0 v\n1 175 335 1 -\n1 0 0 0 v\n4 0 0 0 -\n",
         {{EffectWakeUp}, {}, {EffectWakeUp}, {}, {}, {EffectSleep}, {}, {}}},
    };
    for (const Case& c : cases) {
        // A fresh stage keeps an awake piece or a running countdown from reaching the next case.
        setUpStage(floorRow10, {{Piece1x1, 5, 10}, {Piece1x1, 9, 10}});
        EXPECT_EQ(runScript(c.script), c.effects) << c.name;
    }
}

TEST_F(PassTest, WithNoObjectsACountdownOfThreePlaysTheSleepSound) {
    setUpStage({}, {});
    stage.sleepSoundCountdown = 3;
    auto effects = runScript("1 0 0 0 -\n");
    EXPECT_EQ(effects[0], std::vector<int>{EffectSleep});
    EXPECT_EQ(stage.sleepSoundCountdown, 0);
}

TEST_F(PassTest, InertKindsAreLeftAlone) {
    // Column 30 lies beyond the 25 columns of the floor row, so the second object also covers a
    // position outside the map.
    setUpStage(floorRow10, {{10, 3, 4}, {57, 30, 40}});
    const Stage before = stage;
    runScript("3 0 0 0 -\n");
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(stage.objects[i].x, before.objects[i].x);
        EXPECT_EQ(stage.objects[i].y, before.objects[i].y);
        EXPECT_EQ(stage.objects[i].kind, before.objects[i].kind);
    }
}

namespace {

// The stage a hook puts in place in the middle of a pass, as the clear sequence may load the next.
Stage replacementStage;
bool replaced = false;
void replaceOnFirstCall() {
    if (replaced) return;
    replaced = true;
    stage = replacementStage;
}
void effectThatReplaces(int slot) {
    recordEffect(slot);
    replaceOnFirstCall();
}
void clearThatReplaces() {
    recordClear();
    replaceOnFirstCall();
}

// Builds the replacement (its grids too, as a loaded stage's would be) and sets up `objects` as
// the stage of the pass.
void setUpReplacement(const std::vector<MapObject>& now, const std::vector<MapObject>& next) {
    setUpStage(floorRow10, next);
    rebuildGrids();
    replacementStage = stage;
    replaced = false;
    setUpStage(floorRow10, now);
}

}  // namespace

TEST_F(PassTest, AfterAHookPutsAnotherStageInPlaceThePassGoesOnOverTheNewTable) {
    // A switch pressed this frame sounds; the sound's hook loads a stage whose switch further down
    // the table stands on the floor and whose goal has a piece standing on it.
    setUpReplacement({{Switch, 5, 10}, {Piece1x1, 5, 10}},
                     {{Glass, 1, 1}, {Glass, 2, 1}, {Switch + 1, 5, 11}, {Goal, 8, 10}, {Piece1x1, 8, 10}});
    ruleHooks.playEffect = &effectThatReplaces;
    stepFrame(RawInput{});
    EXPECT_TRUE(replaced);
    EXPECT_EQ(ruleLog().effects, (std::vector<int>{EffectSwitch, EffectSwitch}));
    EXPECT_EQ(slots(2)[SlotPressed], 1);
    EXPECT_EQ(stage.switchPressed[1], 1);
    EXPECT_EQ(ruleLog().clearSteps, 1);   // the new table's piece on the new table's goal

    // The goal's clear step loads a stage with more objects than the first: the pass runs the
    // rules of all of them (the wall at the end, open while red is free, comes down).
    setUpReplacement({{Goal, 5, 10}, {Piece1x1, 5, 10}},
                     {{Glass, 1, 1}, {Glass, 2, 1}, {Glass, 3, 1}, {WallInverse, 12, 2}});
    ruleHooks.stageClear = &clearThatReplaces;
    stepFrame(RawInput{});
    EXPECT_TRUE(replaced);
    EXPECT_EQ(ruleLog().clearSteps, 1);
    EXPECT_EQ(slots(3)[SlotExtension], 3);
}

TEST_F(PassTest, AfterAHookTheRestOfThePassAsksTheNewTablesPiecesAndKinds) {
    // The first switch's sound loads a stage whose switch further down the table has an awake
    // piece standing on it (not in the grid: only the piece itself presses the switch).
    setUpStage(floorRow10, {{Glass, 1, 1}, {Glass, 2, 1}, {Switch + 1, 8, 10}, {Piece1x1, 8, 10}});
    stage.states[3].slot[SlotActivity] = 0;
    rebuildGrids();
    replacementStage = stage;
    replaced = false;
    setUpStage(floorRow10, {{Switch, 5, 10}, {Switch + 2, 1, 1}, {Piece1x1, 5, 10}});
    ruleHooks.playEffect = &effectThatReplaces;
    stepFrame(RawInput{});
    ASSERT_TRUE(replaced);
    EXPECT_EQ(slots(2)[SlotPressed], 1);
    EXPECT_EQ(stage.switchPressed[1], 1);

    // The goal's clear step loads a stage with an inverse wall where the first table had a switch
    // (which has no rule in the object phase): the wall, open while red is free, comes down.
    setUpReplacement({{Goal, 5, 10}, {Switch, 1, 1}, {Piece1x1, 5, 10}}, {{Glass, 1, 1}, {WallInverse, 12, 2}});
    ruleHooks.stageClear = &clearThatReplaces;
    stepFrame(RawInput{});
    ASSERT_TRUE(replaced);
    EXPECT_EQ(ruleLog().clearSteps, 1);
    EXPECT_EQ(slots(1)[SlotExtension], 3);
}

TEST_F(PassTest, EachPassSeesTheTableAsItIsNowWhateverThePassBeforeFound) {
    // Between passes the table may be changed from outside (the solver puts back a state it kept,
    // a test writes values): every pass reads the kinds, markers and pieces as they are then.
    setUpStage(floorRow10, {{Switch + 2, 5, 10}, {Piece1x1, 5, 10}, {WallInverse + 2, 12, 2}, {Switch + 2, 20, 1}});
    stage.states[1].slot[SlotActivity] = 0;   // awake: the switch sees it only as a standing piece
    stepFrame(RawInput{});
    EXPECT_EQ(slots(0)[SlotPressed], 1);
    EXPECT_EQ(slots(2)[SlotExtension], 0);

    stage.objects[1].kind = Removed;   // as a piece fallen out of the field
    stepFrame(RawInput{});
    EXPECT_EQ(slots(0)[SlotPressed], 0);
    EXPECT_EQ(slots(2)[SlotExtension], 3);

    stage.objects[1].kind = Piece1x1;   // put back, standing on the switch again
    stage.states[1].slot[SlotAirborne] = 0;
    stepFrame(RawInput{});
    EXPECT_EQ(slots(0)[SlotPressed], 1);
    EXPECT_EQ(slots(2)[SlotExtension], 0);

    stage.states[1].slot[SlotAirborne] = 1;   // the same place, but in the air: not pressed
    stepFrame(RawInput{});
    EXPECT_EQ(slots(0)[SlotPressed], 0);

    // A switch turned into a board between passes gets the board's rule from then on.
    setUpStage(floorRow10, {{Switch, 3, 10}, {Switch, 5, 10}, {Piece1x1, 5, 10}});
    stepFrame(RawInput{});
    ASSERT_EQ(stage.switchPressed[0], 1);
    stage.objects[0].kind = Board;
    stepFrame(RawInput{});
    EXPECT_EQ(slots(0)[SlotRise], 64);

    // A 1 x 1 piece given a beam marker between passes relays the beam that reaches it.
    setUpStage(floorRow10, {{BeamEmitter + 1, 1, 10}, {Piece1x1, 5, 10}, {BeamBlock, 5, 4}});
    stepFrame(RawInput{});
    EXPECT_EQ(slots(2)[SlotPresent], 0);
    stage.states[1].slot[SlotColour0] = MarkerBeamUp;
    stepFrame(RawInput{});
    EXPECT_EQ(slots(2)[SlotPresent], 1);
}
