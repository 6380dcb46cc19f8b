// Which picture tiles the menus draw where: flat-colour stand-ins for the stage select's digits
// and headers and for the ending's pictures, score digits and messages, one colour per tile.
#include <filesystem>
#include <memory>

#include "menus_test_support.h"
#include "render_fixture_test.h"
#include "shell/frame_loop.h"

using namespace menutest;
namespace fs = std::filesystem;

namespace {

// Checks which tile of which picture the menus draw by putting sheets of flat colours in place of
// the picture files. The fixture writes the sheets into its MapFolder before the base set-up runs;
// the tests then step the stage select or the ending and compare single screen pixels with
// tileColour, which tells picture and tile apart. The enum's order feeds the colours, and the
// table standIns ties its values to files and grids, so a new picture needs an entry in both.
enum StandIn { PicDigits, PicScoreDigits, PicScoreLabel, PicEndPictures, PicEndMessages, PicSparkle, PicHeader, PicHeader2 };

// Red carries the picture and green the tile, so no two tiles share a colour: tile 3 of PicDigits
// is (30, 100, 170). The largest values, 170 for picture 7 and 220 for tile 9, still fit in a
// byte.
uint32_t tileColour(int picture, int tile) { return kitColour(30 + 20 * picture, 40 + 20 * tile, 170); }

// The grid fixes the sheet's size: 10 columns of 42 by 1 row of 74 make 420 by 74 pixels. The
// alpha applies to the whole sheet.
struct StandInSheet {
    StandIn picture;
    const char* file;
    int columns, rows, cellWidth, cellHeight;
    int alpha;
};

const StandInSheet standIns[] = {
    {PicDigits, "Data/System/Number.png", 10, 1, 42, 74, 255},
    {PicScoreDigits, "Data/System/GameClearNumber.png", 5, 2, 105, 180, 255},
    {PicScoreLabel, "Data/System/GameClearString.png", 1, 1, 60, 60, 255},
    {PicEndPictures, "Data/System/End.png", 2, 2, 800, 640, 255},
    {PicEndMessages, "Data/System/EndMessage.png", 1, 2, 615, 115, 255},
    {PicSparkle, "Data/System/EndEffect.png", 1, 1, 20, 20, 0},   // invisible: sparkles land at random
    {PicHeader, "Data/System/StageSelect.png", 1, 1, 100, 50, 255},
    {PicHeader2, "Data/System/StageSelect2.png", 1, 1, 100, 50, 255},
};

void writeStandIns(const fs::path& root) {
    fs::create_directories(root / "Data" / "System");
    for (const StandInSheet& s : standIns) {
        const int width = s.columns * s.cellWidth, height = s.rows * s.cellHeight;
        std::vector<uint32_t> pixels(size_t(width) * height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // Tiles count across, then down: in the 5-column score sheet, pixel (210, 200) is
                // row 1, column 2, so tile 7.
                const int tile = (y / s.cellHeight) * s.columns + x / s.cellWidth;
                pixels[size_t(y) * width + x] = (uint32_t(s.alpha) << 24) | tileColour(s.picture, tile);
            }
        ASSERT_TRUE(renderfixture::writePng(root / s.file, width, height, pixels)) << s.file;
    }
}

class MenuPicturesTest : public MenuTest {
protected:
    std::unique_ptr<MapFolder> folder;
    void SetUp() override {
        folder = std::make_unique<MapFolder>(std::initializer_list<int>{});
        writeStandIns(folder->path);
        MenuTest::SetUp();
    }
    void TearDown() override {
        MenuTest::TearDown();
        folder.reset();
    }
};

TEST_F(MenuPicturesTest, StageButtonsShowTheirTwoDigitsAndTheSecondHeaderFromThreeRows) {
    menus.select.titleSlideY = -700;
    for (int i = 0; i < 12; ++i) save.clearedStages[i] = 1;   // four rows
    save.unlockedRows = countUnlockedRows();
    point(-10, -10);
    run(stageSelectStep);
    // Button 13: row 2, column 2, top-left (350, 510); digits at (+5, +13) and (+53, +13).
    EXPECT_EQ(pixel(355 + 20, 523 + 37), tileColour(PicDigits, 1));
    // The second digit's cell starts at (350 + 53, 510 + 13); 20 and 37 more reach about the
    // middle of its 42 by 74 pixels.
    EXPECT_EQ(pixel(403 + 20, 523 + 37), tileColour(PicDigits, 3));
    // Button 10: "1" and "0".
    EXPECT_EQ(pixel(595 + 20, 403 + 37), tileColour(PicDigits, 1));
    // Button 10 is index 9, column 4 of row 1, so its corner is (590, 390) and its second digit
    // starts at (643, 403).
    EXPECT_EQ(pixel(643 + 20, 403 + 37), tileColour(PicDigits, 0));
    EXPECT_EQ(pixel(60, 35), tileColour(PicHeader, 0));
    EXPECT_EQ(pixel(554, 35), tileColour(PicHeader2, 0));

    save = SaveData{};
    for (int i = 0; i < 4; ++i) save.clearedStages[i] = 1;   // two rows: no second header
    save.unlockedRows = countUnlockedRows();
    run(stageSelectStep);
    EXPECT_EQ(pixel(60, 35), tileColour(PicHeader, 0));
    EXPECT_NE(pixel(554, 35), tileColour(PicHeader2, 0));
}

TEST_F(MenuPicturesTest, EndingShowsThePictureTheDigitsAndTheMessageOfTheScore) {
    const struct { int cleared, picture; std::vector<int> digits; int message; } cases[] = {
        {41, 0, {8, 2}, 0}, {42, 1, {8, 4}, 0}, {46, 2, {9, 2}, 0}, {50, 3, {1, 0, 0}, 1},
    };
    for (const auto& c : cases) {
        game = GameState{};
        game.scene = ScenePlay;
        save = SaveData{};
        // One flag fewer than c.cleared, because the clear step marks stage index 49 itself; 41
        // cleared stages score 82, two points each.
        for (int i = 0; i < c.cleared - 1; ++i) save.clearedStages[i] = 1;
        game.currentStage = 49;
        run(stageClearStep);
        // Once the screen is black, endFade grows by 10 a call, so 80 calls take it to 800, past
        // the 768 asserted below.
        run(stageClearStep, 114 + 80);   // fade to black, then the pictures in full
        ASSERT_GE(menus.ending.endFade, 768);
        EXPECT_EQ(pixel(750, 300), tileColour(PicEndPictures, c.picture)) << c.cleared;
        if (c.digits.size() == 3) {
            EXPECT_EQ(pixel(52, 134), tileColour(PicScoreDigits, 1));
            EXPECT_EQ(pixel(150, 134), tileColour(PicScoreDigits, 0));
            EXPECT_EQ(pixel(256, 134), tileColour(PicScoreDigits, 0));
            EXPECT_EQ(pixel(340, 86), tileColour(PicScoreLabel, 0));
        } else {
            EXPECT_EQ(pixel(88, 134), tileColour(PicScoreDigits, c.digits[0])) << c.cleared;
            EXPECT_EQ(pixel(213, 134), tileColour(PicScoreDigits, c.digits[1])) << c.cleared;
            EXPECT_EQ(pixel(312, 86), tileColour(PicScoreLabel, 0)) << c.cleared;
        }
        EXPECT_EQ(pixel(400, 550), tileColour(PicEndMessages, c.message)) << c.cleared;
    }
}

TEST_F(MenuPicturesTest, EndingFadesInPictureFirstThenDigitsThenMessage) {
    // These 41 flags and the last stage itself make 42, a score of 84, so the first digit is 8.
    for (int i = 0; i < 41; ++i) save.clearedStages[i] = 1;
    game.scene = ScenePlay;
    game.currentStage = 49;
    run(stageClearStep);
    run(stageClearStep, 114 + 25);   // endFade 250: the picture nearly full, nothing else yet
    const uint32_t picture = pixel(750, 300);
    EXPECT_NE(picture, Black);
    // The ending picture is one flat colour here, so a spot with nothing drawn over it matches the
    // sample at (750, 300).
    EXPECT_EQ(pixel(88, 134), picture) << "no digits before endFade passes 256";
    EXPECT_EQ(pixel(400, 550), picture);
    run(stageClearStep, 30);   // endFade 550: the digits in, the message only faintly
    EXPECT_EQ(pixel(88, 134), tileColour(PicScoreDigits, 8));
    EXPECT_NE(pixel(400, 550), tileColour(PicEndMessages, 0));
    run(stageClearStep, 30);
    EXPECT_EQ(pixel(400, 550), tileColour(PicEndMessages, 0));
}

}  // namespace
