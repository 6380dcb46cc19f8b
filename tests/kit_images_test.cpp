// Image loading through the file layer: PNG decoding, sheets cut row by row, failures, and the
// canvas saved as a PNG.
#include "kit_test_support.h"

using kittest::canvasAt;

namespace {

class ImageLoadingTest : public kittest::HeadlessKitInFolder {};

// Builds an opaque picture that carries its own coordinates, x in the red byte and y in the green:
// the pixel at (4, 5) is 0xFF04055A. No two pixels are alike up to 256 x 256, so a misplaced one
// shows.
std::vector<uint32_t> gridPixels(int width, int height) {
    std::vector<uint32_t> pixels(size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixels[size_t(y) * width + x] = 0xFF000000u | uint32_t(x << 16 | y << 8 | 0x5A);
    return pixels;
}

TEST_F(ImageLoadingTest, PngIsReadThroughTheFileLayerAndDecodedToArgb) {
    // The stored colours must come back unmultiplied by alpha: 0x8000FF00 keeps its full green,
    // and 0x000000FF keeps its blue although it is fully transparent.
    const std::vector<uint32_t> pixels = {0xFFFF0000u, 0x8000FF00u, 0x000000FFu, 0xFFFFFFFFu, 0xFF102030u, 0x40806040u};
    kittest::writeFile(folder / "Data" / "System" / "Test.png", kittest::pngBytes(3, 2, pixels));
    const int handle = kitLoadImage("Data\\System\\Test.png");   // the game's own path style
    ASSERT_GT(handle, 0);
    EXPECT_EQ(kitImageWidth(handle), 3);
    EXPECT_EQ(kitImageHeight(handle), 2);
    const KitImage* image = kitImageOf(handle);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->pixels, pixels);
    EXPECT_FALSE(image->opaque);
    // Drawn with its alpha: the half-transparent green over black.
    kitDrawImage(0, 0, handle, true);
    EXPECT_EQ(canvasAt(0, 0), 0xFF0000u);
    // 255 * 128 / 255 = 128, which is 0x80. The next pixel has alpha 0, so its blue leaves the
    // black untouched.
    EXPECT_EQ(canvasAt(1, 0), 0x008000u);
    EXPECT_EQ(canvasAt(2, 0), 0x000000u);
}

TEST_F(ImageLoadingTest, MissingOrBrokenFilesGiveMinusOne) {
    // Only the first four bytes match the eight-byte PNG signature, so the file can be read but
    // not decoded.
    kittest::writeFile(folder / "Data" / "Broken.png", {0x89, 'P', 'N', 'G', 1, 2, 3});
    kittest::writeFile(folder / "Data" / "Empty.png", {});
    EXPECT_EQ(kitLoadImage("Data\\Missing.png"), -1);
    EXPECT_EQ(kitLoadImage("Data\\Broken.png"), -1);
    EXPECT_EQ(kitLoadImage("Data\\Empty.png"), -1);
    EXPECT_EQ(kitLoadImage(nullptr), -1);
    // Preset to a value that is neither -1 nor 0, so the loop below proves that the failed load
    // wrote every entry.
    int handles[4] = {7, 7, 7, 7};
    EXPECT_EQ(kitLoadImageSheet("Data\\Missing.png", 4, 2, 2, 8, 8, handles), -1);
    for (int h : handles) EXPECT_EQ(h, -1);
}

TEST_F(ImageLoadingTest, SheetCellsAreHandedOutRowByRow) {
    // A 3 x 2 sheet of 4 x 5 cells; each cell's top-left pixel tells where it came from.
    const int columns = 3, rows = 2, cw = 4, ch = 5;
    const std::vector<uint32_t> pixels = gridPixels(columns * cw, rows * ch);
    kittest::writeFile(folder / "Data" / "Sheet.png", kittest::pngBytes(columns * cw, rows * ch, pixels));
    int handles[6];
    // Success is 0 here, not a handle; the handles come back through the array, which is
    // uninitialised until then.
    ASSERT_EQ(kitLoadImageSheet("Data\\Sheet.png", 6, columns, rows, cw, ch, handles), 0);
    for (int i = 0; i < 6; ++i) {
        ASSERT_GT(handles[i], 0) << i;
        EXPECT_EQ(kitImageWidth(handles[i]), cw);
        EXPECT_EQ(kitImageHeight(handles[i]), ch);
        const KitImage* cell = kitImageOf(handles[i]);
        // Cell 4 is column 4 % 3 = 1, row 4 / 3 = 1, so it starts at (4, 5), index 5 * 12 + 4 = 64
        // in the sheet.
        const int left = (i % columns) * cw, top = (i / columns) * ch;
        EXPECT_EQ(cell->pixels[0], pixels[size_t(top) * columns * cw + left]) << "cell " << i;
        // The last pixel catches a wrong row step or cell size that the first would miss. For cell
        // 4 it is (7, 9), index 115.
        EXPECT_EQ(cell->pixels.back(), pixels[size_t(top + ch - 1) * columns * cw + left + cw - 1]) << "cell " << i;
    }
}

TEST_F(ImageLoadingTest, SheetCellsBeyondThePictureStayInvalid) {
    kittest::writeFile(folder / "Data" / "Sheet.png", kittest::pngBytes(8, 4, gridPixels(8, 4)));
    int handles[5];
    // 2 columns x 2 rows of 4 x 4 cells: only the top row exists in an 8 x 4 picture, and a
    // fifth cell lies beyond the rows asked for.
    EXPECT_EQ(kitLoadImageSheet("Data\\Sheet.png", 5, 2, 2, 4, 4, handles), -1);
    // A result of -1 does not mean that nothing was loaded: the cells that fit still have usable
    // handles, so each entry counts by itself.
    EXPECT_GT(handles[0], 0);
    EXPECT_GT(handles[1], 0);
    EXPECT_EQ(handles[2], -1);
    EXPECT_EQ(handles[3], -1);
    EXPECT_EQ(handles[4], -1);
}

TEST_F(ImageLoadingTest, CanvasPngLoadsBackAsTheSamePixelsAndIsByteStable) {
    for (int i = 0; i < 50; ++i) kitDrawBox(i * 16, i * 12, i * 16 + 40, i * 12 + 30, kitColour(i * 5, 255 - i * 5, i * 3), true);
    const auto first = folder / "one.png", second = folder / "two.png";
    ASSERT_TRUE(kitSaveCanvasPng(first.c_str()));
    ASSERT_TRUE(kitSaveCanvasPng(second.c_str()));
    std::vector<uint8_t> a, b;
    // Asserted, because two failed reads could leave two empty vectors that compare equal.
    ASSERT_TRUE(readWholeStream(first.c_str(), a));
    ASSERT_TRUE(readWholeStream(second.c_str(), b));
    EXPECT_EQ(a, b);
    const int handle = kitLoadImage(first.c_str());
    ASSERT_GT(handle, 0);
    const KitImage* image = kitImageOf(handle);
    EXPECT_TRUE(image->opaque);
    // The loaded image sets how many pixels are compared, and the alpha byte has to match as well.
    EXPECT_TRUE(std::equal(image->pixels.begin(), image->pixels.end(), kitCanvasPixels()));
    EXPECT_FALSE(kitSaveCanvasPng((folder / "no" / "such" / "folder.png").c_str()));
}

TEST_F(ImageLoadingTest, ShutDownForgetsTheImages) {
    kittest::writeFile(folder / "Data" / "A.png", kittest::pngBytes(1, 1, {0xFFFFFFFFu}));
    const int handle = kitLoadImage("Data\\A.png");
    ASSERT_GT(handle, 0);
    kitShutdown();
    // The kit is started again so that the old handle is looked up in a running kit; width 0 means
    // it no longer finds an image.
    ASSERT_EQ(kitStart(), 0);
    EXPECT_EQ(kitImageWidth(handle), 0);
}

}  // namespace
