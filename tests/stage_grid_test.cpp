// The occupancy grids: which objects make their cells solid, and when.
#include "stage_test_maps.h"

using namespace testmap;

namespace {

class GridTest : public EngineTest {};

// Goes through the columns and, within each, the rows. The result is compared as a list, so
// expected cells must be in that order: (4, 4) before (4, 5), and (10, 12) before (11, 12).
std::vector<std::pair<int, int>> solidCells() {
    std::vector<std::pair<int, int>> cells;
    for (int c = 0; c < FieldColumns; ++c)
        for (int r = 0; r < FieldRows; ++r)
            if (solidAt(c, r)) cells.push_back({c, r});
    return cells;
}

}  // namespace

TEST_F(GridTest, ObjectsMarkTheirCells) {
    using Cells = std::vector<std::pair<int, int>>;
    // slot and value overwrite one state slot before the rebuild; rows that need no special state
    // write 0 to slot 0. cells is the complete expected list, so a stray solid cell elsewhere
    // fails too.
    struct Case { const char* name; MapObject object; int slot, value; Cells cells; };
    const std::vector<Case> cases = {
        {"sleeping 1x1", {Piece1x1, 4, 4}, SlotActivity, -1, {{4, 4}}},
        {"awake 1x1", {Piece1x1, 4, 4}, SlotActivity, 0, {}},
        {"sleeping 1x3", {Piece1x3, 4, 4}, SlotActivity, -1, {{4, 4}, {4, 5}, {4, 6}}},
        {"sleeping 4x1", {Piece4x1, 10, 12}, SlotActivity, -1, {{10, 12}, {11, 12}, {12, 12}, {13, 12}}},
        {"wall extension 2", {Wall, 4, 3}, SlotExtension, 2, {{4, 3}, {4, 4}, {4, 5}, {4, 6}, {4, 7}}},
        {"present block", {SwitchBlockInverse, 4, 3}, SlotPresent, 1, {{4, 3}}},
        {"absent block", {SwitchBlock, 4, 3}, SlotPresent, 0, {}},
        {"beam block", {BeamBlock, 4, 3}, SlotPresent, 1, {{4, 3}}},
        {"emitter", {BeamEmitter + 2, 4, 3}, 0, 0, {{4, 3}}},
        {"glass", {Glass, 4, 3}, 0, 0, {{4, 3}}},
        {"bomb", {Bomb, 4, 3}, 0, 0, {{4, 3}}},
        {"goal", {Goal, 4, 3}, 0, 0, {}},
        {"switch", {Switch, 4, 3}, 0, 0, {}},
        {"board", {Board, 4, 3}, 0, 0, {}},
    };
    for (const Case& c : cases) {
        setUpStage({}, {c.object});
        // Set by hand after the setup and before rebuildGrids, so each row tests the grid rule
        // without stepping the game.
        stage.states[0].slot[c.slot] = c.value;
        // Goal and switch rows run with slot 0 at 1, replacing the 0 just written, and must still
        // leave their cell free.
        if (c.object.kind == Goal || c.object.kind == Switch) stage.states[0].slot[0] = 1;
        rebuildGrids();
        EXPECT_EQ(solidCells(), c.cells) << c.name;
        EXPECT_EQ(findGridFault(), nullptr) << c.name;
    }
}

TEST_F(GridTest, TheTerrainAloneDecidesUnderAnAbsentBlock) {
    // The fourth string is row 3, with ground at column 4, exactly where the block stands.
    setUpStage({"", "", "", "    #"}, {{SwitchBlock, 4, 3}});
    rebuildGrids();
    EXPECT_TRUE(solidAt(4, 3));
}

TEST_F(GridTest, ARebuildClearsTheBeams) {
    setUpStage({}, {{BeamEmitter + 1, 0, 3}});
    rebuildGrids();
    updateStage();
    // Shows first that the beam reached this cell; without it the 0 expected below would prove
    // nothing.
    ASSERT_EQ(stage.beamGrid[cellIndex(5, 3)].horizontal, 1);
    // Kind 10 is no emitter, and no update follows the rebuild, so the 0 has to come from
    // rebuildGrids itself.
    stage.objects[0].kind = 10;
    rebuildGrids();
    EXPECT_EQ(stage.beamGrid[cellIndex(5, 3)].horizontal, 0);
}

TEST_F(GridTest, ThePieceCheckFindsPiecesOutsideTheirBounds) {
    setUpStage({}, {{Piece1x1, 4, 4}});
    EXPECT_EQ(findPieceFault(), nullptr);
    // x is a pixel position, 15 for a piece in column 0, so 10 lies left of the first column.
    stage.objects[0].x = 10;
    EXPECT_NE(findPieceFault(), nullptr);
    // A removed piece is exempt, even with x still out of range.
    stage.objects[0].kind = Removed;
    EXPECT_EQ(findPieceFault(), nullptr);
    rebuildGrids();
    // The rebuild comes first, so this one mark, where nothing stands, is all the check can object
    // to.
    stage.solidGrid[cellIndex(7, 7)] = 1;
    EXPECT_NE(findGridFault(), nullptr);
}

// The kind families and their colours and directions, against the kind numbers of the map files.
TEST(KindFamilies, NameTheKindNumbers) {
    // The rows include numbers just outside a family, such as 4 and 8 around the boards. Colour
    // and direction count from a family's first kind and are 0 where a kind has none.
    struct Case { int kind; bool board, sw, wall, wallInverse, block, blockInverse, emitter; int colour, direction; };
    const Case cases[] = {
        {4, false, false, false, false, false, false, false, 0, 0},
        {5, true, false, false, false, false, false, false, 0, 0},
        {7, true, false, false, false, false, false, false, 2, 0},
        {8, false, false, false, false, false, false, false, 0, 0},
        {21, false, true, false, false, false, false, false, 1, 0},
        {25, false, false, true, false, false, false, false, 2, 0},
        {26, false, false, false, true, false, false, false, 0, 0},
        {30, false, false, false, false, true, false, false, 1, 0},
        {34, false, false, false, false, false, true, false, 2, 0},
        {35, false, false, false, false, false, false, false, 0, 0},
        {43, false, false, false, false, false, false, true, 0, 3},
        {45, false, false, false, false, false, false, false, 0, 1},   // a beam piece, file only
        {53, false, false, false, false, false, false, false, 2, 0},   // a clear block, file only
    };
    for (const Case& c : cases) {
        // Adds the kind to each failure message, as the checks below do not print it.
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(isBoardKind(c.kind), c.board);
        EXPECT_EQ(isSwitchKind(c.kind), c.sw);
        EXPECT_EQ(isWallKind(c.kind), c.wall);
        EXPECT_EQ(isWallInverseKind(c.kind), c.wallInverse);
        EXPECT_EQ(isAnyWallKind(c.kind), c.wall || c.wallInverse);
        EXPECT_EQ(isSwitchBlockKind(c.kind), c.block);
        EXPECT_EQ(isSwitchBlockInverseKind(c.kind), c.blockInverse);
        EXPECT_EQ(isBeamEmitterKind(c.kind), c.emitter);
        EXPECT_EQ(kindColour(c.kind), c.colour);
        EXPECT_EQ(kindDirection(c.kind), c.direction);
    }
}
