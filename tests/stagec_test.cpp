// The stage compiler: its maps read back through the game's loader, and its errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "stage/stage.h"
#include "tools/stagec/colour_rule.h"
#include "tools/stagec/stage_source.h"

namespace {

// Drives the stage compiler from source text to finished map and holds it to exact results. One
// test compiles a fixture into a map, loads it into the global stage and compares objects and
// terrain there; most others parse text in memory and read the diagnostics. Those texts come
// mainly from a small valid Source that a test breaks in one place, and the Source works out the
// line the error must name. Colour checks run apart from parsing, so they are tested alone and
// again through compileStageFile. The last tests feed in randomly damaged text and the
// documentation's example. Files written on the way share one folder under the build directory, so
// each test uses its own file name.
std::string scratchPath(const std::string& name) {
    std::filesystem::path dir = std::filesystem::path(PEBBLOR_BINARY_DIR) / "stagetools_test";
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}

// Packs the channels as 0xRRGGBB, so rgb(20, 30, 40) is 0x141E28. Nothing is masked: each channel
// must be 0 to 255, or it spills into its neighbour.
uint32_t rgb(int r, int g, int b) { return static_cast<uint32_t>(r << 16 | g << 8 | b); }

// One row of the expected object table, in the units the loader leaves behind. For pieces, slot1
// to slot4 stand for the colour slots 0 to 3; for switch blocks slot2 alone is compared, with the
// see-through slot. Values given for other kinds are not compared, so a wrong number there goes
// unnoticed.
struct Expected {
    int kind, x, y;
    int slot1 = 0, slot2 = 0, slot3 = 0, slot4 = 0;   // checked where the kind gives them a meaning
};

// The compile must return 0 and also leave messages empty. The map is then read by the game's own
// loader, so the writer and the reader are tested against each other and not against a copy of the
// map text.
TEST(StageCompiler, EveryKindReadsBackThroughTheLoader) {
    const std::string source = std::string(PEBBLOR_SOURCE_DIR) + "/tests/fixtures/stages/every_kind.stage";
    const std::string map = scratchPath("every_kind.map");
    std::string messages;
    ASSERT_EQ(compileStageFile(source, map, messages), 0) << messages;
    EXPECT_EQ(messages, "");
    ASSERT_TRUE(loadStageFromPath(map.c_str()));

    EXPECT_EQ(stage.backdropColour, rgb(20, 30, 40));
    // Positions in the table are pixels on a 32-pixel grid. The goal in cell (12, 17) is at 384,
    // 544, its top-left corner, while a piece is held by its leftmost column plus 15 and the last
    // pixel of its bottom row: column 5, bottom row 17 gives 5 * 32 + 15 = 175 and 17 * 32 + 31 =
    // 575. The three upright pieces all end in row 17 but are listed 1x3, 1x2, 1x1, because their
    // tops lie in rows 15, 16 and 17.
    const uint32_t red = rgb(255, 64, 64), yellow = rgb(255, 255, 0), green = rgb(0, 255, 0), blue = rgb(64, 128, 255);
    // Table order: the order list (switch, goal) first, then reading order of the top-left cells.
    const Expected table[] = {
        {Switch + 1, 32, 544},
        {Goal, 384, 544},
        {Board + 2, 416, 192},
        {99, 1, 5},                                   // an inert record keeps its file values
        {Wall, 448, 160},
        {WallInverse + 2, 512, 160},
        {SwitchBlock + 1, 576, 320, 0, 0},
        {SwitchBlockInverse, 608, 320, 0, 0},
        {SwitchBlock + 2, 640, 320, 0, 1},            // clear block: see-through
        {SwitchBlockInverse + 1, 672, 320, 0, 1},
        {Bomb, 576, 384},
        {Piece1x1, 623, 415, MarkerBomb},
        {BeamEmitter + static_cast<int>(BeamRight), 640, 384},
        {Piece1x1, 687, 415, MarkerBeamUp},
        {BeamBlock, 704, 384, 0},
        {Glass, 736, 384},
        {Piece1x1, 591, 479, MarkerGlass},
        {10, 19, 14},
        {Piece1x3, 175, 575, static_cast<int>(red), static_cast<int>(yellow), static_cast<int>(green)},
        {Piece1x2, 111, 575, static_cast<int>(yellow), static_cast<int>(green)},
        {Piece1x1, 47, 575, static_cast<int>(red)},
        {Piece4x1, 239, 575, static_cast<int>(red), static_cast<int>(yellow), static_cast<int>(green), static_cast<int>(blue)},
    };
    const int count = static_cast<int>(std::size(table));
    // Stops the test on a wrong count, since the loop below pairs table rows with stage objects by
    // index and one object too many or too few would make every later comparison meaningless.
    ASSERT_EQ(stage.objectCount, count);
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE("object " + std::to_string(i));
        const Expected& e = table[i];
        EXPECT_EQ(stage.objects[i].kind, e.kind);
        EXPECT_EQ(stage.objects[i].x, e.x);
        EXPECT_EQ(stage.objects[i].y, e.y);
        const int32_t* slot = stage.states[i].slot;
        // Pieces and switch blocks give their state slots different meanings, so the kind decides
        // which ones are compared. Kinds in neither group are checked by kind and position only.
        if (isPieceKind(e.kind)) {
            EXPECT_EQ(slot[SlotActivity], -1);
            // A special piece keeps its marker in the slot where an ordinary piece keeps its first
            // colour, so MarkerBomb and red are checked by the same line.
            EXPECT_EQ(slot[SlotColour0], e.slot1);
            // The number of cells tells how many colours a piece has: a 1x2 piece has 2 and is
            // checked in slots 0 and 1, a 1x3 piece has 3. Slots beyond that are skipped, as the
            // zeros Expected has by default make no claim about them.
            const int cells = pieceHeight(e.kind) * pieceWidth(e.kind);
            if (cells >= 2) {
                EXPECT_EQ(slot[SlotColour1], e.slot2);
            }
            if (cells >= 3) {
                EXPECT_EQ(slot[SlotColour2], e.slot3);
            }
            if (e.kind == Piece4x1) {
                EXPECT_EQ(slot[SlotColour3], e.slot4);
            }
        } else if (isAnySwitchBlockKind(e.kind)) {
            // All four switch block rows load as not present, whichever variant they are; the
            // see-through flag is what tells the clear blocks from the others.
            EXPECT_EQ(slot[SlotPresent], 0);
            EXPECT_EQ(slot[SlotSeeThrough], e.slot2);
        }
    }

    // Terrain: the picture of the ground grid, with the ordinary pieces cut out of it.
    const std::vector<std::pair<int, int>> cut = {{1, 17}, {3, 16}, {3, 17}, {5, 15}, {5, 16}, {5, 17},
                                                  {7, 17}, {8, 17}, {9, 17}, {10, 17}};
    for (int c = 0; c < FieldColumns; ++c)
        for (int r = 0; r < FieldRows; ++r) {
            SCOPED_TRACE("cell (" + std::to_string(c) + ", " + std::to_string(r) + ")");
            const TerrainCell& cell = stage.terrain[cellIndex(c, r)];
            bool isCut = std::find(cut.begin(), cut.end(), std::make_pair(c, r)) != cut.end();
            // Cut cells are tested first because they lie in rows 15 to 17 and would otherwise
            // fall into the last branch, which expects the painted air colour. Under a piece the
            // map must hold the backdrop colour and no solidity, so that nothing is left standing
            // there once the piece moves.
            if (isCut) {
                EXPECT_EQ(cell.colour, stage.backdropColour);
                EXPECT_EQ(cell.solid, 0);
            } else if (r >= 18) {
                // A terrain level becomes level * 32, and 255 from level 8 on: 96, 192, 255 is
                // level 3, 6 and then 8 or 9. The air colour 0, 32, 64 further down is levels 0,
                // 1, 2.
                EXPECT_EQ(cell.colour, rgb(96, 192, 255));
                EXPECT_EQ(cell.solid, 1);
            } else if (r == 0 && (c == 0 || c == 24)) {
                EXPECT_EQ(cell.colour, rgb(255, 224, 255));   // levels 9 and 8 both give 255
                EXPECT_EQ(cell.solid, 1);
            } else {
                EXPECT_EQ(cell.colour, rgb(0, 32, 64));
                EXPECT_EQ(cell.solid, 0);
            }
        }
}

// A small stage to break in one place per case. Its line numbers are known, so each case can
// say where the error must point.
struct Source {
    // Painted to the colour rule: dim blue air, orange ground, a red piece.
    std::vector<std::string> terrain = {"  .  1 1 2  empty", "  #  6 4 2  solid", "  r  9 2 2  solid"};
    // The backdrop is given in channel values from 0 to 255, unlike the terrain legend above it,
    // which uses levels from 0 to 9.
    std::string backdrop = "32 32 64";
    std::vector<std::string> objects = {"  G  goal", "  p  piece"};
    // A cell of a grid holds one character, so two things in one cell need layer2, which is left
    // out of the text while it is empty. The lines in tail come after the last grid.
    std::vector<std::string> ground, layer, layer2;
    std::vector<std::string> tail;
    // Builds 20 rows of 25 cells with solid ground in rows 18 and 19, a goal at (12, 17) and a
    // piece at (3, 17). The piece stands over an 'r' cell of the ground, which paints it red.
    // Cases rely on these places when they overwrite or remove something.
    Source() {
        for (int r = 0; r < 20; ++r) ground.push_back(std::string(25, r >= 18 ? '#' : '.'));
        ground[17][3] = 'r';
        for (int r = 0; r < 20; ++r) layer.push_back(std::string(25, '.'));
        layer[17][3] = 'p';
        layer[17][12] = 'G';
    }
    // Lines: 1 backdrop, 2 "terrain", legend..., "objects", legend..., "ground", 20 rows, "layer", 20 rows.
    int terrainLine(int k) const { return 3 + k; }
    int objectLine(int k) const { return 4 + static_cast<int>(terrain.size()) + k; }
    int groundLine(int row) const { return 5 + static_cast<int>(terrain.size() + objects.size()) + row; }
    int layerLine(int row) const { return groundLine(0) + static_cast<int>(ground.size()) + 1 + row; }
    int layer2Line(int row) const { return layerLine(0) + static_cast<int>(layer.size()) + 1 + row; }
    int tailLine(int k) const { return (layer2.empty() ? layerLine(0) + static_cast<int>(layer.size()) : layer2Line(20)) + k; }
    // The order and number of lines written here must match the line helpers above. A new keyword
    // or blank line needs the same step added there, or the cases will look for their errors on
    // the wrong lines.
    std::string text() const {
        std::string t = "backdrop " + backdrop + "\nterrain\n";
        for (auto& l : terrain) t += l + "\n";
        t += "objects\n";
        for (auto& l : objects) t += l + "\n";
        t += "ground\n";
        for (auto& l : ground) t += l + "\n";
        t += "layer\n";
        for (auto& l : layer) t += l + "\n";
        if (!layer2.empty()) {
            t += "layer\n";
            for (auto& l : layer2) t += l + "\n";
        }
        for (auto& l : tail) t += l + "\n";
        return t;
    }
    // Must run before a case writes into layer2, which has no rows until then. It appends, so a
    // second call would make a grid of 40 rows.
    void addLayer2() {
        for (int r = 0; r < 20; ++r) layer2.push_back(std::string(25, '.'));
    }
};

// One way to break a Source and where the error must appear. The line is a function because many
// changes add or drop lines: it is called with the changed Source, so the answer includes the
// shift. The lambdas capture nothing, which is what lets them be stored as plain function
// pointers.
struct ErrorCase {
    const char* name;
    void (*change)(Source&);
    int (*line)(const Source&);
    int column;
    const char* message;   // a part of the message
};

// Columns count from 1, so grid column 5 is reported as 6. A short row points at the first cell it
// lacks (25) and a long one at the first it has too many (26); in a legend entry the column is
// where the offending word starts. The case with too many objects fills 9 rows of 25: the first 8
// rows make exactly 200, so the error falls on the first cell of row 8.
const ErrorCase errorCases[] = {
    {"unknown terrain character", [](Source& s) { s.ground[3][5] = 'Q'; },
     [](const Source& s) { return s.groundLine(3); }, 6, "unknown terrain character 'Q'"},
    {"unknown object character", [](Source& s) { s.layer[4][7] = 'Z'; },
     [](const Source& s) { return s.layerLine(4); }, 8, "unknown object character 'Z'"},
    {"object in the ground", [](Source& s) { s.ground[4][7] = 'p'; },
     [](const Source& s) { return s.groundLine(4); }, 8, "belongs in a 'layer'"},
    {"short row", [](Source& s) { s.ground[2].pop_back(); },
     [](const Source& s) { return s.groundLine(2); }, 25, "has 24 cells"},
    {"long row", [](Source& s) { s.layer[5] += "x"; },
     [](const Source& s) { return s.layerLine(5); }, 26, "has 26 cells"},
    {"grid cut short", [](Source& s) { s.layer.pop_back(); },
     [](const Source& s) { return s.layerLine(18); }, 1, "ends inside the 'layer' grid"},
    {"tall piece outside the field",
     [](Source& s) { s.objects.push_back("  T  piece1x3"); s.layer[18][8] = 'T'; s.layer[19][8] = 'T'; },
     [](const Source& s) { return s.layerLine(18); }, 9, "reaches outside the field"},
    {"wide piece outside the field",
     [](Source& s) { s.objects.push_back("  D  piece4x1"); s.layer[10].replace(22, 3, "DDD"); },
     [](const Source& s) { return s.layerLine(10); }, 23, "reaches outside the field"},
    {"wall body outside the field",
     [](Source& s) { s.objects.push_back("  W  wall blue"); s.layer[18][10] = 'W'; s.layer[19][10] = 'W'; },
     [](const Source& s) { return s.layerLine(18); }, 11, "reaches outside the field"},
    {"board outside the field", [](Source& s) { s.objects.push_back("  S  board 0"); s.layer[5][20] = 'S'; },
     [](const Source& s) { return s.layerLine(5); }, 21, "7 x 4 cells and reaches outside"},
    {"tall piece with a missing cell", [](Source& s) { s.objects.push_back("  E  piece1x2"); s.layer[10][9] = 'E'; },
     [](const Source& s) { return s.layerLine(11); }, 10, "must hold 'E' too"},
    {"special piece on solid ground", [](Source& s) { s.objects.push_back("  m  bomb-piece"); s.layer[18][6] = 'm'; },
     [](const Source& s) { return s.layerLine(18); }, 7, "stands on solid ground"},
    {"two pieces in one cell", [](Source& s) { s.addLayer2(); s.layer2[17][3] = 'p'; },
     [](const Source& s) { return s.layer2Line(17); }, 4, "shares cell (3, 17)"},
    {"a piece inside a wall",
     [](Source& s) {
         s.objects.push_back("  W  wall 0");
         // Three cells of one column make up the whole wall body. The piece goes into the middle
         // one, which is already taken in the first layer and so needs the second; the error is
         // expected at the piece, not at the wall.
         for (int r = 15; r <= 17; ++r) s.layer[r][14] = 'W';
         s.addLayer2();
         s.layer2[16][14] = 'p';
     },
     [](const Source& s) { return s.layer2Line(16); }, 15, "two solid things"},
    {"two switches in one cell",
     [](Source& s) { s.objects.push_back("  s  switch 0"); s.layer[9][9] = 's'; s.addLayer2(); s.layer2[9][9] = 's'; },
     [](const Source& s) { return s.layer2Line(9); }, 10, "shares cell (9, 9)"},
    {"more than 200 objects",
     [](Source& s) { for (int r = 0; r <= 8; ++r) s.layer[r] = std::string(25, 'p'); },
     [](const Source& s) { return s.layerLine(8); }, 1, "at most 200"},
    {"a piece on the goal from the start", [](Source& s) { s.addLayer2(); s.layer2[17][12] = 'p'; },
     [](const Source& s) { return s.layerLine(17); }, 13, "standing on it from the start"},
    {"no goal", [](Source& s) { s.layer[17][12] = '.'; }, [](const Source&) { return 1; }, 1, "no goal"},
    {"unknown kind", [](Source& s) { s.objects.push_back("  Y  teleporter"); },
     [](const Source& s) { return s.objectLine(2); }, 6, "unknown object kind 'teleporter'"},
    {"colour out of range", [](Source& s) { s.objects.push_back("  s  switch 3"); },
     [](const Source& s) { return s.objectLine(2); }, 13, "a colour is 0, 1 or 2"},
    {"direction misspelt", [](Source& s) { s.objects.push_back("  e  emitter north"); },
     [](const Source& s) { return s.objectLine(2); }, 14, "a direction is left, right, up or down"},
    {"level out of range", [](Source& s) { s.terrain.push_back("  Q  1 10 1  solid"); },
     [](const Source& s) { return s.terrainLine(3); }, 8, "a colour level is a number from 0 to 9"},
    {"solid flag misspelt", [](Source& s) { s.terrain.push_back("  Q  1 1 1  hard"); },
     [](const Source& s) { return s.terrainLine(3); }, 13, "expected 'solid' or 'empty'"},
    {"character defined twice", [](Source& s) { s.objects.push_back("  r  piece"); },
     [](const Source& s) { return s.objectLine(2); }, 3, "already in the legend"},
    {"dot as an object", [](Source& s) { s.terrain.erase(s.terrain.begin()); s.objects.push_back("  .  goal"); },
     [](const Source& s) { return s.objectLine(2); }, 3, "means \"no object\""},
    {"order names a stranger", [](Source& s) { s.tail.push_back("order G x"); },
     [](const Source& s) { return s.tailLine(0); }, 9, "'x' is not one"},
    {"empty skill", [](Source& s) { s.tail.push_back("skills hop up a step,, leap"); },
     [](const Source& s) { return s.tailLine(0); }, 22, "an empty skill"},
    {"unknown keyword", [](Source& s) { s.tail.push_back("music 3"); },
     [](const Source& s) { return s.tailLine(0); }, 1, "unknown keyword 'music'"},
    {"buried switch in free ground", [](Source& s) { s.objects.push_back("  s  switch 2 buried"); s.layer[9][9] = 's'; },
     [](const Source& s) { return s.layerLine(9); }, 10, "declared buried"},
    {"buried on another kind", [](Source& s) { s.objects.push_back("  W  wall 2 buried"); },
     [](const Source& s) { return s.objectLine(2); }, 6, "takes a colour"},
};

// The unchanged Source is parsed first. Were it faulty itself, every case below would be refused
// for that reason and the table would prove little.
TEST(StageCompiler, ErrorsPointAtFileLineAndColumn) {
    {
        Source plain;
        StageSource parsed;
        std::vector<StageDiagnostic> errors, warnings;
        ASSERT_TRUE(parseStageSource(plain.text(), parsed, errors, warnings)) << errors[0].message;
    }
    for (const ErrorCase& c : errorCases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a new Source, so changes never add up from one case to the next.
        Source s;
        c.change(s);
        StageSource parsed;
        std::vector<StageDiagnostic> errors, warnings;
        EXPECT_FALSE(parseStageSource(s.text(), parsed, errors, warnings));
        // Ends the whole test rather than this case alone, because the failure text below reads
        // errors[0].
        ASSERT_FALSE(errors.empty());
        bool found = false;
        // Line, column and wording must all match in the same diagnostic, but it need not be the
        // first one, so a change that also upsets something else can still pass.
        for (const StageDiagnostic& d : errors)
            if (d.line == c.line(s) && d.column == c.column && d.message.find(c.message) != std::string::npos) found = true;
        EXPECT_TRUE(found) << "first error: " << errors[0].line << ":" << errors[0].column << ": " << errors[0].message;
    }
}

// Checks the layer above the parser: the text form of an error and the return code.
// compileStageFile gives 0 for success, 1 for a source with errors and 2 for a source file that is
// not there.
TEST(StageCompiler, ErrorsReachTheCommandLineFormat) {
    Source s;
    s.ground[3][5] = 'Q';
    const std::string path = scratchPath("broken.stage");
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs(s.text().c_str(), f);
        std::fclose(f);
    }
    const std::string map = scratchPath("broken.map");
    // A map left by an earlier run would make the check that none was written fail, so it goes
    // first. The result of remove is ignored, as there is usually nothing to delete.
    std::remove(map.c_str());
    std::string messages;
    EXPECT_EQ(compileStageFile(path, map, messages), 1);
    EXPECT_NE(messages.find(path + ":" + std::to_string(s.groundLine(3)) + ":6: error: "), std::string::npos) << messages;
    EXPECT_FALSE(std::filesystem::exists(map));   // no map from a broken source
    EXPECT_EQ(compileStageFile(path + ".missing", map, messages), 2);
}

// The colour rule: each case breaks it once, and the error points at the legend entry (or the
// backdrop) that breaks it.
struct ColourCase {
    const char* name;
    void (*change)(Source&);
    int line;        // 1 = the backdrop, else the terrain legend entry terrainLine(line - 2)
    // Legend characters stand after two spaces, in column 3; the backdrop's numbers start after
    // the keyword and a space, in column 10.
    int column;
    const char* message;
};

// Several messages include the computed lightness or CIELAB distance, so a change to the
// conversion, to the limits or to Source's default colours can break these rows. The last case
// paints no cell with 'Q': a legend entry is checked even when no grid uses it.
const ColourCase colourCases[] = {
    {"empty colour too light", [](Source& s) { s.terrain[0] = "  .  3 4 6  empty"; }, 2, 3, "empty colour '.' (lightness 54"},
    {"empty colour too vivid", [](Source& s) { s.terrain[0] = "  .  0 0 4  empty"; }, 2, 3, "not in the backdrop family"},
    {"solid colour too dark", [](Source& s) { s.terrain[1] = "  #  3 2 1  solid"; }, 3, 3, "solid colour '#' (lightness 30"},
    {"solid grey of middle lightness", [](Source& s) { s.terrain[1] = "  #  5 5 5  solid"; }, 3, 3, "not in the ground family"},
    {"backdrop too light", [](Source& s) { s.backdrop = "200 200 200"; }, 1, 10, "the backdrop (lightness 81"},
    {"backdrop close to the ground", [](Source& s) { s.backdrop = "126 103 56"; s.terrain[1] = "  #  5 4 2  solid"; },
     1, 10, "the backdrop is only 14.0 (CIELAB) from solid colour '#' on line 4"},
    {"piece colour like the air", [](Source& s) { s.terrain[2] = "  r  2 1 2  solid"; }, 4, 3,
     "(CIELAB) from empty colour '.' on line 3"},
    {"piece colour like the ground", [](Source& s) { s.terrain[2] = "  r  6 4 1  solid"; }, 4, 3,
     "piece colour 'r' is only 13.5 (CIELAB) from solid colour '#' on line 4"},
    {"unused empty colour", [](Source& s) { s.terrain.push_back("  Q  9 9 9  empty"); }, 5, 3, "empty colour 'Q'"},
};

TEST(StageCompiler, ColourRuleRefusesUnreadableGround) {
    // Parses, then runs the colour rule alone. The parse has to succeed, which shows that a bad
    // colour is no syntax error. The list is emptied in between so that what the caller sees comes
    // from checkStageColours only.
    auto colourErrors = [](const Source& s, std::vector<StageDiagnostic>& errors) {
        StageSource parsed;
        std::vector<StageDiagnostic> warnings;
        EXPECT_TRUE(parseStageSource(s.text(), parsed, errors, warnings));
        errors.clear();
        return checkStageColours(parsed, errors);
    };
    {
        std::vector<StageDiagnostic> errors;
        EXPECT_TRUE(colourErrors(Source{}, errors)) << errors[0].message;
        Source pale;
        // Level 7 is 224 on each channel. The table refuses the same grey at level 5, so the two
        // together hold the limit for colourless ground between 160 and 224.
        pale.terrain[1] = "  #  7 7 7  solid";   // a pale grey is ground
        EXPECT_TRUE(colourErrors(pale, errors)) << errors[0].message;
    }
    for (const ColourCase& c : colourCases) {
        SCOPED_TRACE(c.name);
        Source s;
        c.change(s);
        std::vector<StageDiagnostic> errors;
        EXPECT_FALSE(colourErrors(s, errors));
        const int line = c.line == 1 ? 1 : s.terrainLine(c.line - 2);
        bool found = false;
        for (const StageDiagnostic& d : errors)
            if (d.line == line && d.column == c.column && d.message.find(c.message) != std::string::npos) found = true;
        // The check above does not end the test when the rule wrongly accepts a source, so the
        // list may be empty here and errors[0] is read only after asking.
        EXPECT_TRUE(found) << (errors.empty() ? std::string("no error")
                                              : std::to_string(errors[0].line) + ":" + std::to_string(errors[0].column)
                                                    + ": " + errors[0].message);
    }
}

// The same dull ground passes parseStageSource, as the test above shows, so a return of 1 here can
// only come from compileStageFile running the colour rule itself. Its errors must take the usual
// path, line and column form, and no map may remain.
TEST(StageCompiler, ColourRuleStopsTheCompile) {
    Source s;
    s.terrain[1] = "  #  3 2 1  solid";
    const std::string path = scratchPath("dull.stage");
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs(s.text().c_str(), f);
        std::fclose(f);
    }
    const std::string map = scratchPath("dull.map");
    std::remove(map.c_str());
    std::string messages;
    EXPECT_EQ(compileStageFile(path, map, messages), 1);
    EXPECT_NE(messages.find(path + ":" + std::to_string(s.terrainLine(1)) + ":3: error: solid colour '#'"), std::string::npos)
        << messages;
    EXPECT_FALSE(std::filesystem::exists(map));
}

// The families as the rule states them, at their edges.
TEST(StageCompiler, ColourFamiliesAtTheirEdges) {
    // Black and white fix the two ends of the scale: lightness 0 and 100, no chroma in white, and
    // a distance of 100 between them. If these fail, the conversion is off and the family checks
    // below say nothing about the limits.
    const LabColour white = labOfRgb(255, 255, 255), black = labOfRgb(0, 0, 0);
    EXPECT_NEAR(white.lightness, 100.0, 0.01);
    EXPECT_NEAR(chromaOf(white), 0.0, 0.01);
    EXPECT_NEAR(black.lightness, 0.0, 0.01);
    EXPECT_NEAR(deltaE(white, black), 100.0, 0.01);
    EXPECT_NEAR(labOfRgb(255, 0, 0).lightness, 53.24, 0.05);   // the common reference value of sRGB red
    EXPECT_FALSE(inBackdropFamily(black));                       // too dark to tell from the grid
    EXPECT_TRUE(inBackdropFamily(labOfRgb(64, 64, 96)));
    EXPECT_FALSE(inBackdropFamily(labOfRgb(0, 0, 160)));         // dark but vivid
    EXPECT_TRUE(inGroundFamily(white));
    // This is level 6, 4, 2, the ground colour Source uses by default.
    EXPECT_TRUE(inGroundFamily(labOfRgb(192, 128, 64)));
    EXPECT_FALSE(inGroundFamily(labOfRgb(160, 160, 160)));       // a grey of middle lightness
    EXPECT_FALSE(inGroundFamily(labOfRgb(224, 0, 0)));           // vivid but too dark
}

TEST(StageCompiler, PitfallsAreWarningsNotErrors) {
    Source s;
    s.objects.push_back("  s  switch 2");
    s.ground[19][3] = 'r';
    s.layer[19][3] = 'p';        // bottom in row 19: falls out when woken
    s.layer[18][9] = 's';        // in solid ground: pressed for good
    // Together with the two lines for row 19 this moves the red piece from (3, 17) to (3, 19). Its
    // painted ground cell moves too, so no stray solid cell stays behind in row 17.
    s.layer[17][3] = '.';
    s.ground[17][3] = '.';
    StageSource parsed;
    std::vector<StageDiagnostic> errors, warnings;
    EXPECT_TRUE(parseStageSource(s.text(), parsed, errors, warnings));
    // Exactly two, and in this order: the piece in row 19 comes before the switch in row 18,
    // although the switch is earlier in the file. The count ends the test if wrong, since both
    // entries are read below.
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0].line, s.layerLine(19));
    EXPECT_NE(warnings[0].message.find("row 19"), std::string::npos);
    EXPECT_EQ(warnings[1].line, s.layerLine(18));
    EXPECT_NE(warnings[1].message.find("pressed for good"), std::string::npos);

    // Said on purpose, the buried switch is no longer a warning.
    s.objects.back() = "  s  switch 2 buried";
    // Both lists are used again, so they are emptied to make the counts below speak of the second
    // parse alone.
    errors.clear();
    warnings.clear();
    EXPECT_TRUE(parseStageSource(s.text(), parsed, errors, warnings));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].line, s.layerLine(19));
}

// Skills are split at commas and trimmed at both ends, so the two spaces before the second one
// vanish, while spaces inside a skill stay. Everything from the semicolon on is a remark and must
// not reach the list.
TEST(StageCompiler, SkillsAreAListForTheStageTable) {
    Source s;
    s.tail.push_back("skills hop up a step,  leap a one-cell gap ; the leap is new here");
    StageSource parsed;
    std::vector<StageDiagnostic> errors, warnings;
    ASSERT_TRUE(parseStageSource(s.text(), parsed, errors, warnings));
    EXPECT_EQ(parsed.skills, (std::vector<std::string>{"hop up a step", "leap a one-cell gap"}));
}

TEST(StageCompiler, RunsOfOneCharacterSplitIntoPieces) {
    Source s;
    s.objects.push_back("  E  piece1x2");
    // A run is cut from the top: rows 10 and 11 make the first piece, rows 12 and 13 the second.
    // Each is recorded by its top cell, which gives (9, 10) and (9, 12).
    for (int r = 10; r <= 13; ++r) s.layer[r][9] = 'E';   // four cells: two pieces, one above the other
    StageSource parsed;
    std::vector<StageDiagnostic> errors, warnings;
    ASSERT_TRUE(parseStageSource(s.text(), parsed, errors, warnings));
    std::vector<std::pair<int, int>> tall;
    for (const SourceObject& o : parsed.objects)
        if (o.kind == Piece1x2) tall.push_back({o.column, o.row});
    EXPECT_EQ(tall, (std::vector<std::pair<int, int>>{{9, 10}, {9, 12}}));
}

}  // namespace

namespace {

// Broken sources of every shape: the compiler never crashes, and whatever it says points at a line
// of the file (or just past its end) and at a column of 1 or more.
TEST(StageCompiler, MangledSourcesGiveErrorsNotCrashes) {
    std::string base;
    {
        FILE* f = std::fopen((std::string(PEBBLOR_SOURCE_DIR) + "/tests/fixtures/stages/every_kind.stage").c_str(), "rb");
        ASSERT_NE(f, nullptr);
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) base.append(buffer, n);
        std::fclose(f);
    }
    // A fixed seed makes the edits repeat from run to run, so a failing round can be reproduced.
    // The arithmetic wraps at 32 bits by design, and the low 8 bits are dropped because they
    // repeat soonest in such a generator. A range of 0 is not allowed, as it would divide by zero.
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t range) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % range;
    };
    const char alphabet[] = "#.pGWx;=~ 09\n\t-abcdrsy^>";
    int failures = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string text = base;
        const int edits = 1 + static_cast<int>(next(6));
        // Cutting or ending early can leave no text at all; the loop then stops, since next(0)
        // must not be called.
        for (int e = 0; e < edits && !text.empty(); ++e) {
            const size_t at = next(static_cast<uint32_t>(text.size()));
            switch (next(4)) {
            // One less than sizeof leaves out the string's closing zero byte.
            case 0: text[at] = alphabet[next(sizeof alphabet - 1)]; break;          // change a character
            case 1: text.erase(at, 1 + next(40)); break;                              // cut a piece out
            // substr returns a copy of 0 to 59 characters, so the text can be inserted into itself
            // without trouble.
            case 2: text.insert(at, text.substr(next(static_cast<uint32_t>(text.size())), next(60))); break;   // copy one in
            case 3: text.resize(at); break;                                           // end early
            }
        }
        StageSource parsed;
        std::vector<StageDiagnostic> errors, warnings;
        const bool ok = parseStageSource(text, parsed, errors, warnings);
        // One more than the number of newlines, which counts a last line without one. The test
        // below allows one line further, for errors reported at the end of the file.
        const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
        // Success and an empty error list must mean the same thing. The other tests lean on this
        // when they print errors[0] after a failed parse.
        EXPECT_EQ(ok, errors.empty());
        for (const auto* list : {&errors, &warnings})
            for (const StageDiagnostic& d : *list)
                if (d.line < 1 || d.line > lines + 1 || d.column < 1) ++failures;
        if (ok) {
            // Damaged text that still parses must keep the limits of a valid stage: at most 200
            // objects, each inside the field of 25 by 20 cells.
            EXPECT_LE(parsed.objects.size(), 200u);
            for (const SourceObject& o : parsed.objects) {
                EXPECT_TRUE(o.column >= 0 && o.column < 25 && o.row >= 0 && o.row < 20);
            }
        }
    }
    EXPECT_EQ(failures, 0);
}

}  // namespace

namespace {

// The example in the format's documentation compiles as it stands.
TEST(StageCompiler, DocumentedExampleCompiles) {
    FILE* f = std::fopen((std::string(PEBBLOR_SOURCE_DIR) + "/docs/stage-format.md").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::string doc;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) doc.append(buffer, n);
    std::fclose(f);
    const size_t section = doc.find("## Example");
    ASSERT_NE(section, std::string::npos);
    // The opening fence must have nothing after its marks, and the example must be the first such
    // block after the heading. Each search starts from the last hit, so each result is checked
    // before it is used.
    const size_t open = doc.find("```\n", section);
    ASSERT_NE(open, std::string::npos);
    const size_t close = doc.find("\n```", open + 4);
    ASSERT_NE(close, std::string::npos);
    StageSource parsed;
    std::vector<StageDiagnostic> errors, warnings;
    // The text starts 4 characters after the opening fence, past its three marks and the newline,
    // and runs up to and including the newline before the closing fence. With open at 100 and
    // close at 300 that is 104 to 300, or 300 - 100 - 3 = 197 characters.
    EXPECT_TRUE(parseStageSource(doc.substr(open + 4, close - open - 3), parsed, errors, warnings))
        << errors[0].line << ":" << errors[0].column << ": " << errors[0].message;
    EXPECT_TRUE(warnings.empty());
    // Tied to the example as written: adding or removing an object in the documentation means
    // changing this number.
    EXPECT_EQ(parsed.objects.size(), 5u);
    std::vector<StageDiagnostic> colourErrors;
    EXPECT_TRUE(checkStageColours(parsed, colourErrors)) << colourErrors[0].line << ": " << colourErrors[0].message;
}

}  // namespace
