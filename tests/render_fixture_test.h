// Shared fixture of the drawing tests: flat-colour picture sheets in a temporary Data folder, the
// headless canvas, and pixel probes. Every cell of every sheet has its own colour, so one pixel
// tells which picture was drawn where.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/game_state.h"
#include "common/input.h"
#include "kit/kit.h"
#include "kit_test_support.h"
#include "render/render.h"
#include "render/render_resources.h"
#include "stage/stage.h"

namespace renderfixture {

// pixels: width * height values 0xAARRGGBB, row by row; written by the kit tests' PNG maker.
inline bool writePng(const std::filesystem::path& path, int width, int height, const std::vector<uint32_t>& pixels) {
    const std::vector<uint8_t> png = kittest::pngBytes(width, height, pixels);
    FILE* f = std::fopen(path.string().c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
    return std::fclose(f) == 0 && ok;
}

// ---- the fixture pictures -------------------------------------------------------------------

enum Picture {
    PicBeamMarks, PicGoal, PicLeg, PicBoard, PicSwitch, PicWall, PicSwitchBlock, PicBomb, PicExplosion,
    PicBeam, PicBeamBlock, PicGlass, PicMiniDigits, PicStageLabel, PicGuide1, PicGuide2, PicGuide3,
    PicGuide4, PicCount
};

// The flat colour of cell `cell` of picture `picture`; never black, white, red, blue or a grid grey.
inline uint32_t cellColour(int picture, int cell) {
    return kitColour(24 + 12 * picture, 20 + 14 * cell, 90);
}
// The colour of the left eight pixel columns (the toe) of the leg and bomb pictures, which shows mirroring.
inline uint32_t toeColour(int picture, int cell) {
    return kitColour(24 + 12 * picture, 20 + 14 * cell, 230);
}

struct Sheet {
    Picture picture;
    const char* file;     // under the temporary folder
    int columns, rows, cellWidth, cellHeight;
    int alpha;            // alpha of every pixel
    int clearBorder;      // pixels of fully transparent border around each cell
    bool toe;             // columns 0-7 of each cell in toeColour
};

inline const std::vector<Sheet>& sheets() {
    static const std::vector<Sheet> all = {
        {PicBeamMarks, "Data/Graphic/BeamEffect.png", 2, 1, 32, 32, 255, 2, false},
        {PicGoal, "Data/Graphic/Goal.png", 1, 1, 32, 32, 255, 2, false},
        {PicLeg, "Data/Graphic/Leg.png", 1, 1, 15, 9, 255, 0, true},
        {PicBoard, "Data/Graphic/Board.png", 1, 3, 224, 128, 255, 0, false},
        {PicSwitch, "Data/Graphic/Switch.png", 3, 2, 32, 32, 255, 0, false},
        {PicWall, "Data/Graphic/Wall.png", 6, 1, 32, 104, 255, 0, false},
        {PicSwitchBlock, "Data/Graphic/ClearBlock.png", 3, 4, 32, 32, 255, 0, false},
        // Bomb and beam pictures are half-transparent: drawn opaque they show their flat colour.
        {PicBomb, "Data/Graphic/Bomb.png", 2, 1, 32, 32, 128, 0, true},
        {PicExplosion, "Data/Graphic/BombEffect.png", 3, 2, 176, 176, 255, 0, false},
        {PicBeam, "Data/Graphic/Beam.png", 4, 2, 32, 32, 128, 0, false},
        {PicBeamBlock, "Data/Graphic/BeamBlock.png", 2, 1, 32, 32, 255, 0, false},
        {PicGlass, "Data/Graphic/Glass.png", 1, 1, 32, 32, 128, 0, false},
        {PicMiniDigits, "Data/System/MiniNumber.png", 10, 1, 19, 31, 255, 0, false},
        {PicStageLabel, "Data/System/MiniNumberString.png", 1, 1, 100, 31, 255, 0, false},
        {PicGuide1, "Data/System/Guide1.png", 1, 1, 40, 30, 255, 0, false},
        {PicGuide2, "Data/System/Guide2.png", 1, 1, 40, 30, 255, 0, false},
        {PicGuide3, "Data/System/Guide3.png", 1, 1, 40, 30, 255, 0, false},
        {PicGuide4, "Data/System/Guide4.png", 1, 1, 40, 30, 255, 0, false},
    };
    return all;
}

inline bool writeSheet(const std::filesystem::path& root, const Sheet& s) {
    const int width = s.columns * s.cellWidth;
    const int height = s.rows * s.cellHeight;
    std::vector<uint32_t> pixels(size_t(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int cx = x % s.cellWidth, cy = y % s.cellHeight;
            const int cell = (y / s.cellHeight) * s.columns + x / s.cellWidth;
            const bool border = cx < s.clearBorder || cy < s.clearBorder || cx >= s.cellWidth - s.clearBorder ||
                                cy >= s.cellHeight - s.clearBorder;
            const uint32_t rgb = (s.toe && cx < 8) ? toeColour(s.picture, cell) : cellColour(s.picture, cell);
            pixels[size_t(y) * width + x] = border ? 0u : (uint32_t(s.alpha) << 24) | rgb;
        }
    }
    return writePng(root / s.file, width, height, pixels);
}

// The temporary game folder: <tmp>/Data/Graphic and <tmp>/Data/System with every fixture sheet,
// removed again when the test program ends.
struct TempFolder {
    std::filesystem::path dir;
    ~TempFolder() {
        std::error_code ignored;
        if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
    }
};

inline std::filesystem::path makeFixtureFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pebblor-render-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return {};
    const std::filesystem::path dir(pattern);
    std::filesystem::create_directories(dir / "Data" / "Graphic");
    std::filesystem::create_directories(dir / "Data" / "System");
    for (const Sheet& s : sheets()) writeSheet(dir, s);
    return dir;
}

inline const std::filesystem::path& fixtureFolder() {
    static const TempFolder folder{makeFixtureFolder()};
    return folder.dir;
}

// Starts the headless kit once per process.
inline bool startHeadlessKit() {
    static const bool started = [] {
        kitSelectBackend(KitBackend::Headless);
        kitSetLogFile(false);
        return kitStart() == 0;
    }();
    return started;
}

// An empty stage: black backdrop, no solid ground, no objects.
inline void clearStage() {
    stage = Stage{};
}

// Loads every picture of the drawing from the fixture folder (from the folder `dir` if given).
inline void loadFixturePictures(const std::filesystem::path& dir = fixtureFolder()) {
    const std::filesystem::path back = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    resetDrawingResources();
    const GameState savedGame = game;
    const PresentationState savedPresentation = presentation;
    clearStage();
    loadObjectPictures();
    drawTerrain();
    game.currentStage = 0;
    drawGuides();
    drawStageNumber();
    game.currentStage = 5;
    drawGuides();
    game = savedGame;
    presentation = savedPresentation;
    std::filesystem::current_path(back);
}

// The base of every drawing test: the kit on the headless backend, the fixture pictures loaded, an
// empty stage, the mouse far from everything, and a black canvas.
class DrawingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (startHeadlessKit()) loadFixturePictures();
    }
    void SetUp() override {
        ASSERT_TRUE(startHeadlessKit()) << "the headless kit does not start";
        clearStage();
        game = GameState{};
        game.scene = ScenePlay;
        presentation = PresentationState{};
        input = InputState{};
        input.mouseX = 790;
        input.mouseY = 630;
        kitSetBlendMode(KitBlendNone, 0);
        kitClear();
    }
    static uint32_t pixel(int x, int y) { return kitCanvasPixels()[y * KitScreenWidth + x] & 0xFFFFFF; }
};

// The colour that alpha blending `src` over `dst` at opacity `a` gives, channel by channel.
inline uint32_t blend(uint32_t src, uint32_t dst, int a) {
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int s = int(src >> shift) & 255, d = int(dst >> shift) & 255;
        out |= uint32_t((s * a + d * (255 - a) + 127) / 255) << shift;
    }
    return out;
}

// True when every channel of the two colours differs by at most one (the blend's rounding).
inline bool nearColour(uint32_t a, uint32_t b) {
    for (int shift = 0; shift <= 16; shift += 8) {
        if (std::abs(int(a >> shift & 255) - int(b >> shift & 255)) > 1) return false;
    }
    return true;
}

struct Probe {
    int x, y;
    uint32_t colour;
    const char* what;
};

// Checks a table of probes; blended colours may be off by one in each channel.
#define EXPECT_PROBES(probes)                                                                      \
    for (const renderfixture::Probe& p : (probes)) {                                              \
        const uint32_t seen = pixel(p.x, p.y);                                                     \
        EXPECT_TRUE(renderfixture::nearColour(seen, p.colour))                                     \
            << p.what << " at (" << p.x << ", " << p.y << "): 0x" << std::hex << seen              \
            << ", expected 0x" << p.colour << std::dec;                                            \
    }

}  // namespace renderfixture
