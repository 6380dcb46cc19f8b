// Pixel tests of piece drawing: bodies, outlines asleep and awake, hover colours, legs and poses.
#include "render_fixture_test.h"

using namespace renderfixture;

namespace {

// Places pieces straight into the stage arrays, calls drawPiece for them and probes single pixels
// of the result. Position, activity, facing and colours come from the piece's slots, while the
// hover and the inner line also depend on the shared input and presentation. Loops over cases
// clear both stage and canvas, so that neither pieces nor pixels carry over. Expected positions
// follow from the piece's anchor: x is 15 pixels right of its left edge, y is its bottom row when
// at rest.
class PieceDrawing : public DrawingTest {};

// One colour per cell, in slot order: top to bottom in a tall piece, left to right in a wide one.
// They differ from the black, white, red and blue of the frames, so a probe can tell body from
// outline.
constexpr uint32_t Top = 0x206040, Second = 0x604020, Third = 0x402060, Fourth = 0x606020;

// Appends a piece and returns the index that drawPiece takes. Activity -1 means asleep, 0 or more
// awake. All four colour slots are filled whatever the kind, so a one-cell piece simply leaves the
// rest unused.
int addPiece(int kind, int x, int y, int activity, int facing = 0) {
    const int i = stage.objectCount++;
    stage.objects[i] = StageObject{x, y, kind};
    stage.states[i] = ObjectState{};
    int* s = stage.states[i].slot;
    s[SlotActivity] = activity;
    s[SlotColour0] = int(Top);
    s[SlotColour1] = int(Second);
    s[SlotColour2] = int(Third);
    s[SlotColour3] = int(Fourth);
    s[SlotFacing] = facing;
    return i;
}

TEST_F(PieceDrawing, SleepingTallPieceSitsInItsCellsWithItsFrame) {
    // The anchor (111, 223) puts the piece at columns 96 to 127 and rows 160 to 223; its two cells
    // meet between rows 191 and 192.
    const int piece = addPiece(Piece1x2, 111, 223, -1);
    drawPiece(piece, 1, 2);
    const Probe probes[] = {
        {96, 160, 0x000000, "outer frame, top-left"},
        {127, 223, 0x000000, "outer frame, bottom-right"},
        {127, 190, 0x000000, "outer frame, right column 127"},
        {97, 161, 0x000000, "inset 1"},
        {98, 162, 0xFFFFFF, "inset 2 white"},
        {125, 221, 0xFFFFFF, "inset 2 white, bottom-right"},
        {99, 163, Top, "inset 3 invisible at pulse 0"},
        {110, 170, Top, "top cell"},
        {110, 200, Second, "bottom cell"},
        {95, 170, 0x000000, "left of the piece"},
        {128, 170, 0x000000, "right of the piece"},
        {110, 159, 0x000000, "above the piece"},
        {110, 224, 0x000000, "below the piece"},
    };
    EXPECT_PROBES(probes);
}

TEST_F(PieceDrawing, HoverFrameShowsWhetherAClickWouldWake) {
    // Another piece in the air makes every sleeping piece unwakeable.
    struct Case {
        int mouseX, mouseY;
        bool otherAirborne;
        uint32_t frame;
        uint32_t inset2;
        const char* what;
    };
    // Hovering colours insets 0 and 1 and leaves the body colour at inset 2, where an unhovered
    // sleeper has its white line. The hover area is exactly the piece's pixels, both end pixels
    // included.
    const Case cases[] = {
        {127, 223, false, 0xFF0000, Top, "last pixel of the piece, can wake: red"},
        {96, 160, false, 0xFF0000, Top, "first pixel of the piece, can wake: red"},
        {127, 223, true, 0x0000FF, Top, "a piece in the air: blue"},
        {128, 223, false, 0x000000, 0xFFFFFF, "just right of the piece: not hovered"},
        {127, 224, false, 0x000000, 0xFFFFFF, "just below the piece: not hovered"},
        {95, 160, false, 0x000000, 0xFFFFFF, "just left of the piece: not hovered"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearStage();
        kitClear();
        const int piece = addPiece(Piece1x2, 111, 223, -1);
        // This piece is awake in every case but airborne in just one, which shows that being awake
        // alone does not stop the sleeper from being wakeable.
        const int other = addPiece(Piece1x1, 15 + 32 * 15, 31 + 32 * 5, 3);
        stage.states[other].slot[SlotAirborne] = c.otherAirborne ? 1 : 0;
        input.mouseX = c.mouseX;
        input.mouseY = c.mouseY;
        drawPiece(piece, 1, 2);
        const Probe probes[] = {
            {96, 160, c.frame, "inset 0"},
            {97, 200, c.frame, "inset 1"},
            {98, 170, c.inset2, "inset 2"},
        };
        EXPECT_PROBES(probes);
    }
}

TEST_F(PieceDrawing, PulsingInnerLineFollowsOutlinePulse) {
    struct Case {
        int pulse, opacity;
    };
    // Opacity rises with the pulse up to 255, then falls as 512 - pulse: 300 gives 212 and 511
    // gives 1. At 256 the result would be 256, so it is capped at 255.
    const Case cases[] = {{0, 0}, {128, 128}, {255, 255}, {256, 255}, {300, 212}, {511, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pulse);
        clearStage();
        kitClear();
        const int sleeper = addPiece(Piece1x1, 15, 31, -1);
        const int awake = addPiece(Piece1x1, 15 + 32 * 5, 31 + 32 * 5, 3);
        presentation.outlinePulse = c.pulse;
        drawPiece(sleeper, 1, 1);
        drawPiece(awake, 1, 1);
        // Awake: body top-left (160, 153); inset 2 is white over the body.
        const Probe probes[] = {
            {3, 10, blend(0x000000, Top, c.opacity), "asleep: black line at inset 3"},
            {162, 170, blend(0xFFFFFF, Top, c.opacity), "awake: white line at inset 2"},
        };
        EXPECT_PROBES(probes);
        // Both pieces were drawn from the same pulse value. If drawing advanced it, the opacity
        // would depend on how many pieces came before.
        EXPECT_EQ(presentation.outlinePulse, c.pulse) << "drawPiece does not advance the pulse";
    }
}

TEST_F(PieceDrawing, AwakeWidePieceStandsOnLegsAndBobs) {
    const uint32_t leg = cellColour(PicLeg, 0), toe = toeColour(PicLeg, 0);
    struct Case {
        int activity, facing;
        int bodyTop;
        int legLeft[2], legTop[2];
        bool mirrored;
        int facingAfter;
        const char* what;
    };
    // At rest the body would start at row 320, so it is lifted by 7, or by 6 at activity 25.
    // Facing 100 and 101 are steps to the right and left: the legs spread by one pixel each, one
    // of them is raised by a pixel, the body stays at the higher position, and drawing turns the
    // value back into plain facing 0 or 1.
    const Case cases[] = {
        {5, 0, 313, {0, 111}, {343, 343}, false, 0, "standing, activity 5"},
        {25, 0, 314, {0, 111}, {343, 343}, false, 0, "standing, activity 25: one pixel lower"},
        {25, 1, 314, {0, 111}, {343, 343}, true, 1, "standing facing left: legs mirrored"},
        {25, 100, 313, {-1, 112}, {343, 342}, false, 0, "stepped right"},
        {5, 101, 313, {-1, 112}, {342, 343}, true, 1, "stepped left"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearStage();
        kitClear();
        const int piece = addPiece(Piece4x1, 15, 351, c.activity, c.facing);
        // At full pulse the inner line is solid white, as the inset 2 probe expects; at pulse 0
        // the body colour would show there instead.
        presentation.outlinePulse = 255;
        drawPiece(piece, 4, 1);
        EXPECT_EQ(stage.states[piece].slot[SlotFacing], c.facingAfter);
        const int y = c.bodyTop;
        std::vector<Probe> probes = {
            {0, y - 1, 0x000000, "above the body"},
            {0, y, 0xFF0000, "inset 0 red"},
            {127, y + 31, 0xFF0000, "inset 0 red, bottom-right"},
            {1, y + 1, 0xFF0000, "inset 1 red"},
            {2, y + 2, 0xFFFFFF, "inset 2 white"},
            {10, y + 10, Top, "first cell"},
            {40, y + 10, Second, "second cell"},
            {72, y + 10, Third, "third cell"},
            {104, y + 10, Fourth, "fourth cell"},
        };
        for (int k = 0; k < 2; ++k) {
            // The leg's bottom row shows below the body; its toe column tells the mirroring.
            const int left = c.legLeft[k], bottom = c.legTop[k] + 8;
            // The toe fills the left eight of the leg's 15 columns, so unmirrored the first column
            // shows the toe and the last one the plain leg colour; mirroring swaps them.
            const uint32_t leftColour = c.mirrored ? leg : toe, rightColour = c.mirrored ? toe : leg;
            // A leg that starts at -1 has its first column off the canvas, where pixel() would
            // index outside the row. Its last column, at 13, is still checked.
            if (left >= 0) probes.push_back({left, bottom, leftColour, "leg, left column"});
            probes.push_back({left + 14, bottom, rightColour, "leg, right column"});
            probes.push_back({left + 15, bottom, 0x000000, "right of the leg"});
            probes.push_back({left + 7, bottom + 1, 0x000000, "below the leg"});
            // A leg starting at column 0 has no canvas to its left, so this probe is for the right
            // leg, for example column 110 beside a leg at 111.
            if (left > 0) probes.push_back({left - 1, bottom, 0x000000, "left of the leg"});
        }
        EXPECT_PROBES(probes);
    }
}

TEST_F(PieceDrawing, SpecialPieces) {
    // A bomb piece facing left, asleep at cell (2, 2) and awake at cell (10, 2); a downward beam
    // piece and a glass piece.
    const int sleepingBomb = addPiece(Piece1x1, 15 + 64, 31 + 64, -1, 1);
    // A marker in the first colour slot makes drawPiece use a picture instead of flat cell
    // colours. The marker has to be set after addPiece, which fills that slot with Top.
    stage.states[sleepingBomb].slot[SlotColour0] = MarkerBomb;
    const int awakeBomb = addPiece(Piece1x1, 15 + 320, 31 + 64, 3, 1);
    stage.states[awakeBomb].slot[SlotColour0] = MarkerBomb;
    const int beam = addPiece(Piece1x1, 15 + 32 * 20, 31 + 32 * 15, -1);
    stage.states[beam].slot[SlotColour0] = MarkerBeamDown;
    const int glass = addPiece(Piece1x1, 15 + 32 * 16, 31 + 32 * 15, -1);
    stage.states[glass].slot[SlotColour0] = MarkerGlass;
    drawPiece(sleepingBomb, 1, 1);
    drawPiece(awakeBomb, 1, 1);
    drawPiece(beam, 1, 1);
    drawPiece(glass, 1, 1);
    const uint32_t bomb = cellColour(PicBomb, 1), toe = toeColour(PicBomb, 1);
    // The range is nested red boxes, the outermost at opacity 196 and the next at 180. The
    // sleeper's cell starts at (64, 64), so its range spans 0 to 159 both ways. The awake bomb's
    // body is 7 pixels higher, which moves the bottom edge from 159 to 152.
    const uint32_t rangeOuter = blend(0xFF0000, 0, 196);
    const Probe probes[] = {
        {80, 80, bomb, "sleeping bomb piece, opaque"},
        {90, 80, toe, "mirrored: the toe on the right"},
        {70, 80, bomb, "mirrored: no toe on the left"},
        {0, 80, rangeOuter, "sleeping bomb's range, left edge at x - 64"},
        {80, 0, rangeOuter, "sleeping bomb's range, top edge at y - 64"},
        {80, 159, rangeOuter, "sleeping bomb's range, bottom edge"},
        {336, 64, bomb, "awake bomb piece, lifted by 7"},
        {346, 70, toe, "awake and mirrored"},
        {256, 78, rangeOuter, "awake bomb's range, left edge"},
        {300, 152, rangeOuter, "awake bomb's range: bottom edge moves with the body"},
        {300, 151, blend(0xFF0000, 0, 180), "and its second box"},
        {300, 153, 0x000000, "below the awake bomb's range"},
        {656, 496, cellColour(PicBeam, 7), "downward beam piece: beam cell 7, opaque"},
        {528, 496, blend(cellColour(PicGlass, 0), 0, 128), "glass piece, see-through"},
    };
    EXPECT_PROBES(probes);
}

}  // namespace
