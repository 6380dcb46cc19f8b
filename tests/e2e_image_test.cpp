// The end-to-end test's screenshots: PNG files written with SDL_image that the kit's loader and
// the checks read back to the same pixels.
#include "tests/e2e/rgb_image.h"
#include "tests/kit_test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// Checks that a picture written by writePngFile comes back unchanged through two readers:
// readPngFile, compared byte for byte, and kitLoadImage, whose result is drawn and sampled from
// the canvas. The gradient helper supplies pictures whose colours depend on the position, so
// swapped axes or channels show. A second test drives reads and writes that must fail and asks
// each for a message.
class ScreenshotPng : public kittest::HeadlessKitInFolder {};

RgbImage gradient(int width, int height) {
    RgbImage image;
    image.width = width;
    image.height = height;
    image.rgb.resize(size_t(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &image.rgb[(size_t(y) * width + x) * 3];
            // The casts wrap at 256, so in a picture 300 wide column 264 has red 8.
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            p[2] = uint8_t(x ^ y);
        }
    return image;
}

TEST_F(ScreenshotPng, ReadsBackToTheSamePixels) {
    const RgbImage image = gradient(300, 200);
    std::string error;
    ASSERT_TRUE(writePngFile((folder / "shot.png").string(), image, error)) << error;

    RgbImage back;
    ASSERT_TRUE(readPngFile((folder / "shot.png").string(), back, error)) << error;
    EXPECT_EQ(back.width, 300);
    EXPECT_EQ(back.height, 200);
    EXPECT_EQ(back.rgb, image.rgb);

    // The kit's loader (the game's) sees the same colours, red in the high byte.
    const int handle = kitLoadImage("shot.png");
    ASSERT_GT(handle, 0);
    kitDrawImage(0, 0, handle, false);
    for (int y = 0; y < image.height; y += 7)
        for (int x = 0; x < image.width; x += 11) {
            // Repeats the wrapping of gradient: at x = 264, y = 7 the expected colour is 0x08070F.
            const uint32_t expected = uint32_t(x & 0xFF) << 16 | uint32_t(y & 0xFF) << 8 | uint32_t((x ^ y) & 0xFF);
            ASSERT_EQ(kittest::canvasAt(x, y), expected) << "pixel " << x << "," << y;
        }
}

TEST_F(ScreenshotPng, FailuresSayWhy) {
    std::string error;
    RgbImage image;
    EXPECT_FALSE(readPngFile((folder / "missing.png").string(), image, error));
    EXPECT_FALSE(error.empty());
    // Emptied before the next call, so that an old message cannot pass for a new one.
    error.clear();
    EXPECT_FALSE(writePngFile((folder / "no-such-folder" / "shot.png").string(), gradient(4, 4), error));
    EXPECT_FALSE(error.empty());
    error.clear();
    // A default RgbImage is 0 by 0 with no bytes, which the writer must refuse.
    EXPECT_FALSE(writePngFile((folder / "empty.png").string(), RgbImage{}, error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
