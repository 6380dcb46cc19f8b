// Bombs and explosions: the 5 x 5 hole clipped at the field's edge, which pieces set a bomb off,
// and the eighteen frames of an explosion.
#include "common/sound_cues.h"
#include "stage_test_maps.h"

using namespace testmap;

namespace {

// Sets bombs off by running whole frames of the rules on small stages and reads the result from
// the stage and the logged effects. setUpStage takes terrain as text rows and objects in cell
// coordinates; the tests then wake a piece by writing its slots and advance with stepFrame or
// runScript, which also returns the effects of each frame. An object's place in the list is its
// index in the table, and the rules handle the table in that order, so some results depend on it.
class BombTest : public EngineTest {};

const std::vector<std::string> solidField(20, "#########################");

}  // namespace

TEST_F(BombTest, TheBlastIsFiveByFiveClippedAtTheFieldsEdge) {
    std::vector<std::string> rows = solidField;
    // The test works on its own copy of the field, and column 1 is opened down to row 17, where
    // the piece stands.
    for (int r = 0; r < 18; ++r) rows[r][1] = '.';   // a shaft down to the bomb
    setUpStage(rows, {{Piece1x1, 1, 17}, {Bomb, 1, 18}});
    stage.states[0].slot[SlotActivity] = 0;
    // The piece goes in with a sideways speed, so the zero read after the blast is a real change.
    stage.states[0].slot[SlotSpeedX] = 5;
    auto effects = runScript("1 0 0 0 -\n");
    EXPECT_EQ(effects[0], std::vector<int>{EffectBomb});
    for (int c = 0; c < FieldColumns; ++c)
        for (int r = 0; r < FieldRows; ++r) {
            // Around (1, 18) the hole would span columns -1 to 3 and rows 16 to 20; within the
            // field that leaves columns 0 to 3 and rows 16 to 19.
            const bool blown = c <= 3 && r >= 16;
            if (blown) {
                EXPECT_EQ(stage.terrain[cellIndex(c, r)].solid, 0) << c << "," << r;
                EXPECT_EQ(stage.terrain[cellIndex(c, r)].colour, stage.backdropColour);
            } else if (c != 1) {
                // Column 1 is left out because its rows above the hole were open from the start.
                EXPECT_NE(stage.terrain[cellIndex(c, r)].solid, 0) << c << "," << r;
            }
        }
    EXPECT_EQ(stage.objects[1].kind, Explosion);
    // The explosion takes over the bomb's table entry and moves 72 pixels left and up from its
    // cell, here to (-40, 504). Unlike the hole, its position is not clipped to the field.
    EXPECT_EQ(stage.objects[1].x, 32 - 72);
    EXPECT_EQ(stage.objects[1].y, 32 * 18 - 72);
    EXPECT_EQ(slots(1)[SlotFrame], 0);
    EXPECT_EQ(slots(0)[SlotSpeedX], 0);
    // The hole shows in the next frame's grid: the piece finds no support and falls.
    stepFrame(RawInput{});
    EXPECT_EQ(slots(0)[SlotAirborne], 1);
    // Frames 0..17 in eighteen updated frames, gone in the nineteenth.
    for (int frame = 1; frame <= 16; ++frame) stepFrame(RawInput{});
    EXPECT_EQ(stage.objects[1].kind, Explosion);
    EXPECT_EQ(slots(1)[SlotFrame], 17);
    stepFrame(RawInput{});
    EXPECT_EQ(stage.objects[1].kind, Removed);
}

TEST_F(BombTest, OnlyTheStandingAwakePieceRightAboveSetsItOff) {
    const std::vector<std::string> rows = {"", "", "", "", "", "", "", "", "", "", "#########################"};
    // The awake piece must come first in each list and the bomb last, since the loop below finds
    // them by those places. In the last case both are the same object.
    struct Case { const char* name; std::vector<MapObject> objects; int awake; int airborne; bool explodes; };
    const std::vector<Case> cases = {
        {"standing on it", {{Piece1x1, 5, 8}, {Bomb, 5, 9}}, 0, 0, true},
        {"in the air above it", {{Piece1x1, 5, 8}, {Bomb, 5, 9}}, 0, 1, false},
        {"on a sleeping piece on the bomb", {{Piece1x1, 5, 7}, {Piece1x1, 5, 8}, {Bomb, 5, 9}}, 0, 0, false},
        {"no piece awake", {{Piece1x1, 5, 8}, {Bomb, 5, 9}}, -1, 0, false},
        {"fourth cell of a wide piece", {{Piece4x1, 2, 8}, {Bomb, 5, 9}}, 0, 0, true},
        {"sleeping bomb piece under the awake piece", {{Piece1x1, 5, 8}, {BombPiece, 5, 9}}, 0, 0, true},
        {"awake bomb piece itself", {{BombPiece, 5, 9}}, 0, 0, false},
    };
    for (const Case& c : cases) {
        setUpStage(rows, c.objects);
        if (c.awake == 0) {
            stage.states[0].slot[SlotActivity] = 0;
            // The first two cases differ in this slot alone, so being in the air is what keeps the
            // bomb from going off.
            stage.states[0].slot[SlotAirborne] = c.airborne;
            stage.states[0].slot[SlotSpeedY] = -41;
        }
        stepFrame(RawInput{});
        const int bomb = int(c.objects.size()) - 1;
        EXPECT_EQ(stage.objects[bomb].kind == Explosion, c.explodes) << c.name;
    }
}

TEST_F(BombTest, TwoBombsUnderAWidePieceBothGoOffInOnePass) {
    const std::vector<std::string> rows = {"", "", "", "", "", "", "", "", "", "", "#########################"};
    // The piece covers columns 2 to 5 and so stands on both bombs, one before it in the table and
    // one after. The first blast reaches columns 1 to 5, the other bomb's cell included, yet that
    // bomb still goes off by itself.
    setUpStage(rows, {{Bomb, 3, 9}, {Piece4x1, 2, 8}, {Bomb, 5, 9}});
    stage.states[1].slot[SlotActivity] = 0;
    auto effects = runScript("1 0 0 0 -\n");
    EXPECT_EQ(stage.objects[0].kind, Explosion);
    EXPECT_EQ(stage.objects[2].kind, Explosion);
    EXPECT_EQ(effects[0], (std::vector<int>{EffectBomb, EffectBomb}));
}

TEST_F(BombTest, LandingOnABombSetsItOffInTheSamePassOnlyWhenTheBombComesLater) {
    const std::vector<std::string> rows = {"", "", "", "", "", "", "", "", "", "", "#########################"};
    struct Case { const char* name; bool bombFirst; int delay; };
    for (const Case& c : std::vector<Case>{{"bomb after the piece", false, 0}, {"bomb before the piece", true, 1}}) {
        std::vector<MapObject> objects = {{Piece1x1, 5, 4}};
        // Only the table order differs between the cases. A bomb after the piece sees it landed in
        // the same pass; a bomb before it has already had its turn and reacts one frame later.
        objects.insert(c.bombFirst ? objects.begin() : objects.end(), MapObject{Bomb, 5, 9});
        setUpStage(rows, objects);
        const int piece = c.bombFirst ? 1 : 0, bomb = c.bombFirst ? 0 : 1;
        stage.states[piece].slot[SlotActivity] = 0;   // awake, about to fall
        int landed = 0, exploded = 0;
        for (int frame = 1; frame <= 60 && !exploded; ++frame) {
            stepFrame(RawInput{});
            // The piece also counts as not airborne before its fall begins, so the first frame is
            // not taken for a landing.
            if (!landed && slots(piece)[SlotAirborne] == 0 && frame > 1) landed = frame;
            if (stage.objects[bomb].kind == Explosion) exploded = frame;
        }
        // Without a landing the difference below would mean nothing. If the bomb never goes off,
        // exploded stays 0 and the difference is negative, which fails both cases.
        ASSERT_GT(landed, 0) << c.name;
        EXPECT_EQ(exploded - landed, c.delay) << c.name;
    }
}
