// The generated pictures: every file is there after the build, with its size, and the cells hold
// what the drawing code expects (nothing empty, opaque where drawn opaque, see-through where it must be).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kit/kit.h"

namespace {

namespace fs = std::filesystem;

// How a picture's size is bound: exactly, or only from above (the picture must fit its place).
enum class Bound { Exact, AtMost };

struct Expected {
    const char* path;     // under Data/
    Bound bound;
    int width, height;    // the exact size, or the largest allowed
    int columns, rows;    // the sheet's cells (1 x 1 for a single picture)
};

// The sizes the game's drawing relies on: sheets are cut into fixed cells, single pictures must fit
// where they are drawn (the guides' limits keep them clear of the screen's right and bottom edges).
const Expected pictures[] = {
    {"System/Cursor.png", Bound::AtMost, 32, 32, 1, 1},
    {"System/Title.png", Bound::Exact, 800, 690, 1, 1},
    {"System/Logo.png", Bound::AtMost, 500, 200, 1, 1},
    {"System/Message.png", Bound::AtMost, 438, 190, 1, 1},
    {"System/Number.png", Bound::Exact, 420, 74, 10, 1},
    {"System/StageSelect.png", Bound::AtMost, 490, 250, 1, 1},
    {"System/StageSelect2.png", Bound::AtMost, 296, 250, 1, 1},
    {"System/PauseMenu.png", Bound::Exact, 374, 208, 1, 4},
    {"System/StageClear.png", Bound::Exact, 382, 70, 1, 1},
    {"System/ClearMenu.png", Bound::Exact, 376, 124, 1, 1},
    {"System/MiniNumberString.png", Bound::AtMost, 100, 31, 1, 1},
    {"System/MiniNumber.png", Bound::Exact, 190, 31, 10, 1},
    {"System/Guide1.png", Bound::AtMost, 724, 330, 1, 1},
    {"System/Guide2.png", Bound::AtMost, 750, 570, 1, 1},
    {"System/Guide3.png", Bound::AtMost, 315, 455, 1, 1},
    {"System/Guide4.png", Bound::AtMost, 733, 585, 1, 1},
    {"System/Undo.png", Bound::AtMost, 320, 60, 1, 1},
    {"System/Demo.png", Bound::AtMost, 500, 80, 1, 1},
    {"System/GameClearNumber.png", Bound::Exact, 525, 360, 5, 2},
    {"System/GameClearString.png", Bound::AtMost, 490, 584, 1, 1},
    {"System/End.png", Bound::Exact, 1600, 1280, 2, 2},
    {"System/EndMessage.png", Bound::Exact, 615, 230, 1, 2},
    {"System/EndEffect.png", Bound::AtMost, 64, 64, 1, 1},
    {"System/Icon.png", Bound::Exact, 64, 64, 1, 1},   // the window's icon, drawn by pebblor-icon
    {"Graphic/BeamEffect.png", Bound::Exact, 64, 32, 2, 1},
    {"Graphic/Goal.png", Bound::Exact, 32, 32, 1, 1},
    {"Graphic/Leg.png", Bound::AtMost, 16, 16, 1, 1},
    {"Graphic/Board.png", Bound::Exact, 224, 384, 1, 3},
    {"Graphic/Switch.png", Bound::Exact, 96, 64, 3, 2},
    {"Graphic/Wall.png", Bound::Exact, 192, 104, 6, 1},
    {"Graphic/ClearBlock.png", Bound::Exact, 96, 128, 3, 4},
    {"Graphic/Bomb.png", Bound::Exact, 64, 32, 2, 1},
    {"Graphic/BombEffect.png", Bound::Exact, 528, 352, 3, 2},
    {"Graphic/Beam.png", Bound::Exact, 128, 64, 4, 2},
    {"Graphic/BeamBlock.png", Bound::Exact, 64, 32, 2, 1},
    {"Graphic/Glass.png", Bound::Exact, 32, 32, 1, 1},
};

fs::path dataDir() { return fs::path(PEBBLOR_BINARY_DIR) / "Data"; }

// The PNG header: signature, then the IHDR chunk with width, height, bit depth and colour type.
struct PngHeader {
    bool valid = false;
    int width = 0, height = 0, bitDepth = 0, colourType = -1;
};

PngHeader readPngHeader(const fs::path& path) {
    PngHeader h;
    std::ifstream in(path, std::ios::binary);
    unsigned char b[26] = {};
    if (!in.read(reinterpret_cast<char*>(b), sizeof b)) return h;
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    for (int i = 0; i < 8; ++i)
        if (b[i] != signature[i]) return h;
    if (b[12] != 'I' || b[13] != 'H' || b[14] != 'D' || b[15] != 'R') return h;
    auto be32 = [&](int at) { return int(b[at]) << 24 | int(b[at + 1]) << 16 | int(b[at + 2]) << 8 | int(b[at + 3]); };
    h.width = be32(16);
    h.height = be32(20);
    h.bitDepth = b[24];
    h.colourType = b[25];
    h.valid = true;
    return h;
}

TEST(ArtFiles, EveryPictureExistsWithItsSizeAndAnAlphaChannel) {
    for (const Expected& e : pictures) {
        SCOPED_TRACE(e.path);
        const PngHeader h = readPngHeader(dataDir() / e.path);
        ASSERT_TRUE(h.valid) << "missing or not a PNG";
        EXPECT_EQ(h.colourType, 6) << "not RGBA";
        EXPECT_EQ(h.bitDepth, 8);
        if (e.bound == Bound::Exact) {
            EXPECT_EQ(h.width, e.width);
            EXPECT_EQ(h.height, e.height);
        } else {
            EXPECT_GT(h.width, 0);
            EXPECT_GT(h.height, 0);
            EXPECT_LE(h.width, e.width);
            EXPECT_LE(h.height, e.height);
        }
        if (e.columns > 1 || e.rows > 1) {
            EXPECT_EQ(h.width % e.columns, 0);
            EXPECT_EQ(h.height % e.rows, 0);
        }
    }
}

// ---- pixels, through the kit's own loader on the headless canvas ------------------------------

bool startKit() {
    static const bool started = [] {
        kitSelectBackend(KitBackend::Headless);
        kitSetLogFile(false);
        return kitStart() == 0;
    }();
    return started;
}

// The canvas after drawing the picture `handle` at (0, 0), with its alpha, over a plain ground.
std::vector<uint32_t> drawnOver(int handle, uint32_t ground) {
    kitSetBlendMode(KitBlendNone, 0);
    kitDrawBox(0, 0, KitScreenWidth, KitScreenHeight, ground, true);
    kitDrawImage(0, 0, handle, true);
    const uint32_t* p = kitCanvasPixels();
    return std::vector<uint32_t>(p, p + KitScreenWidth * KitScreenHeight);
}

// What one picture shows, pixel by pixel: drawn over black and over white, a pixel that looks the
// same both times is opaque, one that looks like both grounds is fully transparent.
struct Coverage {
    int width = 0, height = 0;
    std::vector<uint32_t> onBlack, onWhite;
    bool opaqueAt(int x, int y) const {
        const size_t i = size_t(y) * KitScreenWidth + x;
        return (onBlack[i] & 0xFFFFFF) == (onWhite[i] & 0xFFFFFF);
    }
    bool clearAt(int x, int y) const {
        const size_t i = size_t(y) * KitScreenWidth + x;
        return (onBlack[i] & 0xFFFFFF) == 0 && (onWhite[i] & 0xFFFFFF) == 0xFFFFFF;
    }
    int count(bool (Coverage::*test)(int, int) const) const {
        int n = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) n += (this->*test)(x, y) ? 1 : 0;
        return n;
    }
};

Coverage coverageOf(int handle) {
    Coverage c;
    c.width = std::min(kitImageWidth(handle), KitScreenWidth);
    c.height = std::min(kitImageHeight(handle), KitScreenHeight);
    c.onBlack = drawnOver(handle, kitColour(0, 0, 0));
    c.onWhite = drawnOver(handle, kitColour(255, 255, 255));
    return c;
}

std::vector<int> loadCells(const Expected& e) {
    const std::string path = (dataDir() / e.path).string();
    const int total = e.columns * e.rows;
    std::vector<int> handles(size_t(total), -1);
    if (total == 1) {
        handles[0] = kitLoadImage(path.c_str());
    } else {
        const PngHeader h = readPngHeader(path);
        kitLoadImageSheet(path.c_str(), total, e.columns, e.rows, h.width / e.columns, h.height / e.rows,
                          handles.data());
    }
    return handles;
}

const Expected& expected(const std::string& path) {
    for (const Expected& e : pictures)
        if (path == e.path) return e;
    static const Expected none{"", Bound::Exact, 0, 0, 1, 1};
    ADD_FAILURE() << "no such picture in the table: " << path;
    return none;
}

class ArtPixels : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(startKit()) << "the headless kit does not start"; }
};

TEST_F(ArtPixels, NoPictureAndNoSheetCellIsEmpty) {
    for (const Expected& e : pictures) {
        const std::vector<int> cells = loadCells(e);
        for (size_t i = 0; i < cells.size(); ++i) {
            SCOPED_TRACE(std::string(e.path) + " cell " + std::to_string(i));
            ASSERT_GT(cells[i], 0) << "the kit cannot load it";
            const Coverage c = coverageOf(cells[i]);
            EXPECT_LT(c.count(&Coverage::clearAt), c.width * c.height) << "fully transparent";
        }
    }
}

// Bomb blocks, bomb pieces and beam pieces are drawn without their alpha: every pixel must be
// painted, or the blank corners would show as black squares on the field.
TEST_F(ArtPixels, CellsDrawnOpaqueAreOpaqueEverywhere) {
    const struct {
        const char* path;
        std::vector<int> cells;
    } opaque[] = {{"Graphic/Bomb.png", {0, 1}}, {"Graphic/Beam.png", {4, 5, 6, 7}}};
    for (const auto& o : opaque) {
        const std::vector<int> cells = loadCells(expected(o.path));
        for (int i : o.cells) {
            SCOPED_TRACE(std::string(o.path) + " cell " + std::to_string(i));
            const Coverage c = coverageOf(cells[size_t(i)]);
            EXPECT_EQ(c.count(&Coverage::opaqueAt), 32 * 32);
        }
    }
}

// The beam marks lie over the terrain: the ground must show through every pixel of them.
TEST_F(ArtPixels, BeamMarksAreSeeThroughEverywhere) {
    const std::vector<int> cells = loadCells(expected("Graphic/BeamEffect.png"));
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const Coverage c = coverageOf(cells[size_t(i)]);
        EXPECT_EQ(c.count(&Coverage::opaqueAt), 0);
        // A mark runs from edge to edge along its beam, so neighbouring cells join into one ray.
        if (i == 0) {
            EXPECT_FALSE(c.clearAt(16, 0));
            EXPECT_FALSE(c.clearAt(16, 31));
        } else {
            EXPECT_FALSE(c.clearAt(0, 16));
            EXPECT_FALSE(c.clearAt(31, 16));
        }
    }
}

// The goal is drawn inside its two-pixel pulsing frame, which must stay visible around it.
TEST_F(ArtPixels, GoalLeavesItsFrameFree) {
    const Coverage c = coverageOf(loadCells(expected("Graphic/Goal.png"))[0]);
    for (int i = 0; i < 32; ++i)
        for (int ring = 0; ring < 2; ++ring) {
            EXPECT_TRUE(c.clearAt(i, ring)) << i;
            EXPECT_TRUE(c.clearAt(i, 31 - ring)) << i;
            EXPECT_TRUE(c.clearAt(ring, i)) << i;
            EXPECT_TRUE(c.clearAt(31 - ring, i)) << i;
        }
}

// The clear menu's two bands are 52 rows high with 20 empty rows between them, where a click
// takes no item; the pause menu's three bands each carry their label.
TEST_F(ArtPixels, MenuBandsSitWhereTheirItemsAre) {
    const Coverage clear = coverageOf(loadCells(expected("System/ClearMenu.png"))[0]);
    for (int y = 52; y < 72; ++y)
        for (int x = 0; x < clear.width; ++x) ASSERT_TRUE(clear.clearAt(x, y)) << x << ", " << y;
    auto rowsUsed = [](const Coverage& c, int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < c.width; ++x) n += c.clearAt(x, y) ? 0 : 1;
        return n;
    };
    EXPECT_GT(rowsUsed(clear, 0, 52), 0);
    EXPECT_GT(rowsUsed(clear, 72, 124), 0);
}

// A digit that reaches its cell's edge has been cut off there (or spills into its neighbour):
// every digit keeps a transparent margin on all four sides of its cell.
TEST_F(ArtPixels, DigitsStayInsideTheirCells) {
    for (const char* path : {"System/Number.png", "System/MiniNumber.png", "System/GameClearNumber.png"}) {
        const std::vector<int> cells = loadCells(expected(path));
        for (size_t d = 0; d < cells.size(); ++d) {
            SCOPED_TRACE(std::string(path) + " digit " + std::to_string(d));
            const Coverage c = coverageOf(cells[d]);
            int touching = 0;
            for (int x = 0; x < c.width; ++x) touching += !c.clearAt(x, 0) + !c.clearAt(x, c.height - 1);
            for (int y = 0; y < c.height; ++y) touching += !c.clearAt(0, y) + !c.clearAt(c.width - 1, y);
            EXPECT_EQ(touching, 0);
            EXPECT_GT(c.width * c.height - c.count(&Coverage::clearAt), c.width * c.height / 10)
                << "the digit is too small to read";
        }
    }
}

// The pointer's hot spot is its top-left pixel: the arrow's tip must be there.
TEST_F(ArtPixels, CursorTipIsAtTheTopLeft) {
    const Coverage c = coverageOf(loadCells(expected("System/Cursor.png"))[0]);
    EXPECT_FALSE(c.clearAt(1, 1));
    EXPECT_TRUE(c.clearAt(c.width - 1, 0));
}

// ---- the generator itself ---------------------------------------------------------------------

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ArtGenerator, DrawsTheSameBytesAsTheBuild) {
    const fs::path generator = fs::path(PEBBLOR_BINARY_DIR) / "tools" / "artgen" / "pebblor-artgen";
    if (!fs::exists(generator)) GTEST_SKIP() << "this build borrows its data and has no generator";
    std::string pattern = (fs::temp_directory_path() / "pebblor-art-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path out(pattern);
    const std::string command = "'" + generator.string() + "' '" + (out / "Data").string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    for (const Expected& e : pictures) {
        if (std::string(e.path) == "System/Icon.png") continue;   // not the generator's picture
        SCOPED_TRACE(e.path);
        const std::string again = readAll(out / "Data" / e.path);
        EXPECT_FALSE(again.empty());
        EXPECT_TRUE(again == readAll(dataDir() / e.path)) << "the picture differs from the build's";
    }
    std::error_code ignored;
    fs::remove_all(out, ignored);
}

TEST(ArtGenerator, RefusesAWrongCommandLine) {
    const fs::path generator = fs::path(PEBBLOR_BINARY_DIR) / "tools" / "artgen" / "pebblor-artgen";
    if (!fs::exists(generator)) GTEST_SKIP() << "this build borrows its data and has no generator";
    const std::string command = "'" + generator.string() + "' --contact-sheet 2>/dev/null";
    EXPECT_NE(std::system(command.c_str()), 0);
}

}  // namespace
