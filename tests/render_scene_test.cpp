// Pixel tests of the terrain pass and the four object passes on the headless canvas.
#include <cstring>

#include "render_fixture_test.h"
#include "rules/rules.h"

using namespace renderfixture;

namespace {

// Draws a hand-made stage and compares the canvas with expected pixels. The tests fill the global
// stage through addObject and slot, call drawTerrain or drawObjects, and probe single pixels
// against colours worked out with blend and cellColour, or compare whole canvases. The stage, the
// canvas, the presentation state and the loaded pictures are all global, so a test that draws
// several cases has to reset what it reuses. The last test runs outside the fixture, because it
// starts the kit itself and replaces the loaded pictures.
class SceneDrawing : public DrawingTest {};

// Appends to the end of the table, so the order of calls is the table order. Positions are pixels:
// a block is placed by its top-left corner, while a piece in cell (c, r) stands at (15 + 32 * c,
// 31 + 32 * r). The state is reset, so slots a test does not set start from their defaults.
int addObject(int kind, int x, int y) {
    const int i = stage.objectCount++;
    stage.objects[i] = StageObject{x, y, kind};
    stage.states[i] = ObjectState{};
    return i;
}

// Returns a reference into the stage, so an assignment to it changes the object's state directly.
int& slot(int index, int s) { return stage.states[index].slot[s]; }

TEST_F(SceneDrawing, TerrainCellsGridLinesAndBeamMarks) {
    // The ground is neither black nor grey, so a half-transparent line over it gives another
    // colour than the same line over black.
    const uint32_t ground = 0x4080C0;
    stage.terrain[cellIndex(2, 3)] = TerrainCell{0x000000, 0};   // empty, black
    stage.terrain[cellIndex(3, 3)] = TerrainCell{0x000000, 1};   // solid, black
    stage.terrain[cellIndex(4, 3)] = TerrainCell{ground, 1};
    stage.beamGrid[cellIndex(5, 5)].vertical = 1;
    stage.beamGrid[cellIndex(6, 5)].horizontal = 1;
    stage.beamGrid[cellIndex(7, 5)] = BeamCell{1, 1};
    drawTerrain();
    // Grid lines are mixed at alpha 128 with the fill below them: grey 196 for empty cells, grey
    // 128 for solid ones. Both cells probed for these are black, hence the 0 as the colour
    // underneath.
    const uint32_t light = blend(0xC4C4C4, 0, 128), dark = blend(0x808080, 0, 128);
    // Cell (2, 3) covers pixels 64 to 95 across and 96 to 127 down, and its line lies on its own
    // outermost pixels. Marks are probed at cell centres, such as 32 * 5 + 16 = 176.
    const Probe probes[] = {
        {64, 100, light, "left edge of an empty cell"},
        {95, 100, light, "right edge of an empty cell"},
        {70, 96, light, "top edge of an empty cell"},
        {70, 127, light, "bottom edge of an empty cell"},
        {70, 100, 0x000000, "inside an empty cell"},
        {96, 100, dark, "left edge of a solid cell"},
        {127, 127, dark, "corner of a solid cell"},
        {110, 110, 0x000000, "inside a solid cell"},
        {128, 110, blend(0x808080, ground, 128), "grid line over coloured ground"},
        {140, 110, ground, "coloured ground"},
        {176, 176, cellColour(PicBeamMarks, 0), "vertical beam mark"},
        {208, 176, cellColour(PicBeamMarks, 1), "horizontal beam mark"},
        {240, 176, cellColour(PicBeamMarks, 1), "both marks: horizontal on top"},
        {160, 176, light, "the mark's transparent border keeps the grid line"},
    };
    EXPECT_PROBES(probes);
}

TEST_F(SceneDrawing, GoalFrameFollowsItsPulse) {
    struct Case {
        int pulse;
        uint32_t frame;
    };
    // The green part equals the pulse up to 196 and then falls as 392 - pulse: 197 gives 195
    // (0xC3) and 391 gives 1. The cases sit on both sides of the turn and at both ends.
    const Case cases[] = {{0, 0xFF0000}, {196, 0xFFC400}, {197, 0xFFC300}, {391, 0xFF0100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pulse);
        // Both the table and the canvas are emptied, or the goal and the pixels of the case before
        // would still be there.
        clearStage();
        kitClear();
        const int goal = addObject(Goal, 320, 160);
        slot(goal, SlotPulse) = c.pulse;
        drawObjects();
        // The goal's cell spans 320 to 351 across. The outer frame is its edge and the inner frame
        // lies one pixel further in, at 321 and 350, both in the pulse colour.
        const Probe probes[] = {
            {320, 160, c.frame, "outer frame"},
            {351, 191, c.frame, "outer frame, far corner"},
            {321, 170, c.frame, "inner frame"},
            {350, 170, c.frame, "inner frame, right"},
            {336, 176, cellColour(PicGoal, 0), "goal picture"},
            {319, 170, 0x000000, "outside"},
        };
        EXPECT_PROBES(probes);
    }
}

// The objects stand apart, so each probe sees a single picture. The expected cell numbers show how
// kind, colour and state together choose the picture.
TEST_F(SceneDrawing, GimmickPicturesByKindAndState) {
    // The wall's lower part is drawn 96 pixels below the anchor, from row 64 + 96 = 160, and is
    // 104 rows high, so 263 is its last row. Its picture is cell 3 + colour, here 4, while the
    // head uses the colour itself.
    const int wallDown = addObject(Wall + 1, 64, 64);          // colour 1, fully slid
    slot(wallDown, SlotSlide) = 96;
    // At slide 0 the lower part starts at the anchor row and hides the head: rows 64 to 167 show
    // cell 3 + 2 = 5.
    addObject(WallInverse + 2, 128, 64);                       // colour 2, slide 0
    const int block = addObject(SwitchBlockInverse + 1, 192, 64);   // kind 33
    slot(block, SlotPresent) = 1;
    slot(block, SlotSeeThrough) = 1;
    addObject(SwitchBlock, 224, 64);                           // absent: still drawn
    // A pressed switch takes the cell three after its released one, so colour 2 gives 5.
    const int pressed = addObject(Switch + 2, 256, 64);
    slot(pressed, SlotPressed) = 1;
    addObject(Switch, 288, 64);
    addObject(BeamEmitter + int(BeamDown), 320, 64);
    const int beamBlock = addObject(BeamBlock, 352, 64);
    slot(beamBlock, SlotPresent) = 1;
    addObject(Glass, 384, 64);
    addObject(10, 416, 64);                                    // inert kind: never drawn
    addObject(Removed, 448, 64);
    // An explosion changes its picture every three frames: 17 / 3 = 5 and 3 / 3 = 1 in whole
    // numbers.
    const int late = addObject(Explosion, 0, 400);
    slot(late, SlotFrame) = 17;
    const int early = addObject(Explosion, 300, 400);
    slot(early, SlotFrame) = 3;
    drawObjects();
    const Probe probes[] = {
        {70, 159, cellColour(PicWall, 1), "wall head above its slid lower part"},
        {70, 160, cellColour(PicWall, 4), "lower part 96 pixels down"},
        {70, 263, cellColour(PicWall, 4), "lower part's last row"},
        {70, 264, 0x000000, "below the lower part"},
        {134, 64, cellColour(PicWall, 5), "slide 0: lower part over the head"},
        {134, 167, cellColour(PicWall, 5), "slide 0: lower part's last row"},
        {134, 168, 0x000000, "slide 0: below the wall"},
        {200, 70, cellColour(PicSwitchBlock, 10), "present see-through inverse block: cell 10"},
        {230, 70, cellColour(PicSwitchBlock, 0), "absent block: cell 0"},
        {262, 70, cellColour(PicSwitch, 5), "pressed switch of colour 2: cell 5"},
        {294, 70, cellColour(PicSwitch, 0), "released switch of colour 0"},
        {326, 70, blend(cellColour(PicBeam, 3), 0, 128), "downward emitter, with its alpha"},
        {358, 70, cellColour(PicBeamBlock, 1), "present beam block"},
        {390, 70, blend(cellColour(PicGlass, 0), 0, 128), "glass, see-through"},
        {420, 70, 0x000000, "inert kind"},
        {452, 70, 0x000000, "removed object"},
        {88, 488, cellColour(PicExplosion, 5), "explosion frame 17: picture 5"},
        {388, 488, cellColour(PicExplosion, 1), "explosion frame 3: picture 1"},
    };
    EXPECT_PROBES(probes);
}

TEST_F(SceneDrawing, BombRangeBoxesFadeInward) {
    addObject(Bomb, 160, 160);
    drawObjects();
    const uint32_t red = 0xFF0000;
    // The range is the bomb's cell with two cells on every side, 160 - 64 = 96 to 160 + 95 = 255.
    // Eight boxes lie one inside another, each one pixel further in and 16 lower in alpha: the
    // fifth, at 100, has 196 - 4 * 16 = 132, and the eighth, at 103, has 84.
    const Probe probes[] = {
        {176, 176, cellColour(PicBomb, 0), "bomb block drawn opaque"},
        {95, 180, 0x000000, "outside the outer box"},
        {96, 180, blend(red, 0, 196), "outer box, left"},
        {255, 180, blend(red, 0, 196), "outer box, right"},
        {180, 96, blend(red, 0, 196), "outer box, top"},
        {180, 255, blend(red, 0, 196), "outer box, bottom"},
        {256, 180, 0x000000, "right of the outer box"},
        {97, 180, blend(red, 0, 180), "second box"},
        {100, 180, blend(red, 0, 132), "fifth box"},
        {103, 180, blend(red, 0, 84), "innermost box, left"},
        {248, 180, blend(red, 0, 84), "innermost box, right"},
        {180, 248, blend(red, 0, 84), "innermost box, bottom"},
        {104, 180, 0x000000, "inside the range"},
    };
    EXPECT_PROBES(probes);
}

TEST_F(SceneDrawing, BoardSqueezedBetweenRiseAndAnchor) {
    // The anchor is the row just below the board. With rise 64 it fills rows 224 - 64 = 160 to
    // 223, and it is 224 pixels wide, columns 64 to 287.
    const int board = addObject(Board + 1, 64, 224);
    slot(board, SlotRise) = 64;
    addObject(Board, 400, 224);                                // rise 0: nothing shows
    drawObjects();
    const uint32_t colour = cellColour(PicBoard, 1);
    const Probe probes[] = {
        {64, 160, colour, "top-left"},
        {287, 223, colour, "bottom-right"},
        {63, 200, 0x000000, "left of it"},
        {288, 200, 0x000000, "right of it"},
        {100, 159, 0x000000, "above it"},
        {100, 224, 0x000000, "below its anchor row"},
        {500, 223, 0x000000, "a board of rise 0"},
    };
    EXPECT_PROBES(probes);
}

TEST_F(SceneDrawing, PassesLayerPiecesBetweenBlocksAndSwitches) {
    // A sleeping piece on a switch, under a risen board; another in front of a wall.
    const int piece = addObject(Piece1x1, 335, 351);
    // Activity -1 marks a sleeping piece.
    slot(piece, SlotActivity) = -1;
    slot(piece, SlotColour0) = 0x20A020;
    addObject(Switch + 1, 320, 320);
    const int covered = addObject(Piece1x1, 15 + 32 * 20, 31 + 32 * 4);
    slot(covered, SlotActivity) = -1;
    slot(covered, SlotColour0) = 0x20A020;
    // A rise of 128 above row 6 covers rows 2 to 5, and the seven-cell width covers columns 18 to
    // 24, so the piece at (20, 4) lies behind the board.
    const int board = addObject(Board + 2, 32 * 18, 32 * 6);
    slot(board, SlotRise) = 128;
    // The wall at slide 0 reaches from pixel row 384 to 487, so the probe at 32 * 14 + 16 = 464
    // falls where piece and wall overlap. Of the three overlaps, this is the one where table order
    // and layer order disagree.
    const int front = addObject(Piece1x1, 15 + 32 * 2, 31 + 32 * 14);
    slot(front, SlotActivity) = -1;
    slot(front, SlotColour0) = 0x20A020;
    addObject(Wall, 64, 32 * 12);                              // later in the table, yet below
    // Each piece kind is drawn with its own size.
    const int tall = addObject(Piece1x3, 15 + 32 * 6, 31 + 32 * 17);
    // A piece is anchored at its leftmost column and bottom row: the tall one fills rows 15 to 17
    // of column 6, the wide one columns 8 to 11 of row 17. Different colours per cell show which
    // slot paints which cell.
    const int wide = addObject(Piece4x1, 15 + 32 * 8, 31 + 32 * 17);
    for (int i : {tall, wide}) {
        slot(i, SlotActivity) = -1;
        slot(i, SlotColour0) = 0x102030;
        slot(i, SlotColour1) = 0x203040;
        slot(i, SlotColour2) = 0x304050;
        slot(i, SlotColour3) = 0x405060;
    }
    drawObjects();
    const Probe probes[] = {
        {336, 336, cellColour(PicSwitch, 1), "switch over the piece standing on it"},
        {32 * 20 + 16, 32 * 4 + 16, cellColour(PicBoard, 2), "board over the piece behind it"},
        {32 * 2 + 16, 32 * 14 + 16, 0x20A020, "piece over the wall"},
        {32 * 6 + 16, 32 * 15 + 16, 0x102030, "Piece1x3: top cell"},
        {32 * 6 + 16, 32 * 17 + 16, 0x304050, "Piece1x3: third cell"},
        {32 * 6 + 16, 32 * 14 + 16, 0x000000, "Piece1x3: nothing above"},
        {32 * 11 + 16, 32 * 17 + 16, 0x405060, "Piece4x1: fourth cell"},
        {32 * 11 + 31, 32 * 17 + 16, 0x000000, "Piece4x1: its frame on the last column"},
        {32 * 12 + 8, 32 * 17 + 16, 0x000000, "Piece4x1: nothing beyond"},
    };
    EXPECT_PROBES(probes);
}

TEST_F(SceneDrawing, OutlinePulseAdvancesByThreeAndWraps) {
    // The pulse counts modulo 512: 510 + 3 = 513 becomes 1, and 511 + 3 becomes 2. It moves on
    // once per drawObjects call, even though no object is added here, so a second call in one
    // frame would speed it up.
    const int cases[][2] = {{0, 3}, {507, 510}, {510, 1}, {511, 2}};
    for (const auto& c : cases) {
        presentation.outlinePulse = c[0];
        drawObjects();
        EXPECT_EQ(presentation.outlinePulse, c[1]) << "from " << c[0];
    }
}

TEST_F(SceneDrawing, DrawingLeavesTheStageAsItWasButTheStepMark) {
    // One of every drawn kind, with a piece that stepped this frame.
    const int goal = addObject(Goal, 0, 0);
    slot(goal, SlotPulse) = 50;
    const int walker = addObject(Piece1x2, 111, 223);
    slot(walker, SlotActivity) = 12;
    slot(walker, SlotColour0) = 0x102030;
    // This is facing 1 with the step mark of 100 added. Drawing takes the mark off an awake piece.
    slot(walker, SlotFacing) = 101;
    const int sleeper = addObject(Piece4x1, 15 + 32 * 10, 31 + 32 * 15);
    slot(sleeper, SlotActivity) = -1;
    slot(sleeper, SlotFacing) = 100;                           // asleep: left alone
    const int bombPiece = addObject(Piece1x1, 15 + 32 * 12, 31 + 32 * 3);
    slot(bombPiece, SlotActivity) = -1;
    slot(bombPiece, SlotColour0) = MarkerBomb;
    // The modulo keeps every kind within columns 0 to 19. Overlaps do not matter, because no pixel
    // is probed here.
    for (int kind : {Board, Switch, Wall, WallInverse, SwitchBlock, SwitchBlockInverse, Bomb, BeamEmitter,
                     BeamBlock, Glass, Explosion}) {
        addObject(kind, 32 * (kind % 20), 32 * 8);
    }
    stage.terrain[17] = TerrainCell{0x808080, 1};
    stage.beamGrid[40].vertical = 1;
    // The bomb piece covers x 384 to 415 and y 96 to 127, so whatever is drawn for the piece under
    // the mouse is held to the same rule.
    input.mouseX = 390;                                        // over the bomb piece
    input.mouseY = 100;
    // The copy is taken after all the setup, so any difference found later comes from the two
    // drawing calls.
    Stage before = stage;
    drawTerrain();
    drawObjects();
    // The one permitted change is made in the copy, and the whole struct is then compared, so a
    // write to any other field fails the test.
    before.states[walker].slot[SlotFacing] = 1;
    EXPECT_EQ(std::memcmp(&before, &stage, sizeof(Stage)), 0);
}

// The terrain pass as every cell's own steps, drawn afresh: fill, half-transparent grid line,
// beam marks. The pass keeps the fills and lines in a layer; its frames must equal these.
std::vector<uint32_t> freshTerrain() {
    kitClear();
    for (int c = 0; c < FieldColumns; ++c) {
        for (int r = 0; r < FieldRows; ++r) {
            const int x = 32 * c, y = 32 * r;
            const TerrainCell& cell = stage.terrain[cellIndex(c, r)];
            // The right and bottom bounds are exclusive: x + 32 is already the next cell's first
            // pixel.
            kitDrawBox(x, y, x + 32, y + 32, cell.colour, true);
            kitSetBlendMode(KitBlendAlpha, 128);
            kitDrawBox(x, y, x + 32, y + 32, cell.solid ? kitColour(128, 128, 128) : kitColour(196, 196, 196), false);
            // The blend mode stays set until changed. Left on, it would make the marks and the
            // next cell's fill half transparent too.
            kitSetBlendMode(KitBlendNone, 0);
            // Vertical comes before horizontal, so the horizontal mark ends on top where a cell
            // has both.
            if (stage.beamGrid[cellIndex(c, r)].vertical) kitDrawImage(x, y, drawingResources.beamMarks[0], true);
            if (stage.beamGrid[cellIndex(c, r)].horizontal) kitDrawImage(x, y, drawingResources.beamMarks[1], true);
        }
    }
    // The pixels are copied out because the next drawing reuses the canvas.
    return std::vector<uint32_t>(kitCanvasPixels(), kitCanvasPixels() + KitScreenWidth * KitScreenHeight);
}

// Clears first, as freshTerrain does, so neither result depends on what was drawn before and a
// comparison may evaluate the two in either order.
std::vector<uint32_t> drawnTerrain() {
    kitClear();
    drawTerrain();
    return std::vector<uint32_t>(kitCanvasPixels(), kitCanvasPixels() + KitScreenWidth * KitScreenHeight);
}

// Hooks that do nothing, so that updateStage can run here for its effect on the stage alone.
void noEffect(int) {}
void noClear() {}

TEST_F(SceneDrawing, KeptTerrainLayerEqualsAFreshDrawingAfterABombBlowsCells) {
    // Ground in many colours below row 10, backdrop above; a piece standing on a bomb at (12, 10).
    stage.backdropColour = 0x203040;
    // Every ground cell gets its own colour, so a fill kept for the wrong cell would show up in
    // the comparison.
    for (int c = 0; c < FieldColumns; ++c)
        for (int r = 0; r < FieldRows; ++r)
            stage.terrain[cellIndex(c, r)] = r >= 10 ? TerrainCell{kitColour(9 * c, 12 * r, 200 - 7 * c), 1}
                                                     : TerrainCell{stage.backdropColour, 0};
    const int piece = addObject(Piece1x1, 15 + 32 * 12, 31 + 32 * 9);
    // Activity 0 is an awake, idle piece; a sleeping one would not set the bomb off.
    slot(piece, SlotActivity) = 0;
    slot(piece, SlotColour0) = 0x808000;
    // The blast opens two cells to each side: columns 10 to 14 and rows 8 to 12. Cell (12, 11),
    // with its marks, and cell (10, 11), probed at the end, both lie inside.
    const int bomb = addObject(Bomb, 32 * 12, 32 * 10);
    stage.beamGrid[cellIndex(12, 11)] = BeamCell{1, 1};   // marks on a cell the bomb will blow
    stage.beamGrid[cellIndex(3, 4)].vertical = 1;

    EXPECT_EQ(drawnTerrain(), freshTerrain()) << "first drawing, into a new layer";
    stage.beamGrid[cellIndex(3, 4)] = BeamCell{0, 1};     // the marks change without the cells
    EXPECT_EQ(drawnTerrain(), freshTerrain()) << "marks of another frame over the kept layer";

    const RuleHooks savedHooks = ruleHooks;
    ruleHooks = RuleHooks{&noEffect, &noClear};
    // The stage was filled by hand, so the grids have to be built from it before the rules run.
    rebuildGrids();
    updateStage();
    // Restored before the ASSERT lines, since a failing ASSERT leaves the test at once and the
    // empty hooks would stay in place.
    ruleHooks = savedHooks;
    ASSERT_EQ(stage.objects[bomb].kind, Explosion) << "the bomb did not go off";
    ASSERT_EQ(stage.terrain[cellIndex(12, 11)].solid, 0);
    ASSERT_EQ(stage.terrain[cellIndex(12, 11)].colour, stage.backdropColour);
    stage.beamGrid[cellIndex(12, 11)] = BeamCell{1, 1};
    const std::vector<uint32_t> afterBlast = drawnTerrain();
    EXPECT_EQ(afterBlast, freshTerrain()) << "the frame after the blast";
    // This is the centre of cell (10, 11), pixel (336, 368), clear of grid lines and marks. The
    // mask drops the top byte, which is not part of the colour.
    EXPECT_EQ(afterBlast[(32 * 11 + 16) * KitScreenWidth + 32 * 10 + 16] & 0xFFFFFF, stage.backdropColour)
        << "a blown cell shows the backdrop in the same frame";

    // A plain assignment does not tell the layer anything, so the terrain pass has to notice the
    // changed cells itself.
    stage = Stage{};                                      // another stage: all cells change
    EXPECT_EQ(drawnTerrain(), freshTerrain()) << "a new stage";
}

TEST(SceneDrawingResources, FailedLoadsAreNotRetried) {
    ASSERT_TRUE(startHeadlessKit());
    // The folder holds no pictures, so every load from it fails and leaves -1 as the handle.
    const std::filesystem::path empty = fixtureFolder() / "empty";
    std::filesystem::create_directories(empty);
    loadFixturePictures(empty);
    EXPECT_EQ(drawingResources.goal, -1);
    EXPECT_EQ(drawingResources.glass, -1);
    EXPECT_EQ(drawingResources.beamMarks[0], -1);
    EXPECT_EQ(drawingResources.miniDigits[0], -1);
    EXPECT_EQ(drawingResources.stageLabel, -1);
    EXPECT_EQ(drawingResources.guides[0], -1);
    EXPECT_EQ(drawingResources.guides[3], -1);
    // With the pictures now present, the drawing still does not try again.
    const std::filesystem::path back = std::filesystem::current_path();
    // Working from the fixture folder, a load by relative path could find its picture now, so a
    // handle still at -1 means that none was tried.
    std::filesystem::current_path(fixtureFolder());
    stage = Stage{};
    drawTerrain();
    drawObjects();
    std::filesystem::current_path(back);
    EXPECT_EQ(drawingResources.goal, -1);
    EXPECT_EQ(drawingResources.beamMarks[0], -1);
    // An explicit load does replace the failed handles, and it gives tests that run later in this
    // process their pictures back.
    loadFixturePictures();
    EXPECT_GT(drawingResources.goal, 0);
    EXPECT_GT(drawingResources.switchBlocks[11], 0);
    EXPECT_GT(drawingResources.guides[3], 0);
}

}  // namespace
