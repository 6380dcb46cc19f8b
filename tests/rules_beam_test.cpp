// Beams: casting through free cells and see-through objects, chains of beam pieces lit in one
// frame whatever the table order, and beam blocks.
#include <algorithm>

#include "stage_test_maps.h"

using namespace testmap;

namespace {

class BeamTest : public EngineTest {};

// The beam grid as text rows: '-' horizontal, '|' vertical, '+' both, '.' none.
std::vector<std::string> beamRows() {
    std::vector<std::string> rows(FieldRows, std::string(FieldColumns, '.'));
    for (int c = 0; c < FieldColumns; ++c)
        for (int r = 0; r < FieldRows; ++r) {
            const BeamCell& cell = stage.beamGrid[cellIndex(c, r)];
            rows[r][c] = cell.horizontal && cell.vertical ? '+' : cell.horizontal ? '-' : cell.vertical ? '|' : '.';
        }
    return rows;
}

}  // namespace

TEST_F(BeamTest, CastsStopAtSolidCellsAndPassThroughGlassLikeObjects) {
    struct Case { const char* name; std::string row5; std::vector<MapObject> objects; std::string expected; };
    const std::vector<Case> cases = {
        {"emitter in column 0 pointing left", "", {{BeamEmitter + 0, 0, 5}}, "........................."},
        {"three free cells then terrain", "    #", {{BeamEmitter + 1, 0, 5}}, ".---....................."},
        {"glass, a free cell, an emitter", "", {{BeamEmitter + 1, 0, 5}, {Glass, 2, 5}, {BeamEmitter + 3, 4, 5}},
         ".---....................."},
        {"glass piece and clear block", "",
         {{BeamEmitter + 1, 0, 5}, {GlassPiece, 3, 5}, {ClearSwitchBlock, 6, 5}, {Bomb, 9, 5}},
         ".--------................"},
        {"ordinary sleeping piece stops it", "  o", {{BeamEmitter + 1, 0, 5}, {Piece1x1, 2, 5}},
         ".-......................."},
        {"an absent opaque block lets it pass", "", {{BeamEmitter + 1, 0, 5}, {SwitchBlock, 2, 5}, {Glass, 24, 5}},
         ".------------------------"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> rows(6);
        rows[5] = c.row5;
        setUpStage(rows, c.objects);
        if (std::string(c.name) == "glass piece and clear block") stage.states[2].slot[SlotPresent] = 1;
        stepFrame(RawInput{});
        EXPECT_EQ(beamRows()[5], c.expected) << c.name;
    }
}

TEST_F(BeamTest, AChainOfBeamPiecesIsLitInOneFrameWhateverTheTableOrder) {
    // Emitter (0, 2) right -> beam piece (6, 2) down -> (6, 8) right -> (12, 8) up.
    const std::vector<MapObject> chain = {
        {BeamEmitter + 1, 0, 2}, {BeamPiece + 3, 6, 2}, {BeamPiece + 1, 6, 8}, {BeamPiece + 2, 12, 8}};
    const std::vector<std::string> expected = {
        "............|............", "............|............", ".------.....|............",
        "......|.....|............", "......|.....|............", "......|.....|............",
        "......|.....|............", "......|.....|............", "......|------............",
        ".........................",
    };
    std::vector<int> order = {0, 1, 2, 3};
    do {
        std::vector<MapObject> objects;
        for (int i : order) objects.push_back(chain[i]);
        setUpStage({}, objects);
        stepFrame(RawInput{});
        const std::vector<std::string> rows = beamRows();
        for (int r = 0; r < int(expected.size()); ++r)
            EXPECT_EQ(rows[r], expected[r]) << "row " << r << ", order " << order[0] << order[1] << order[2] << order[3];
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST_F(BeamTest, AWokenBeamPieceStopsRelayingAndTheBeamRunsThroughIt) {
    setUpStage({"", "", "", "#########################"}, {{BeamEmitter + 1, 0, 2}, {BeamPiece + 2, 6, 2}});
    stepFrame(RawInput{});
    EXPECT_EQ(beamRows()[1], "......|..................");
    EXPECT_EQ(beamRows()[2], ".------..................");
    stepFrame(RawInput{6 * 32 + 15, 2 * 32 + 15, 1, "-"});   // wake it
    ASSERT_EQ(slots(1)[SlotActivity], 0);
    stepFrame(RawInput{});
    EXPECT_EQ(beamRows()[1], ".........................");
    EXPECT_EQ(beamRows()[2], ".------------------------");
}

TEST_F(BeamTest, ABeamBlockAppearsInTheFrameABeamCrossesItAndGoesWithoutOne) {
    std::vector<std::string> rows(6);
    rows[5] = "";
    setUpStage(rows, {{BeamEmitter + 1, 0, 5}, {BeamBlock, 4, 5}, {Piece1x1, 2, 5}, {BeamBlock, 10, 0}});
    stage.terrain[cellIndex(2, 5)].solid = 0;
    // The piece at (2, 5) blocks the beam while it sleeps.
    stepFrame(RawInput{});
    EXPECT_EQ(slots(1)[SlotPresent], 0);
    stepFrame(RawInput{2 * 32 + 15, 5 * 32 + 15, 1, "-"});   // wake it: it starts to fall
    stepFrame(RawInput{});
    EXPECT_EQ(slots(1)[SlotPresent], 1);                       // present in the first lit frame
    EXPECT_EQ(beamRows()[5], ".------------------------");    // and the beam passes on behind it
    EXPECT_EQ(slots(3)[SlotPresent], 0);
}

TEST_F(BeamTest, ABeamBlockStaysWhileAPieceStandsOnIt) {
    std::vector<std::string> rows = {"", "", "", "", "", "", "#########################"};
    setUpStage(rows, {{BeamEmitter + 1, 0, 6}, {BeamBlock, 4, 5}, {Piece1x1, 4, 4}, {BeamEmitter + 3, 4, 0}});
    // The downward emitter's beam stops at the sleeping piece at (4, 4); the block sees no beam
    // and is absent. Give it presence and check that the piece keeps it.
    stage.states[1].slot[SlotPresent] = 1;
    runScript("3 0 0 0 -\n");
    EXPECT_EQ(slots(1)[SlotPresent], 1);
    EXPECT_EQ(stage.objects[2].y, 32 * 4 + 31);
}
