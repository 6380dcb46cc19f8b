// Map loading and placement: what each file value becomes, and how a faulty file is refused
// without touching the stage that was loaded before.
#include "render/render.h"
#include "stage_test_maps.h"

using namespace testmap;

namespace {

class LoadingTest : public EngineTest {};

// Red goes into bits 16 to 23, green into 8 to 15 and blue into the lowest eight, so rgb(32, 0, 0)
// is 0x200000.
uint32_t rgb(int r, int g, int b) { return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); }

// A map text with the given terrain entries written in place of the first ones.
std::string withTerrainEntry(std::string text, int entry, const std::string& value) {
    size_t pos = 0;
    // An entry is four values, each ended by a comma, so entry 20 starts behind the 80th comma.
    for (int i = 0; i < entry * 4; ++i) pos = text.find(',', pos) + 1;
    size_t end = pos;
    for (int i = 0; i < 4; ++i) end = text.find(',', end) + 1;
    // value must bring its own four commas, or the entries after it shift.
    return text.replace(pos, end - pos, value);
}

// The name becomes part of the file name, so "faulty" is written as engine_test_faulty.map, which
// the refusal test looks for in the message.
bool load(const std::string& name, const std::string& text) { return loadStageFromPath(writeMapFile(name, text).c_str()); }

}  // namespace

TEST_F(LoadingTest, TerrainLevelsOrderAndBackdrop) {
    std::string text = mapText({}, {}, 8, 8, 8);
    text = withTerrainEntry(text, 0, "7,8,9,1,");       // top-left cell
    text = withTerrainEntry(text, 19, "1,0,0,5,");      // bottom cell of column 0
    text = withTerrainEntry(text, 20, "0,2,0,0,");      // top cell of column 1
    text = withTerrainEntry(text, 21, "-3,0,0,0,");
    ASSERT_TRUE(load("levels", text));
    // A level counts in steps of 32 and stops at 255: 7 gives 224, while 8 and 9 would give 256
    // and 288 and both read as 255.
    EXPECT_EQ(stage.terrain[cellIndex(0, 0)].colour, rgb(224, 255, 255));
    EXPECT_EQ(stage.terrain[cellIndex(0, 0)].solid, 1);
    EXPECT_EQ(stage.terrain[cellIndex(0, 19)].colour, rgb(32, 0, 0));
    EXPECT_EQ(stage.terrain[cellIndex(0, 19)].solid, 5);   // stored unchanged
    EXPECT_EQ(stage.terrain[cellIndex(1, 0)].colour, rgb(0, 64, 0));
    EXPECT_EQ(stage.terrain[cellIndex(1, 1)].colour, 0u);   // a negative level reads as 0
    EXPECT_EQ(stage.backdropColour, rgb(8, 8, 8));          // the backdrop is not scaled
    EXPECT_EQ(stage.objectCount, 0);
    ASSERT_TRUE(load("white", mapText({}, {}, 255, 255, 255)));
    EXPECT_EQ(stage.backdropColour, rgb(255, 255, 255));
}

TEST_F(LoadingTest, LineBreaksAndSpacesBeforeNumbersChangeNothing) {
    const std::string plain = mapText({"#r", " o#"}, {{Piece1x2, 3, 5}, {Goal, 1, 1}});
    std::string spaced;
    for (char c : plain) {
        spaced += c;
        // The filler goes behind the comma, in front of the next number. A space before a comma is
        // a fault, as the refusal test shows.
        if (c == ',') spaced += " \r\n ";
    }
    ASSERT_TRUE(load("plain", plain));
    // Copied because the second load overwrites the global stage.
    const Stage first = stage;
    ASSERT_TRUE(load("spaced", spaced));
    // Compares the whole struct byte by byte, so a field added later is covered as well.
    EXPECT_EQ(0, std::memcmp(&first, &stage, sizeof(Stage)));
}

TEST_F(LoadingTest, PlacementTurnsFileRecordsIntoRuntimeObjects) {
    std::vector<std::string> rows(20);
    // The ground letters give the colours the pieces pick up: r is (224, 0, 0), # is 96 on each
    // channel and o is 160.
    rows[5] = "   r";
    rows[6] = "   #";
    rows[19] = "oooo";
    rows[7] = "      #";
    ASSERT_TRUE(load("placement", mapText(rows, {{Piece1x2, 3, 5}, {Piece4x1, 0, 19}, {BeamPiece + 2, 6, 7},
                                              {ClearSwitchBlock + 1, 8, 8}, {Board, 2, 3}, {10, 12, 13},
                                              {Wall + 1, 9, 2}, {BombPiece, 11, 3}, {Switch, 4, 4}})));
    // Set after the load, so only the direct call of placeObjects at the end can bring it back to
    // 0.
    presentation.outlinePulse = 77;
    // Piece1x2 at (3, 5): anchored at (111, 223), its two cells cut out of the ground.
    // (placeObjects ran during the load; check its results.)
    EXPECT_EQ(stage.objects[0].x, 111);
    // The anchor lies 15 pixels into the left column and on the last pixel line of the bottom
    // cell: 3 * 32 + 15 = 111 and (5 + 2) * 32 - 1 = 223.
    EXPECT_EQ(stage.objects[0].y, 223);
    EXPECT_EQ(slots(0)[SlotColour0], int32_t(rgb(224, 0, 0)));
    EXPECT_EQ(slots(0)[SlotColour1], int32_t(rgb(96, 96, 96)));
    EXPECT_EQ(slots(0)[SlotActivity], -1);
    for (int r : {5, 6}) {
        // The ground has moved into the piece, so it must not stay behind as solid terrain.
        EXPECT_EQ(stage.terrain[cellIndex(3, r)].solid, 0);
        EXPECT_EQ(stage.terrain[cellIndex(3, r)].colour, stage.backdropColour);
    }
    // Piece4x1 at (0, 19): (15, 639), cells (0..3, 19) emptied.
    EXPECT_EQ(stage.objects[1].x, 15);
    EXPECT_EQ(stage.objects[1].y, 639);
    EXPECT_EQ(slots(1)[SlotColour3], int32_t(rgb(160, 160, 160)));
    // BeamPiece of kind 46: kind 1, marker -4 (up); its terrain cell keeps its colour and flag.
    EXPECT_EQ(stage.objects[2].kind, Piece1x1);
    EXPECT_EQ(slots(2)[SlotColour0], MarkerBeamUp);
    // The marker stands in for a ground colour, so nothing is cut out of the terrain here.
    EXPECT_EQ(stage.terrain[cellIndex(6, 7)].solid, 1);
    // ClearSwitchBlock of kind 52: kind 30, seeThrough 1, present 0.
    EXPECT_EQ(stage.objects[3].kind, SwitchBlock + 1);
    EXPECT_EQ(slots(3)[SlotSeeThrough], 1);
    EXPECT_EQ(slots(3)[SlotPresent], 0);
    // Board at (2, 3): (64, 224).
    EXPECT_EQ(stage.objects[4].x, 64);
    // x is 2 * 32 = 64; y is 3 * 32 = 96 plus another 128.
    EXPECT_EQ(stage.objects[4].y, 224);
    // An unknown kind keeps its file values.
    EXPECT_EQ(stage.objects[5].x, 12);
    // For this object x and y still mean column and row, not pixels.
    EXPECT_EQ(stage.objects[5].y, 13);
    EXPECT_EQ(stage.objects[5].kind, 10);
    EXPECT_EQ(stage.objects[6].x, 9 * 32);
    EXPECT_EQ(stage.objects[7].kind, Piece1x1);
    EXPECT_EQ(slots(7)[SlotColour0], MarkerBomb);
    EXPECT_EQ(stage.objects[8].y, 4 * 32);
    // A piece cut from white ground is an ordinary piece.
    stage.terrain[cellIndex(20, 10)].colour = rgb(255, 255, 255);
    stage.objectCount = 1;
    // The field order is x, y, kind, while MapObject starts with the kind. The record is written
    // afresh in cells because the loaded pieces already hold pixels.
    stage.objects[0] = {20, 10, Piece1x1};
    placeObjects();
    // White is 0xFFFFFF, a positive number, so it must not be taken for a marker such as
    // MarkerBeamUp, which is -4.
    EXPECT_EQ(slots(0)[SlotColour0], int32_t(rgb(255, 255, 255)));
    EXPECT_EQ(presentation.outlinePulse, 0);
}

TEST_F(LoadingTest, LoadingResetsTheGuideAndTheEndingFlagButNotTheSleepCountdown) {
    presentation.guideStep = 3;
    game.endingRunning = true;
    stage.sleepSoundCountdown = 3;
    ASSERT_TRUE(load("flags", mapText({}, {{Goal, 1, 1}})));
    EXPECT_EQ(presentation.guideStep, 0);
    EXPECT_FALSE(game.endingRunning);
    // The countdown lives in stage, so a load that cleared the whole struct would fail here.
    EXPECT_EQ(stage.sleepSoundCountdown, 3);
}

TEST_F(LoadingTest, FaultyFilesAreRefusedAndTheStageStaysAsItWas) {
    const std::string good = mapText({"#"}, {{Goal, 1, 1}, {Piece1x1, 2, 2}});
    std::string manyObjects = mapText({}, {});
    // The count is the last 0 in the text, as only the backdrop 8,8,8 follows it, so searching
    // from the end finds it.
    manyObjects.replace(manyObjects.rfind("0,\n"), 3, "201,\n");
    // Each record goes in front of the backdrop, so count and records agree and only the limit of
    // 200 is broken.
    for (int i = 0; i < 201; ++i) manyObjects.insert(manyObjects.rfind("8,8,8,"), "0,1,1,\n");
    struct Case { const char* name; std::string text; };
    // The placement rows fail by the cells an object needs: a 1x3 piece in row 18 covers rows 18
    // to 20, but the last row is 19, and a 4x1 piece in column 22 reaches column 25, which is
    // outside.
    const std::vector<Case> cases = {
        {"empty file", ""},
        {"ends in the terrain", good.substr(0, good.size() / 3)},
        {"ends in the objects", good.substr(0, good.find("1,1,1,") + 2)},
        {"no backdrop", good.substr(0, good.rfind("8,8,8,"))},
        {"space before a comma", std::string(good).insert(good.find(','), " ")},
        {"more than 200 objects", manyObjects},
        {"negative count", mapText({}, {}).replace(mapText({}, {}).rfind("0,\n"), 3, "-1,\n")},
        {"1x3 in row 18", mapText({}, {{Piece1x3, 4, 18}})},
        {"4x1 in column 22", mapText({}, {{Piece4x1, 22, 3}})},
        {"piece left of the field", mapText({}, {{Piece1x1, -1, 3}})},
        {"wall body below the field", mapText({}, {{Wall, 4, 18}})},
        {"switch outside", mapText({}, {{Switch, 25, 3}})},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(load("good", good));
        presentation.guideStep = 2;
        // Together with guideStep this marks the state as in use, so a refused load that resets
        // something before it finds the fault is noticed.
        stage.states[0].slot[SlotPulse] = 99;
        const Stage before = stage;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(load("faulty", c.text)) << c.name;
        const std::string message = testing::internal::GetCapturedStderr();
        EXPECT_NE(message.find("engine_test_faulty.map"), std::string::npos) << c.name << ": " << message;
        // One newline means a single line of message for each refused file.
        EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << c.name << ": " << message;
        EXPECT_EQ(0, std::memcmp(&before, &stage, sizeof(Stage))) << c.name;
        EXPECT_EQ(presentation.guideStep, 2) << c.name;
    }
    testing::internal::CaptureStderr();
    EXPECT_FALSE(loadStageFromPath("/nonexistent/engine/9.map"));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot be opened"), std::string::npos);
}

TEST_F(LoadingTest, AnObjectCountOfExactly200IsAccepted) {
    // All 200 objects share one cell, so overlapping is accepted and only the count is at its
    // limit.
    std::vector<MapObject> objects(200, MapObject{Glass, 3, 3});
    ASSERT_TRUE(load("two_hundred", mapText({}, objects)));
    EXPECT_EQ(stage.objectCount, 200);
}
