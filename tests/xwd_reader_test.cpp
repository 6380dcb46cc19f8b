// The end-to-end test's window-dump reader and screenshot writer: byte orders, pixel sizes,
// channel masks, padded rows, colour maps, refused and truncated dumps, and a PNG round trip
// through the kit's own loader.
#include "tests/e2e/png_write.h"
#include "tests/e2e/xwd_image.h"
#include "tests/kit_test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// One dump variant for the parameterised test; `dumpOf` turns it into bytes. The three masks must
// be non-zero, because `pack` looks for the lowest set bit of each.
struct DumpLayout {
    const char* name;
    uint32_t byteOrder;      // 0 least significant byte first, 1 most significant first
    uint32_t bitsPerPixel;
    uint32_t redMask, greenMask, blueMask;
    uint32_t padBytes;       // extra bytes at the end of every row
    uint32_t colourEntries;  // colour map entries to skip before the pixels
};

// Packs an 8-bit channel value into the mask's bits.
uint32_t pack(uint8_t value, uint32_t mask) {
    // The lowest set bit gives the shift and the remaining bits the channel's maximum. Green 128
    // under mask 0x07E0 has shift 5 and maximum 63, so 128 * 63 / 255 rounds down to 31 and the
    // result is 31 << 5 = 0x3E0.
    int shift = 0;
    while (!(mask >> shift & 1)) ++shift;
    const uint32_t max = mask >> shift;
    return (uint32_t(value) * max / 255) << shift;
}

// Three pixels a row, two rows: red, green, blue / white, black, grey (128).
const uint8_t sample[2][3][3] = {{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}},
                                 {{255, 255, 255}, {0, 0, 0}, {128, 128, 128}}};

// Builds a whole dump in memory: header, window name, colour map, then rows. The default arguments
// are the values the decoder accepts, so a refusal test changes one of them and leaves the rest
// valid.
std::vector<uint8_t> dumpOf(const DumpLayout& layout, uint32_t version = 7, uint32_t format = 2,
                            uint32_t visualClass = 4) {
    const uint32_t width = 3, height = 2, pixelBytes = layout.bitsPerPixel / 8;
    // The row length includes the padding: lsb24padded gives 3 * 3 + 3 = 12 bytes and rgb565 gives
    // 3 * 2 + 2 = 8. A decoder that stepped by width times pixel size would go wrong from the
    // second row on.
    const uint32_t bytesPerLine = width * pixelBytes + layout.padBytes;
    const std::string windowName = "dump";
    // The first word is the offset of what follows the name: 100 bytes for these 25 words, 4 for
    // "dump" and 1 for its terminating zero, 105 in all. The words go out most significant byte
    // first whatever `byteOrder` says; that field governs the pixels.
    const uint32_t header[25] = {uint32_t(100 + windowName.size() + 1), version, format, 24, width, height, 0,
                                 layout.byteOrder, 32, layout.byteOrder, 32, layout.bitsPerPixel, bytesPerLine,
                                 visualClass, layout.redMask, layout.greenMask, layout.blueMask, 8, 256,
                                 layout.colourEntries, width, height, 0, 0, 0};
    std::vector<uint8_t> bytes;
    for (uint32_t word : header) kittest::putBig32(bytes, word);
    bytes.insert(bytes.end(), windowName.begin(), windowName.end());
    bytes.push_back(0);
    // Each colour map entry takes 12 bytes, so 16 entries put 192 filler bytes before the pixels.
    // The filler is non-zero, so reading it as pixels would give wrong colours instead of a
    // plausible black.
    bytes.resize(bytes.size() + layout.colourEntries * 12, 0xEE);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* c = sample[y][x];
            const uint32_t pixel = pack(c[0], layout.redMask) | pack(c[1], layout.greenMask) | pack(c[2], layout.blueMask);
            for (uint32_t b = 0; b < pixelBytes; ++b) {
                // Red in a 32-bit pixel with mask 0xFF0000 becomes 00 00 FF 00 for byte order 0
                // and 00 FF 00 00 for byte order 1.
                const uint32_t shift = layout.byteOrder == 0 ? 8 * b : 8 * (pixelBytes - 1 - b);
                bytes.push_back(uint8_t(pixel >> shift));
            }
        }
        bytes.resize(bytes.size() + layout.padBytes, 0x55);
    }
    return bytes;
}

class XwdLayouts : public ::testing::TestWithParam<DumpLayout> {};

TEST_P(XwdLayouts, DecodesEveryPixelToItsColour) {
    RgbImage image;
    std::string error;
    // The assertion ends the test on failure, so the pixel loop below does not index an image that
    // was not decoded.
    ASSERT_TRUE(decodeXwd(dumpOf(GetParam()), image, error)) << error;
    ASSERT_EQ(image.width, 3);
    ASSERT_EQ(image.height, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            for (int c = 0; c < 3; ++c) {
                // Narrow channels (5 or 6 bits) cannot hold 128 exactly.
                const int tolerance = GetParam().bitsPerPixel == 16 ? 5 : 0;
                // With 5 bits, 128 is stored as 15 of 31, which is about 123 on the 8-bit scale;
                // that is where the tolerance of 5 comes from. The other layouts have full 8-bit
                // channels and must match exactly.
                EXPECT_NEAR(image.at(x, y)[c], sample[y][x][c], tolerance) << "pixel " << x << "," << y << " channel " << c;
            }
}

// The last argument makes each layout's name part of the test name, so names must be unique and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Layouts, XwdLayouts,
    ::testing::Values(DumpLayout{"lsb32", 0, 32, 0xFF0000, 0xFF00, 0xFF, 0, 0},
                      DumpLayout{"msb32", 1, 32, 0xFF0000, 0xFF00, 0xFF, 0, 0},
                      DumpLayout{"bgr32", 0, 32, 0xFF, 0xFF00, 0xFF0000, 0, 0},
                      DumpLayout{"lsb24padded", 0, 24, 0xFF0000, 0xFF00, 0xFF, 3, 0},
                      DumpLayout{"rgb565", 0, 16, 0xF800, 0x07E0, 0x001F, 2, 0},
                      DumpLayout{"colourMap", 0, 32, 0xFF0000, 0xFF00, 0xFF, 0, 16}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(XwdReader, RefusesWhatItCannotRead) {
    const DumpLayout plain{"plain", 0, 32, 0xFF0000, 0xFF00, 0xFF, 0, 0};
    RgbImage image;
    std::string error;
    EXPECT_FALSE(decodeXwd(dumpOf(plain, 6), image, error)) << "an older file version";
    EXPECT_FALSE(decodeXwd(dumpOf(plain, 7, 1), image, error)) << "an XYPixmap";
    EXPECT_FALSE(decodeXwd(dumpOf(plain, 7, 2, 3), image, error)) << "a PseudoColor visual";
    EXPECT_FALSE(decodeXwd({1, 2, 3}, image, error)) << "shorter than a header";
    // This dump is 105 + 2 * 3 * 4 = 129 bytes with no row padding, so the byte removed belongs to
    // the last pixel. The message is compared as well, to show that the length caused the refusal.
    std::vector<uint8_t> truncated = dumpOf(plain);
    truncated.pop_back();
    EXPECT_FALSE(decodeXwd(truncated, image, error)) << "one byte short";
    EXPECT_EQ(error, "truncated xwd file");
    const DumpLayout odd{"odd", 0, 12, 0xF00, 0xF0, 0xF, 0, 0};
    EXPECT_FALSE(decodeXwd(dumpOf(odd), image, error)) << "12 bits a pixel";
}

TEST(XwdReader, ReportsAFileThatCannotBeOpened) {
    RgbImage image;
    std::string error;
    EXPECT_FALSE(readXwdFile("/nonexistent/pebblor.xwd", image, error));
    EXPECT_NE(error.find("cannot open"), std::string::npos);
}

class ScreenshotPng : public kittest::HeadlessKitInFolder {};

// The kept screenshots must be PNGs that an ordinary decoder reads back to the same pixels;
// 300 rows of 300 pixels need more than one stored deflate block.
TEST_F(ScreenshotPng, ReadsBackThroughTheKitsLoader) {
    RgbImage image;
    image.width = 300;
    image.height = 300;
    // 270,000 bytes of pixels, while a stored deflate block holds at most 65,535, so the writer
    // needs at least five blocks.
    image.rgb.resize(size_t(image.width) * image.height * 3);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            uint8_t* p = &image.rgb[(size_t(y) * image.width + x) * 3];
            // The casts wrap at 256, so column 256 has red 0 again. Red follows the column, green
            // the row and blue mixes both, which exposes swapped axes or channels.
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            p[2] = uint8_t(x ^ y);
        }
    ASSERT_TRUE(writePngFile((folder / "shot.png").string(), image));
    // The loader gets the bare file name, while the writer used the full path under `folder`; the
    // test relies on the fixture making that folder the place where the kit looks.
    const int handle = kitLoadImage("shot.png");
    ASSERT_GT(handle, 0);
    EXPECT_EQ(kitImageWidth(handle), 300);
    EXPECT_EQ(kitImageHeight(handle), 300);
    kitDrawImage(0, 0, handle, false);
    for (int y = 0; y < image.height; y += 7)
        for (int x = 0; x < image.width; x += 11) {
            // The same wrap as above, packed as 0xRRGGBB: x = 11, y = 7 gives 0x0B070C. The steps
            // of 7 and 11 reach row 294 and column 297, so the wrapped part and the later deflate
            // blocks are sampled too.
            const uint32_t expected = uint32_t(x & 0xFF) << 16 | uint32_t(y & 0xFF) << 8 | uint32_t((x ^ y) & 0xFF);
            ASSERT_EQ(kittest::canvasAt(x, y), expected) << "pixel " << x << "," << y;
        }
}

}  // namespace
