// The software canvas: box edges, outlines, the blend clamp, the transparency flag and the
// mirrored, stretched and rotated image drawing, all on the headless kit.
#include "kit_test_support.h"

#include <algorithm>
#include <functional>
#include <cmath>
#include <numbers>

using kittest::addImage;
using kittest::canvasAt;

namespace {

// Draws on the headless kit's software canvas and compares single pixels, or the whole canvas,
// with colours worked out by hand or by a slow reference. The tests cover boxes, lines, pictures
// drawn plain, mirrored, stretched and rotated, and layers that are drawn into and copied back.
// Blend mode and drawing target are state of the kit that lasts between calls, so tests set the
// mode back after use and return to the back buffer before reading the canvas. The colours carry
// no alpha byte, so pictures made from them are drawn with the transparency flag off.
constexpr uint32_t Red = 0xFF0000, Green = 0x00FF00, Blue = 0x0000FF, White = 0xFFFFFF, Black = 0;

class CanvasTest : public kittest::HeadlessKit {};

TEST_F(CanvasTest, FilledBoxLeavesItsRightAndBottomEdgesOut) {
    // Covers columns 10 to 12 and rows 20 to 21: the second corner is the first pixel outside.
    kitDrawBox(10, 20, 13, 22, Red, true);
    struct Probe { int x, y; uint32_t colour; } probes[] = {
        {10, 20, Red}, {12, 21, Red},                 // inside, the last column and row included
        {13, 20, Black}, {10, 22, Black},             // right and bottom edges exclusive
        {9, 20, Black}, {10, 19, Black},
    };
    for (const Probe& p : probes) EXPECT_EQ(canvasAt(p.x, p.y), p.colour) << p.x << "," << p.y;
}

TEST_F(CanvasTest, EmptyOrReversedBoxDrawsNothing) {
    kitDrawBox(10, 10, 10, 20, White, true);
    kitDrawBox(10, 10, 20, 10, White, false);
    // A box with its corners swapped is not put in order; it counts as empty.
    kitDrawBox(20, 20, 10, 10, White, true);
    for (int y = 5; y < 25; ++y)
        for (int x = 5; x < 25; ++x) ASSERT_EQ(canvasAt(x, y), Black) << x << "," << y;
}

TEST_F(CanvasTest, OutlineBlendsEveryEdgePixelOnceAndNothingElse) {
    // At opacity 128 a pixel blended twice would come out brighter than 0x80: corners show it.
    kitSetBlendMode(KitBlendAlpha, 128);
    // White at 128 over black gives 128 (0x80). A corner drawn by both a row and a column would
    // reach 192 (0xC0).
    kitDrawBox(10, 10, 15, 14, White, false);
    kitSetBlendMode(KitBlendNone, 0);
    for (int y = 8; y < 16; ++y)
        for (int x = 8; x < 17; ++x) {
            // The box spans columns 10 to 14 and rows 10 to 13; pixels inside it must stay black
            // just like those around it.
            const bool onEdge = x >= 10 && x <= 14 && y >= 10 && y <= 13 && (x == 10 || x == 14 || y == 10 || y == 13);
            EXPECT_EQ(canvasAt(x, y), onEdge ? 0x808080u : Black) << x << "," << y;
        }
}

TEST_F(CanvasTest, OutlineOfAOnePixelWideBoxIsOneColumn) {
    kitSetBlendMode(KitBlendAlpha, 128);
    // The left and right edges fall on the same column, 30, which must still be blended a single
    // time.
    kitDrawBox(30, 10, 31, 14, White, false);
    kitSetBlendMode(KitBlendNone, 0);
    for (int y = 10; y < 14; ++y) EXPECT_EQ(canvasAt(30, y), 0x808080u) << y;
    EXPECT_EQ(canvasAt(31, 10), Black);
    EXPECT_EQ(canvasAt(30, 14), Black);
}

TEST_F(CanvasTest, BlendOpacityIsClampedToTheByteRange) {
    struct Case { int mode, opacity; uint32_t expected; } cases[] = {
        {1, 255, White}, {1, 300, White}, {1, 100000, White},   // above 255 covers completely
        {1, 0, Black}, {1, -40, Black},                         // at or below 0 leaves the screen
        {1, 51, 0x333333},                                      // 255 * 51 / 255
        {0, 0, White}, {0, -5, White},                          // no blending: opacity unused
    };
    for (const Case& c : cases) {
        // Without the clear, the white of an earlier case would hide a case that should leave the
        // screen black.
        kitClear();
        kitSetBlendMode(c.mode, c.opacity);
        kitDrawBox(0, 0, 4, 4, White, true);
        // Row 6 lies below the box, so the line's own clamping is seen apart from the box's.
        kitDrawLine(0, 6, 3, 6, White);
        EXPECT_EQ(canvasAt(1, 1), c.expected) << "mode " << c.mode << " opacity " << c.opacity;
        EXPECT_EQ(canvasAt(2, 6), c.expected) << "line, opacity " << c.opacity;
    }
    kitSetBlendMode(KitBlendNone, 0);
}

TEST_F(CanvasTest, AlphaBlendMixesWithWhatIsBelow) {
    kitDrawBox(0, 0, 4, 4, 0x0000C8, true);
    kitSetBlendMode(KitBlendAlpha, 64);
    kitDrawBox(0, 0, 4, 4, 0xC80000, true);
    kitSetBlendMode(KitBlendNone, 0);
    // 200 * 64 / 255 = 50.2 and 200 * 191 / 255 = 149.8, rounded.
    EXPECT_EQ(canvasAt(2, 2), 0x320096u);
}

TEST_F(CanvasTest, TransparencyFlagOffIgnoresThePicturesAlphaButNotTheOpacity) {
    // The top byte is the alpha: 0x80 is 128 of 255, and the green pixel has 0.
    const int image = addImage(2, 1, {0x80FF0000u, 0x0000FF00u});   // half-transparent red, invisible green
    struct Case { bool transparent; int opacity; uint32_t left, right; } cases[] = {
        {false, 255, Red, Green},            // drawn opaque: the alpha means nothing
        {true, 255, 0x800000, Black},        // the picture's alpha honoured
        {false, 128, 0x800000, 0x008000},    // opaque picture, but the blend mode's opacity applies
        {true, 128, 0x400000, Black},        // both: 128 * 128 / 255
    };
    for (const Case& c : cases) {
        kitClear();
        // Full opacity goes through the mode without blending, so the first two cases show the
        // picture's alpha alone. The last case gives 128 * 128 / 255 = 64 (0x40).
        kitSetBlendMode(c.opacity == 255 ? KitBlendNone : KitBlendAlpha, c.opacity);
        kitDrawImage(5, 5, image, c.transparent);
        EXPECT_EQ(canvasAt(5, 5), c.left) << "transparent " << c.transparent << " opacity " << c.opacity;
        EXPECT_EQ(canvasAt(6, 5), c.right) << "transparent " << c.transparent << " opacity " << c.opacity;
    }
    kitSetBlendMode(KitBlendNone, 0);
}

TEST_F(CanvasTest, MirroredImageIsFlippedLeftToRight) {
    const int image = addImage(3, 2, {Red, Green, Blue, White, Black, Red});
    // The position is still the top left corner: the columns swap within 5 to 7, and column 8
    // stays untouched.
    kitDrawImageMirrored(5, 5, image, false);
    EXPECT_EQ(canvasAt(5, 5), Blue);
    EXPECT_EQ(canvasAt(6, 5), Green);
    EXPECT_EQ(canvasAt(7, 5), Red);
    EXPECT_EQ(canvasAt(5, 6), Red);
    EXPECT_EQ(canvasAt(7, 6), White);
    EXPECT_EQ(canvasAt(8, 5), Black);
}

TEST_F(CanvasTest, StretchedImageFillsTheAreaWithItsEdgesExclusive) {
    const int image = addImage(2, 2, {Red, Green, Blue, White});
    // Each source pixel becomes a block 2 wide and 3 tall, with hard borders: column 11 still
    // shows source column 0 and column 12 shows column 1.
    kitDrawImageStretched(10, 10, 14, 16, image, false);   // 2 x 2 into 4 x 6
    struct Probe { int x, y; uint32_t colour; } probes[] = {
        {10, 10, Red}, {11, 12, Red}, {12, 10, Green}, {13, 12, Green},
        {10, 13, Blue}, {11, 15, Blue}, {12, 13, White}, {13, 15, White},
        {14, 10, Black}, {10, 16, Black}, {9, 10, Black},
    };
    for (const Probe& p : probes) EXPECT_EQ(canvasAt(p.x, p.y), p.colour) << p.x << "," << p.y;
}

TEST_F(CanvasTest, StretchedImageCanShrink) {
    std::vector<uint32_t> pixels(16 * 16, Green);
    pixels[0] = Red;   // one pixel at the corner is lost when shrinking 16 -> 2
    const int image = addImage(16, 16, pixels);
    // Each target pixel stands for an 8 x 8 block. Pure green at the corner shows that one sample
    // is taken; an average would mix in some of the red.
    kitDrawImageStretched(0, 0, 2, 2, image, false);
    EXPECT_EQ(canvasAt(0, 0), Green);
    EXPECT_EQ(canvasAt(1, 1), Green);
    EXPECT_EQ(canvasAt(2, 0), Black);
}

TEST_F(CanvasTest, RotatedByAQuarterTurnGoesClockwise) {
    // A B        C A
    // C D  -->   D B   (a quarter turn clockwise on screen, y pointing down)
    const uint32_t A = Red, B = Green, C = Blue, D = White;
    const int image = addImage(2, 2, {A, B, C, D});
    // The position is the picture's centre, so a 2 x 2 picture at (10, 10) covers columns and rows
    // 9 to 10.
    kitDrawImageRotated(10, 10, 1.0, std::numbers::pi / 2, image, false);
    EXPECT_EQ(canvasAt(9, 9), C);
    EXPECT_EQ(canvasAt(10, 9), A);
    EXPECT_EQ(canvasAt(9, 10), D);
    EXPECT_EQ(canvasAt(10, 10), B);
    EXPECT_EQ(canvasAt(8, 9), Black);
    EXPECT_EQ(canvasAt(11, 10), Black);
}

TEST_F(CanvasTest, RotatedAndScaledImageKeepsItsCentre) {
    // A wide 4 x 2 bar turned a quarter turn and doubled: 4 wide, 8 tall, centred on (20, 20).
    const int image = addImage(4, 2, {Red, Red, Red, Red, Blue, Blue, Blue, Blue});
    kitDrawImageRotated(20, 20, 2.0, std::numbers::pi / 2, image, false);
    // The turned bar covers columns 18 to 21 and rows 16 to 23; the probes beside and beyond them
    // must stay black.
    for (int y = 16; y < 24; ++y) {
        EXPECT_EQ(canvasAt(18, y), Blue) << y;    // the bottom row is now on the left
        EXPECT_EQ(canvasAt(19, y), Blue) << y;
        EXPECT_EQ(canvasAt(20, y), Red) << y;
        EXPECT_EQ(canvasAt(21, y), Red) << y;
        EXPECT_EQ(canvasAt(22, y), Black) << y;
        EXPECT_EQ(canvasAt(17, y), Black) << y;
    }
    EXPECT_EQ(canvasAt(19, 15), Black);
    EXPECT_EQ(canvasAt(19, 24), Black);
}

TEST_F(CanvasTest, UnturnedRotatedImageLandsWhereThePlainOneDoes) {
    std::vector<uint32_t> pixels(32 * 32);
    // A scattered colour for each pixel, so that a shift by one column or row cannot go unnoticed.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
    const int image = addImage(32, 32, pixels);
    kitDrawImage(100, 100, image, false);
    // A copy is needed, because the clear and the second drawing reuse the same canvas.
    std::vector<uint32_t> plain(kitCanvasPixels(), kitCanvasPixels() + KitScreenWidth * KitScreenHeight);
    kitClear();
    // The centre 116 is the corner 100 plus half the width of 32.
    kitDrawImageRotated(116, 116, 1.0, 0.0, image, false);
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), kitCanvasPixels()));
}

// The pixel as the blend rule defines it, one channel at a time, for checking the fast paths.
uint32_t referenceBlend(uint32_t dst, uint32_t src, int alpha) {
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int s = (src >> shift) & 0xFF, d = (dst >> shift) & 0xFF;
        // Adding 127 rounds to the nearest value: 200 at alpha 64 over 0 gives (12800 + 127) / 255
        // = 50. Alpha 255 returns the source exactly and alpha 0 the destination.
        const int mixed = (s * alpha + d * (255 - alpha) + 127) / 255;
        out |= uint32_t(mixed) << shift;
    }
    return out;
}

TEST_F(CanvasTest, AlphaPicturesMatchTheBlendRuleAtEveryPositionAndDirection) {
    // Rows with clear ends, solid runs and soft edges, as the fast paths treat them separately.
    const int w = 37, h = 9;
    std::vector<uint32_t> pixels(size_t(w) * h);
    uint32_t seed = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // A fixed starting value makes the same picture on each run, so a failure can be
            // repeated.
            seed = seed * 1103515245u + 12345u;
            // The distance to the nearer side, less the row, so the clear ends grow by a pixel per
            // row. In row 4, columns 0 to 3 are clear, 4 to 6 have varying alpha and 7 to 29 are
            // solid.
            const int edge = std::min(x, w - 1 - x) - y;
            // The pixel at (18, 4) gets alpha 7 in the middle of a solid run, so a fast path that
            // judges a run by its ends would be caught.
            const uint32_t alpha = edge < 0 ? 0 : edge < 3 ? (seed >> 24) : (y == 4 && x == 18) ? 7 : 255;
            pixels[size_t(y) * w + x] = (alpha << 24) | ((seed >> 4) & 0xFFFFFF);
        }
    const int image = addImage(w, h, pixels);
    // The first four lie inside the canvas at different offsets; the others are cut. At -30 only
    // the last 7 of the 37 columns remain, at (780, 635) 20 columns and 5 rows, and at (790, -3)
    // the top three rows are lost.
    struct Case { int x, y; bool mirrored; int opacity; } cases[] = {
        {100, 100, false, 255}, {100, 100, true, 255}, {101, 103, false, 128}, {103, 101, true, 77},
        {-5, 10, false, 255}, {-30, 10, true, 255}, {780, 635, false, 255}, {790, -3, true, 200},
    };
    for (const Case& c : cases) {
        // A patterned background, so that every blend shows.
        for (int y = 0; y < KitScreenHeight; ++y) kitDrawBox(0, y, 800, y + 1, kitColour(y & 255, 90, 255 - (y & 255)), true);
        // Taken after the background is drawn and before the picture, since the reference blends
        // over these pixels.
        std::vector<uint32_t> before(kitCanvasPixels(), kitCanvasPixels() + KitScreenWidth * KitScreenHeight);
        kitSetBlendMode(c.opacity == 255 ? KitBlendNone : KitBlendAlpha, c.opacity);
        if (c.mirrored) kitDrawImageMirrored(c.x, c.y, image, true);
        else kitDrawImage(c.x, c.y, image, true);
        kitSetBlendMode(KitBlendNone, 0);
        int wrong = 0;
        for (int y = 0; y < KitScreenHeight; ++y)
            for (int x = 0; x < KitScreenWidth; ++x) {
                uint32_t expected = before[size_t(y) * KitScreenWidth + x] & 0xFFFFFF;
                const int u = x - c.x, v = y - c.y;
                if (u >= 0 && u < w && v >= 0 && v < h) {
                    // A mirrored picture is read from its right end: column u of the target takes
                    // source column 36 - u.
                    const uint32_t s = pixels[size_t(v) * w + (c.mirrored ? w - 1 - u : u)];
                    // The picture's alpha and the opacity are combined and rounded first, then the
                    // colour is blended: alpha 128 at opacity 77 gives 39. Rounding in another
                    // order could differ by one.
                    const int alpha = (int(s >> 24) * c.opacity + 127) / 255;
                    expected = referenceBlend(expected, s, alpha);
                }
                // The count rises for each wrong pixel, but only the first three are printed, so
                // that one fault does not produce thousands of messages.
                if (canvasAt(x, y) != expected && wrong++ < 3)
                    ADD_FAILURE() << "at " << x << "," << y << " case " << c.x << "," << c.y << (c.mirrored ? " mirrored" : "");
            }
        EXPECT_EQ(wrong, 0) << "case " << c.x << "," << c.y << (c.mirrored ? " mirrored" : "") << " opacity " << c.opacity;
    }
}

TEST_F(CanvasTest, DrawingIsClippedToTheCanvas) {
    const int image = addImage(3, 3, {Red, Red, Red, Red, Green, Red, Red, Red, Blue});
    // The top row and left column fall outside, so the green centre lands on (0, 0) and the blue
    // corner on (1, 1).
    kitDrawImage(-1, -1, image, false);
    EXPECT_EQ(canvasAt(0, 0), Green);
    EXPECT_EQ(canvasAt(1, 1), Blue);
    // Only the upper left 2 x 2 pixels fit, which puts the green centre on the canvas's last
    // pixel.
    kitDrawImage(798, 638, image, false);
    EXPECT_EQ(canvasAt(799, 639), Green);
    // Far outside or huge: nothing breaks, nothing beside the canvas is written.
    kitDrawBox(-100000, -100000, 100000, 5, White, true);
    EXPECT_EQ(canvasAt(799, 4), White);
    EXPECT_EQ(canvasAt(0, 5), Black);
    kitDrawImageStretched(-5000, 600, 5000, 100000, image, false);
    // The area is 99400 rows tall, so the 40 visible rows all come from the picture's top row,
    // which is red.
    EXPECT_EQ(canvasAt(400, 639), Red);
    kitDrawLine(-100000, -100000, 100000, 100000, White);
    EXPECT_EQ(canvasAt(300, 300), White);
    // These coordinates are near the top of the int range, where adding a size could overflow.
    // Here the two calls just have to return, as the canvas is cleared before the next check.
    kitDrawImage(2000000000, 2000000000, image, true);
    kitDrawBox(2147483000, 0, 2147483647, 10, White, false);
    // Scaled to almost nothing, or not at all, a picture draws nothing.
    kitClear();
    // Not-a-number compares false with everything, so a plain test for scale <= 0 would let it
    // through.
    for (double scale : {1e-12, 0.0, -2.0, std::nan("")}) kitDrawImageRotated(400, 320, scale, 0.0, image, false);
    EXPECT_EQ(canvasAt(400, 320), Black);
    // Scaled a million times, the picture's centre pixel covers the whole canvas.
    kitDrawImageRotated(400, 320, 1e6, 0.3, image, false);
    // The raw pixels are compared here, including the opaque top byte that canvasAt leaves out.
    for (int i = 0; i < KitScreenWidth * KitScreenHeight; ++i) ASSERT_EQ(kitCanvasPixels()[i], 0xFF000000u | Green);
}

TEST_F(CanvasTest, LinesIncludeBothEndPoints) {
    // Unlike a box, a line draws its second point too: columns 10 to 13 are four pixels.
    kitDrawLine(10, 10, 13, 10, White);
    // Runs from right to left and downwards, so that a negative step in x is covered as well.
    kitDrawLine(20, 20, 17, 23, Red);
    for (int x = 10; x <= 13; ++x) EXPECT_EQ(canvasAt(x, 10), White) << x;
    EXPECT_EQ(canvasAt(14, 10), Black);
    EXPECT_EQ(canvasAt(9, 10), Black);
    for (int i = 0; i <= 3; ++i) EXPECT_EQ(canvasAt(20 - i, 20 + i), Red) << i;
}

TEST_F(CanvasTest, InvalidHandlesDrawNothing) {
    // Zero, a negative number and a number that no picture was given.
    for (int handle : {0, -1, 9999}) {
        kitDrawImage(0, 0, handle, false);
        kitDrawImageMirrored(0, 0, handle, true);
        kitDrawImageStretched(0, 0, 100, 100, handle, false);
        kitDrawImageRotated(50, 50, 2.0, 1.0, handle, false);
        EXPECT_EQ(kitImageWidth(handle), 0);
        EXPECT_EQ(kitImageHeight(handle), 0);
    }
    // The whole canvas is checked, since a drawing with a bad handle could land anywhere.
    for (int i = 0; i < KitScreenWidth * KitScreenHeight; ++i) ASSERT_EQ(kitCanvasPixels()[i], 0xFF000000u);
}

TEST_F(CanvasTest, LayerTakesTheDrawingUntilTheBackBufferIsChosenAgain) {
    const int layer = kitCreateLayer();
    ASSERT_GT(layer, 0);
    kitDrawBox(0, 0, 10, 10, Blue, true);                // on the canvas
    ASSERT_TRUE(kitUseLayer(layer));
    // Clears the layer, not the canvas: the blue box drawn before must still be there at the check
    // of (5, 5).
    kitClear();
    kitDrawBox(100, 100, 110, 110, Red, true);           // into the layer only
    kitSetBlendMode(KitBlendAlpha, 128);
    // White at 128 over red leaves red at 255 and lifts green and blue to 128, hence 0xFF8080.
    kitDrawBox(100, 100, 104, 104, White, true);
    kitSetBlendMode(KitBlendNone, 0);
    kitUseBackBuffer();
    EXPECT_EQ(canvasAt(105, 105), Black) << "the layer's drawing reached the canvas";
    EXPECT_EQ(canvasAt(5, 5), Blue);
    kitSetBlendMode(KitBlendAlpha, 10);                              // the copy is whole, whatever the blend mode
    ASSERT_TRUE(kitDrawLayer(layer));
    kitSetBlendMode(KitBlendNone, 0);
    EXPECT_EQ(canvasAt(5, 5), Black) << "the layer's black covers the whole canvas";
    EXPECT_EQ(canvasAt(105, 105), Red);
    EXPECT_EQ(canvasAt(101, 101), 0xFF8080u) << "blending inside the layer";
    EXPECT_EQ(canvasAt(110, 105), Black);
    // The copy leaves the layer as it was.
    kitDrawBox(100, 100, 110, 110, Green, true);
    ASSERT_TRUE(kitDrawLayer(layer));
    EXPECT_EQ(canvasAt(105, 105), Red);
}

TEST_F(CanvasTest, InvalidLayersDoNothingAndShutDownFreesThem) {
    EXPECT_FALSE(kitUseLayer(0));
    EXPECT_FALSE(kitDrawLayer(-1));
    const int layer = kitCreateLayer();
    ASSERT_GT(layer, 0);
    // The number after the newest layer has not been handed out yet.
    EXPECT_FALSE(kitDrawLayer(layer + 1));
    // The restart has to forget the old layers, and the handle kept from before must be refused
    // and not reach a newer layer.
    kitShutdown();
    ASSERT_EQ(kitStart(), 0);
    EXPECT_FALSE(kitUseLayer(layer)) << "a layer of the kit's earlier run";
    EXPECT_FALSE(kitDrawLayer(layer));
    EXPECT_NE(kitCreateLayer(), layer) << "a new layer never takes an old handle";
    kitDrawBox(0, 0, 1, 1, White, true);
    EXPECT_EQ(canvasAt(0, 0), White) << "drawing goes to the canvas after a restart";
}

TEST_F(CanvasTest, ClearThenLayerCopyOrDrawingGivesWhatAnImmediateClearWould) {
    const int layer = kitCreateLayer();
    ASSERT_GT(layer, 0);
    ASSERT_TRUE(kitUseLayer(layer));
    kitDrawBox(0, 0, 800, 640, Green, true);
    kitUseBackBuffer();
    // White everywhere first, so that a clear that was put off and then lost would show.
    kitDrawBox(0, 0, 800, 640, White, true);
    kitClear();
    ASSERT_TRUE(kitDrawLayer(layer));
    EXPECT_EQ(canvasAt(400, 300), Green);
    kitClear();
    kitDrawBox(10, 10, 20, 20, Red, true);               // the clear is carried out first
    EXPECT_EQ(canvasAt(15, 15), Red);
    EXPECT_EQ(canvasAt(400, 300), Black);
    // Again white before the clear: blending over it would give 0xFFFFFF, over the cleared black
    // it gives 0x808080.
    kitDrawBox(0, 0, 800, 640, White, true);
    kitClear();
    kitSetBlendMode(KitBlendAlpha, 128);
    kitDrawBox(0, 0, 10, 10, White, true);               // blended over the cleared black
    kitSetBlendMode(KitBlendNone, 0);
    EXPECT_EQ(canvasAt(5, 5), 0x808080u);
    EXPECT_EQ(canvasAt(400, 300), Black);
}

TEST_F(CanvasTest, LayerCopiedAgainAfterDrawingOverItGivesTheLayerExactly) {
    // A layer with something in every band, so that a wrong band or column shows.
    const int layer = kitCreateLayer();
    ASSERT_GT(layer, 0);
    ASSERT_TRUE(kitUseLayer(layer));
    // Forty bands of 16 rows, each coloured differently from the ones next to it.
    for (int y = 0; y < KitScreenHeight; y += 16)
        kitDrawBox(0, y, KitScreenWidth, y + 16, kitColour(y % 256, (y * 7) % 256, 90), true);
    kitUseBackBuffer();
    std::vector<uint32_t> expected(kitCanvasPixels(), kitCanvasPixels() + KitScreenWidth * KitScreenHeight);
    ASSERT_TRUE(kitDrawLayer(layer));
    // The canvas right after a first copy is the reference for all later copies.
    expected.assign(kitCanvasPixels(), kitCanvasPixels() + KitScreenWidth * KitScreenHeight);
    const int picture = addImage(3, 3, std::vector<uint32_t>(9, 0xFF00FF00u));
    // Compares the whole canvas, top byte included, so that one stale pixel anywhere fails the
    // check.
    auto canvasIsTheLayer = [&] {
        return std::equal(expected.begin(), expected.end(), kitCanvasPixels());
    };
    // Each kind of drawing over it alone (some across band edges and the canvas's edges), then all
    // of them with a veil over everything.
    const std::vector<std::function<void()>> drawings = {
        [] { kitDrawBox(-5, 3, 40, 21, White, true); },
        [] { kitDrawBox(700, 630, 900, 700, Red, false); },
        [] { kitDrawLine(799, 0, 300, 639, Blue); },
        [&] { kitDrawImage(397, 7, picture, true); },
        [&] { kitDrawImageMirrored(-1, 638, picture, false); },
        [&] { kitDrawImageStretched(10, 300, 50, 333, picture, false); },
        [&] { kitDrawImageRotated(600, 200, 7.0, 0.5, picture, true); },
        [] {
            kitSetBlendMode(1, 100);
            kitDrawBox(0, 0, 800, 640, Black, true);
            // The blend mode outlives the drawing and would otherwise dim whatever is drawn next.
            kitSetBlendMode(0, 0);
        },
    };
    for (size_t d = 0; d < drawings.size(); ++d) {
        // One drawing at a time, so that a failure names the kind of drawing whose touched area
        // was not covered again.
        drawings[d]();
        kitClear();
        ASSERT_TRUE(kitDrawLayer(layer));
        EXPECT_TRUE(canvasIsTheLayer()) << "drawing " << d;
    }
    // With no clear in between, the copy itself has to cover the traces of all eight drawings.
    for (const auto& drawing : drawings) drawing();
    ASSERT_TRUE(kitDrawLayer(layer));
    EXPECT_TRUE(canvasIsTheLayer()) << "all of them, without a clear between";
    // The layer changed since the last copy: the whole of it comes back.
    ASSERT_TRUE(kitUseLayer(layer));
    // Changes the layer and not the canvas, so a copy that restored just the parts drawn over on
    // the canvas would miss this square.
    kitDrawBox(100, 100, 200, 200, Green, true);
    kitUseBackBuffer();
    kitDrawBox(0, 0, 5, 5, White, true);
    ASSERT_TRUE(kitDrawLayer(layer));
    EXPECT_EQ(canvasAt(150, 150), Green);
    // This pixel lies outside the layer's green square, so the old reference still holds; the
    // white box just drawn there must be gone. The mask drops the top byte, as canvasAt does.
    EXPECT_EQ(canvasAt(2, 2), expected[2 * KitScreenWidth + 2] & 0xFFFFFFu);
    // A clear carried out between two copies: the copy covers it whole.
    kitClear();
    // A single pixel is enough to have the clear carried out before the copy, which must then
    // restore the whole canvas.
    kitDrawBox(300, 300, 301, 301, White, true);
    ASSERT_TRUE(kitDrawLayer(layer));
    EXPECT_EQ(canvasAt(150, 150), Green);
    EXPECT_EQ(canvasAt(400, 400), expected[400 * KitScreenWidth + 400] & 0xFFFFFFu);
}

TEST_F(CanvasTest, ClearMakesEveryPixelOpaqueBlack) {
    // Starts from white, since a canvas that was already black would pass without any clearing.
    kitDrawBox(0, 0, 800, 640, White, true);
    kitClear();
    for (int i = 0; i < KitScreenWidth * KitScreenHeight; ++i) ASSERT_EQ(kitCanvasPixels()[i], 0xFF000000u);
}

}  // namespace
