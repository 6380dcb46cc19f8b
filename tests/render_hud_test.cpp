// Tests of the stage number in the corner (digits and fade) and of the tutorial guides.
#include "render_fixture_test.h"

using namespace renderfixture;

namespace {

// Draws the corner stage number and the tutorial guides onto the headless canvas and compares
// pixels with the flat colours of the fixture sheets. game.currentStage selects what is drawn,
// while presentation carries the opacity and the guide progress from one draw to the next. The
// fade and first-stage tests therefore depend on the order of their frames. SetUp gives each test
// fresh state, and the loops clear the canvas wherever an earlier picture could be mistaken for a
// new one.
class HudDrawing : public DrawingTest {};

TEST_F(HudDrawing, StageNumberShowsTwoDigits) {
    // Columns are the zero-based stage, the tens digit and the ones digit. The number shown is the
    // stage plus one with a leading zero: stage 6 reads 07, and stage 49 reads 50.
    const int cases[][3] = {{22, 2, 3}, {6, 0, 7}, {0, 0, 1}, {49, 5, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        kitClear();
        game.currentStage = c[0];
        drawStageNumber();
        const Probe probes[] = {
            {10, 10, cellColour(PicStageLabel, 0), "label"},
            {109, 40, cellColour(PicStageLabel, 0), "label, last pixel"},
            {110, 10, cellColour(PicMiniDigits, c[1]), "tens"},
            {128, 40, cellColour(PicMiniDigits, c[1]), "tens, last pixel"},
            {130, 10, cellColour(PicMiniDigits, c[2]), "ones"},
            {148, 40, cellColour(PicMiniDigits, c[2]), "ones, last pixel"},
            {149, 10, 0x000000, "right of the number"},
            {20, 41, 0x000000, "below the number"},
        };
        EXPECT_PROBES(probes);
    }
}

TEST_F(HudDrawing, StageNumberFadesWhileThePointerIsOverTheCorner) {
    game.currentStage = 3;
    input.mouseX = 100;
    input.mouseY = 20;
    // The opacity drops by 16 per draw from 255 and stops at 128: 143 - 16 would be 127, so the
    // last two entries are both 128.
    const int fading[] = {239, 223, 207, 191, 175, 159, 143, 128, 128};
    for (int expected : fading) {
        kitClear();
        drawStageNumber();
        ASSERT_EQ(presentation.hudAlpha, expected);
        // The digit is drawn at that opacity over the black canvas.
        EXPECT_TRUE(nearColour(pixel(135, 20), blend(cellColour(PicMiniDigits, 4), 0, expected))) << expected;
    }
    // Moving the pointer away raises the same opacity by 16 per draw from where the fade left it,
    // capped at 255 (240 + 16 would be 256).
    input.mouseX = 400;
    const int returning[] = {144, 160, 176, 192, 208, 224, 240, 255, 255};
    for (int expected : returning) {
        drawStageNumber();
        ASSERT_EQ(presentation.hudAlpha, expected);
    }
}

TEST_F(HudDrawing, CornerIsTheAreaLeftOfAndAbove164By46) {
    struct Case {
        int x, y;
        bool fades;
    };
    // The limits 164 and 46 are exclusive, and there is no lower limit: negative pointer positions
    // still count as the corner.
    const Case cases[] = {{163, 45, true}, {164, 45, false}, {163, 46, false}, {-5, 20, true},
                          {20, -300, true}, {0, 0, true}, {799, 0, false}};
    for (const Case& c : cases) {
        // 200 is far enough from both 128 and 255 that one step either way shows in full: 184 or
        // 216.
        presentation.hudAlpha = 200;
        input.mouseX = c.x;
        input.mouseY = c.y;
        drawStageNumber();
        EXPECT_EQ(presentation.hudAlpha, c.fades ? 184 : 216) << "(" << c.x << ", " << c.y << ")";
    }
}

// Adds a sleeping piece at row 10 and returns its index. x is the cell's left edge plus 15 and y
// its bottom pixel row, so column 4 gives (143, 351).
int addSmallPiece(int kind, int column) {
    const int i = stage.objectCount++;
    stage.objects[i] = StageObject{32 * column + 15, 32 * 10 + 31, kind};
    stage.states[i] = ObjectState{};
    stage.states[i].slot[SlotActivity] = -1;
    return i;
}

void setAwake(int piece, bool awake) { stage.states[piece].slot[SlotActivity] = awake ? 0 : -1; }

TEST_F(HudDrawing, FirstStageGuideFollowsTheSmallPieces) {
    game.currentStage = 0;
    const int tall = addSmallPiece(Piece1x2, 2);
    const int first = addSmallPiece(Piece1x1, 4);
    const int second = addSmallPiece(Piece1x1, 6);
    const uint32_t g1 = cellColour(PicGuide1, 0), g2 = cellColour(PicGuide2, 0), g3 = cellColour(PicGuide3, 0);
    // Each row: what the pieces do before the frame, then what that frame shows and the step after it.
    struct Frame {
        int wake;    // piece to wake (-1 none)
        int sleep;   // piece to put to sleep (-1 none)
        bool guide1, guide2, guide3;
        int stepAfter;
        const char* what;
    };
    // The rows form one running sequence. A frame draws for the step it starts with and advances
    // afterwards, so row three still shows guide 1 though it ends on step 1.
    const Frame frames[] = {
        {-1, -1, true, false, false, 0, "nothing awake: guide 1"},
        {tall, -1, true, false, false, 0, "a tall piece does not count"},
        {first, tall, true, false, false, 1, "a small piece wakes: the step moves, the picture next frame"},
        {-1, -1, false, true, false, 1, "guide 2"},
        {-1, first, false, true, false, 2, "the guide piece sleeps"},
        {first, -1, false, true, false, 2, "waking the guide piece again does not count"},
        {second, first, false, true, false, 3, "another small piece wakes"},
        {-1, second, false, true, true, 3, "guides 2 and 3 from then on"},
    };
    for (const Frame& f : frames) {
        SCOPED_TRACE(f.what);
        if (f.sleep >= 0) setAwake(f.sleep, false);
        if (f.wake >= 0) setAwake(f.wake, true);
        kitClear();
        drawGuides();
        EXPECT_EQ(presentation.guideStep, f.stepAfter);
        EXPECT_EQ(pixel(76, 310), f.guide1 ? g1 : 0u) << "guide 1";
        EXPECT_EQ(pixel(115, 339), f.guide1 ? g1 : 0u) << "guide 1, last pixel";
        EXPECT_EQ(pixel(50, 70), f.guide2 ? g2 : 0u) << "guide 2";
        EXPECT_EQ(pixel(485, 185), f.guide3 ? g3 : 0u) << "guide 3";
    }
    // The piece that moved the step to 1 stays recorded, even after the second piece has woken and
    // slept.
    EXPECT_EQ(presentation.guidePiece, first);
}

TEST_F(HudDrawing, SixthStageShowsItsGuideAndOtherStagesNone) {
    const int cases[][2] = {{5, 1}, {1, 0}, {49, 0}, {-1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        // The sixth stage comes first, so without this clear its guide would still be on the
        // canvas when the later cases expect black.
        kitClear();
        game.currentStage = c[0];
        drawGuides();
        EXPECT_EQ(pixel(67, 55), c[1] ? cellColour(PicGuide4, 0) : 0u);
        EXPECT_EQ(pixel(76, 310), 0u);
        EXPECT_EQ(pixel(50, 70), 0u);
    }
}

}  // namespace
