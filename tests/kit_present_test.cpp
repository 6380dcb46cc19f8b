// The window's own present: the canvas scaled into a window surface with black bars, and the
// choice between that and a GPU renderer.
#include <gtest/gtest.h>

#include "kit/kit.h"
#include "kit/present_scale.h"
#include "kit/window_math.h"

#include <vector>

namespace {

constexpr uint32_t Black = 0xFF000000u;

// A small source whose every pixel tells where it came from.
std::vector<uint32_t> numberedSource(int width, int height) {
    // Column in the low byte, row in the next: (3, 2) holds 0xFF000203. This stays unique up to
    // 256 columns, enough for the 10 x 8 sources below.
    std::vector<uint32_t> source(size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) source[size_t(y) * width + x] = 0xFF000000u | uint32_t(y << 8 | x);
    return source;
}

struct Surface {
    int width, height, pitchPixels;
    std::vector<uint32_t> pixels;
    Surface(int w, int h, int pitch) : width(w), height(h), pitchPixels(pitch), pixels(size_t(pitch) * h, 0x12345678u) {}
    uint32_t at(int x, int y) const { return pixels[size_t(y) * pitchPixels + x]; }
};

void present(const std::vector<uint32_t>& source, int sw, int sh, Surface& surface, const Letterbox& box) {
    ScaleMap columns, rows;
    // The pitch is passed in bytes, four per pixel. The two maps are new for each call, so no
    // scaling from an earlier size can carry over.
    presentScaled(source.data(), sw, sh, surface.pixels.data(), surface.pitchPixels * 4, surface.width,
                  surface.height, box, columns, rows);
}

// Every surface pixel: black outside the box, inside it the source pixel under its centre.
void expectLetterboxed(const std::vector<uint32_t>& source, int sw, int sh, const Surface& surface,
                       const Letterbox& box) {
    int wrong = 0;
    for (int y = 0; y < surface.height; ++y)
        for (int x = 0; x < surface.width; ++x) {
            const bool inside = x >= box.x && x < box.x + box.width && y >= box.y && y < box.y + box.height;
            uint32_t expected = Black;
            if (inside) {
                // The pixel centre (x + 0.5) * sw / width, doubled to stay in whole numbers. With
                // 10 source columns in a box 5 wide, x = 0 takes column 1 and x = 4 takes 9 * 10 /
                // 10 = 9, so the result stays below sw. An empty box has no inside pixels, so this
                // never divides by zero.
                const int sx = int((2LL * (x - box.x) + 1) * sw / (2LL * box.width));
                const int sy = int((2LL * (y - box.y) + 1) * sh / (2LL * box.height));
                expected = source[size_t(sy) * sw + sx];
            }
            // Every mismatch is counted, but only the first five are printed.
            if (surface.at(x, y) != expected && ++wrong <= 5)
                ADD_FAILURE() << "(" << x << ", " << y << "): " << std::hex << surface.at(x, y) << " not " << expected;
        }
    EXPECT_EQ(wrong, 0);
    // Padding past the row's end is never written.
    for (int y = 0; y < surface.height; ++y)
        for (int x = surface.width; x < surface.pitchPixels; ++x) EXPECT_EQ(surface.at(x, y), 0x12345678u);
}

TEST(PresentScaled, FillsTheLetterboxAndBlacksTheBars) {
    const int sw = 10, sh = 8;
    const auto source = numberedSource(sw, sh);
    struct Case {
        const char* name;
        int width, height;
    } cases[] = {
        {"the same size", 10, 8},        {"twice the size", 20, 16},   {"bars left and right", 30, 16},
        {"bars above and below", 20, 40}, {"an uneven scale", 17, 13}, {"smaller than the source", 5, 4},
        {"one pixel", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Three extra pixels per row, so that mixing up width and pitch skews the picture or
        // touches the padding.
        Surface surface(c.width, c.height, c.width + 3);
        // The game's own letterbox arithmetic, on a 10 x 8 source of the same 5:4 aspect.
        const Letterbox full = letterboxFor(c.width * 80, c.height * 80);
        // Scaled up by 80 for the call and back down here, rounding towards zero. A 30 x 16
        // surface gives the box {5, 0, 20, 16}; 17 x 13 gives {0, 0, 16, 13}, which leaves one
        // black column on the right.
        const Letterbox box{full.x / 80, full.y / 80, full.width / 80, full.height / 80};
        present(source, sw, sh, surface, box);
        expectLetterboxed(source, sw, sh, surface, box);
    }
}

TEST(PresentScaled, ABoxPastTheSurfaceOrEmptyWritesOnlyTheSurface) {
    const int sw = 10, sh = 8;
    const auto source = numberedSource(sw, sh);
    Surface surface(12, 9, 12);
    // The box is cut off at the left, right and bottom, yet the scale still comes from its full
    // size. Surface column 0 lies four into the box and shows source column 9 * 10 / 40 = 2; rows
    // 0 to 2 stay above it and are black.
    present(source, sw, sh, surface, Letterbox{-4, 3, 20, 16});
    expectLetterboxed(source, sw, sh, surface, Letterbox{-4, 3, 20, 16});
    Surface empty(6, 5, 8);
    // With no picture to show, the whole visible surface must still turn black, and the two
    // padding pixels of each row must stay as they were.
    present(source, sw, sh, empty, Letterbox{});
    expectLetterboxed(source, sw, sh, empty, Letterbox{0, 0, 0, 0});
}

TEST(PresentScaled, TheCanvasAtItsOwnSizeIsCopiedUnchanged) {
    std::vector<uint32_t> canvas(size_t(KitScreenWidth) * KitScreenHeight);
    // The multiplier spreads the index over the colour bits, so neighbouring pixels differ widely
    // and a copy shifted by one pixel would not match.
    for (size_t i = 0; i < canvas.size(); ++i) canvas[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
    Surface surface(KitScreenWidth, KitScreenHeight, KitScreenWidth);
    present(canvas, KitScreenWidth, KitScreenHeight, surface, letterboxFor(KitScreenWidth, KitScreenHeight));
    EXPECT_TRUE(surface.pixels == canvas);
}

// The mention of LLVM cannot decide by itself: the Radeon name contains it and is still a GPU.
TEST(PresentPath, SoftwareGlRenderersAreToldFromGpus) {
    struct Case {
        const char* name;
        bool software;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer", true},
        {"Mesa X11 swrast", true},
        {"SWR (LLVM 12.0.0, 256 bits)", true},
        {"D3D12 (Microsoft Basic Render Driver)", true},
        {"Apple Software Renderer", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
        {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
        {"virgl (Intel(R) Iris Xe Graphics)", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isSoftwareGlRenderer(c.name), c.software) << c.name;
    // A null name counts like the empty one above: not known to be software.
    EXPECT_FALSE(isSoftwareGlRenderer(nullptr));
}

TEST(PresentPath, TheEnvironmentForcesEitherPathOrLeavesTheChoice) {
    PresentPath path = PresentPath::Accelerated;
    EXPECT_TRUE(forcedPresentPath("surface", &path));
    EXPECT_EQ(path, PresentPath::Surface);
    EXPECT_TRUE(forcedPresentPath("accelerated", &path));
    EXPECT_EQ(path, PresentPath::Accelerated);
    for (const char* other : {"", "gpu", "Surface", "surface "}) {
        // Set again before each try, so the check after the call shows that a rejected word leaves
        // the caller's choice alone. Matching is exact: a capital letter or a trailing space is
        // enough to be refused.
        path = PresentPath::Surface;
        EXPECT_FALSE(forcedPresentPath(other, &path)) << other;
        EXPECT_EQ(path, PresentPath::Surface) << other;
    }
    EXPECT_FALSE(forcedPresentPath(nullptr, &path));
}

}  // namespace
