// Reads the stage source format and checks it against what the game's loader trusts.
#include "tools/stagec/stage_source.h"

#include "stage/stage.h"
#include "tools/stagec/colour_rule.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <unistd.h>

namespace {

// The field and the kinds are the game's own (stage/stage.h).
constexpr int Columns = FieldColumns;
// Cells lie column by column, so Rows is the stride in c * Rows + r. The messages below spell the
// sizes 25 and 20 out as plain numbers.
constexpr int Rows = FieldRows;

// What a legend word stands for: the file kind of colour/direction 0, what argument it takes,
// its footprint, and how it may share a cell with other objects.
enum class Argument { None, Colour, Direction, Number };
// The role steers the checks: Overlay skips the cell sharing, Marker is compared with other
// markers only, and Piece alone has the ground under it removed by cutOutPieces.
enum class Role {
    Piece,         // an ordinary piece: cut out of the ground it is painted on
    SpecialPiece,  // bomb, beam and glass pieces: stand on empty ground
    Body,          // solid in its cells (walls, blocks, bombs, emitters, glass)
    Marker,        // never solid: goal, switch
    Overlay,       // boards and raw records: share cells with anything
};
struct KindInfo {
    const char* word;
    // A colour 0-2 or a direction 0-3 is added to this, so the kinds of one family must be
    // consecutive numbers: "wall yellow" becomes Wall + 2.
    int kind;
    Argument argument;
    int width, height;
    Role role;
};
// ObjectEntry keeps pointers into this table, and the word "switch" is also compared by text in
// readObjectEntry and checkSwitches, so renaming it here means changing it there.
const KindInfo kindTable[] = {
    {"goal", Goal, Argument::None, 1, 1, Role::Marker},
    {"piece", Piece1x1, Argument::None, 1, 1, Role::Piece},
    {"piece1x1", Piece1x1, Argument::None, 1, 1, Role::Piece},
    {"piece1x2", Piece1x2, Argument::None, 1, 2, Role::Piece},
    {"piece1x3", Piece1x3, Argument::None, 1, 3, Role::Piece},
    {"piece4x1", Piece4x1, Argument::None, 4, 1, Role::Piece},
    {"board", Board, Argument::Colour, 7, 4, Role::Overlay},
    {"switch", Switch, Argument::Colour, 1, 1, Role::Marker},
    {"wall", Wall, Argument::Colour, 1, 3, Role::Body},
    {"wall-inverse", WallInverse, Argument::Colour, 1, 3, Role::Body},
    {"block", SwitchBlock, Argument::Colour, 1, 1, Role::Body},
    {"block-inverse", SwitchBlockInverse, Argument::Colour, 1, 1, Role::Body},
    {"bomb", Bomb, Argument::None, 1, 1, Role::Body},
    {"bomb-piece", BombPiece, Argument::None, 1, 1, Role::SpecialPiece},
    {"emitter", BeamEmitter, Argument::Direction, 1, 1, Role::Body},
    {"beam-piece", BeamPiece, Argument::Direction, 1, 1, Role::SpecialPiece},
    {"beam-block", BeamBlock, Argument::None, 1, 1, Role::Body},
    {"glass", Glass, Argument::None, 1, 1, Role::Body},
    {"glass-piece", GlassPiece, Argument::None, 1, 1, Role::SpecialPiece},
    {"clear-block", ClearSwitchBlock, Argument::Colour, 1, 1, Role::Body},
    {"clear-block-inverse", ClearSwitchBlockInverse, Argument::Colour, 1, 1, Role::Body},
    {"raw", 0 /* the number given */, Argument::Number, 1, 1, Role::Overlay},
};

struct TerrainEntry {
    SourceCell cell;
    int line = 0;
    int column = 0;
};
struct ObjectEntry {
    const KindInfo* info = nullptr;
    int kind = 0;
    int line = 0;
    bool buried = false;   // a switch meant to lie in solid ground, pressed until the ground goes
};
struct Grid {
    int line = 0;                  // line of the keyword
    // Rows keep whatever length gridRow leaves them; only after checkWidth returns true may they
    // be indexed up to Columns.
    std::string rows[Rows];
    int rowLines[Rows] = {};
    bool complete = false;
};

// Holds references, so copies report into the same two lists, and both lists must outlive the
// reader.
struct Parser {
    std::vector<StageDiagnostic>& errors;
    std::vector<StageDiagnostic>& warnings;
    void error(int line, int column, const std::string& message) { errors.push_back({line, column, message}); }
    void warn(int line, int column, const std::string& message) { warnings.push_back({line, column, message}); }
};

std::string cellText(int column, int row) {
    return "(" + std::to_string(column) + ", " + std::to_string(row) + ")";
}

std::string quoted(char symbol) { return std::string("'") + symbol + "'"; }

// Splits at blanks, keeping the 1-based column where each word starts.
struct Word {
    std::string text;
    int column;
};
std::vector<Word> splitWords(const std::string& line) {
    std::vector<Word> words;
    size_t i = 0;
    while (i < line.size()) {
        // This also ends a word in progress: "red;x" yields "red" alone.
        if (line[i] == ';') break;   // a comment runs to the end of the line
        if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') { ++i; continue; }
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != ';') ++i;
        words.push_back({line.substr(start, i - start), static_cast<int>(start) + 1});
    }
    return words;
}

// Accepts an optional minus and digits, nothing else: no plus sign, no blanks. On failure value is
// left as it was.
bool parseInt(const std::string& text, int& value) {
    // Nine characters are at most 999999999, which fits a 32-bit int, so stoi cannot throw for
    // range.
    if (text.empty() || text.size() > 9) return false;
    size_t i = (text[0] == '-') ? 1 : 0;
    if (i == text.size()) return false;
    for (size_t k = i; k < text.size(); ++k)
        if (text[k] < '0' || text[k] > '9') return false;
    value = std::stoi(text);
    return true;
}

// Bytes of 128 and above fail whether char is signed (they are negative) or unsigned (they are too
// large).
bool validSymbol(char c) { return c > ' ' && c < 127 && c != ';'; }

// A grid row: its first 25 characters; what follows may only be blanks and a comment.
std::string gridRow(const std::string& line) {
    std::string row = line;
    // Without this a row from a file with CR LF line ends would count one cell too many.
    if (!row.empty() && row.back() == '\r') row.pop_back();
    if (row.size() > static_cast<size_t>(Columns)) {
        std::string rest = row.substr(Columns);
        size_t k = rest.find_first_not_of(" \t");
        // The comment needs a blank before it: 25 cells and " ; note" are cut to 25, but a ';'
        // right after the last cell stays and makes the row too long for checkWidth. Inside the 25
        // cells ';' starts no comment.
        if (k == std::string::npos || (rest[k] == ';' && k > 0)) row.resize(Columns);
    }
    return row;
}

// What one reading of a source holds as it goes: the legend, the grids, the placed objects and
// the cells they take. Each step below is one stage of the reading, in the order they run.
struct Placed {
    SourceObject object;
    // Points at a node of objectLegend; map nodes stay put, and the legend no longer grows once
    // objects are placed.
    const ObjectEntry* entry;
    int layer;
};
// The legend that indented lines belong to at the moment; Top means none.
enum class Section { Top, Terrain, Objects };

struct StageReader {
    StageReader(Parser parser, StageSource& source) : p(parser), out(source) {}
    Parser p;
    // Filled as the steps run, so after errors it holds a partial stage.
    StageSource& out;
    std::vector<std::string> lines;
    std::map<char, TerrainEntry> terrainLegend;
    std::map<char, ObjectEntry> objectLegend;
    Grid ground;
    std::vector<Grid> layers;
    std::vector<Word> orderWords;
    // 0 until an order list was read, which also serves to detect a second one.
    int orderLine = 0;
    bool haveBackdrop = false;
    bool haveGround = false;
    std::vector<Placed> placed;
    // Which piece or body takes each cell, null where none does. The pointers lead into placed, so
    // that vector must neither grow nor be reordered while they are in use.
    const Placed* body[Columns][Rows] = {};
    // Filled by cutOutPieces; before that step solidAfterCut sees the ground uncut.
    bool cutOut[Columns][Rows] = {};

    bool solidAfterCut(int c, int r) const { return !cutOut[c][r] && out.cells[c * Rows + r].solid != 0; }

    void readTerrainEntry(int lineNo, char symbol, const std::vector<Word>& words);
    void readObjectEntry(int lineNo, char symbol, const std::vector<Word>& words);
    void readLegendEntry(Section section, int lineNo, const std::vector<Word>& words);
    void readGrid(size_t& i, int lineNo, const std::string& keyword);
    void readKeywordLine(size_t& i, int lineNo, const std::string& line, const std::vector<Word>& words,
                         Section& section);
    void readLines();
    bool checkWidth(const Grid& grid);
    void readGround();
    void placeLayerObjects();
    void checkCellSharing();
    void cutOutPieces();
    void collectLegendUses();
    void checkGoals(size_t errorsBefore);
    void checkSwitches();
    void orderObjects();
};

void StageReader::readTerrainEntry(int lineNo, char symbol, const std::vector<Word>& words) {
    const Word& symbolWord = words[0];
    if (words.size() != 5) {
        p.error(lineNo, symbolWord.column, "a terrain entry is: CHARACTER RED GREEN BLUE solid|empty");
        return;
    }
    TerrainEntry entry;
    entry.line = lineNo;
    entry.column = symbolWord.column;
    int* levels[3] = {&entry.cell.red, &entry.cell.green, &entry.cell.blue};
    bool ok = true;
    for (int k = 0; k < 3; ++k) {
        if (!parseInt(words[1 + k].text, *levels[k]) || *levels[k] < 0 || *levels[k] > 9) {
            p.error(lineNo, words[1 + k].column, "a colour level is a number from 0 to 9, not '" + words[1 + k].text + "'");
            ok = false;
        }
    }
    if (words[4].text == "solid") entry.cell.solid = 1;
    else if (words[4].text == "empty") entry.cell.solid = 0;
    else {
        p.error(lineNo, words[4].column, "expected 'solid' or 'empty', not '" + words[4].text + "'");
        ok = false;
    }
    // '.' is fine as terrain; it only means "nothing" in object layers.
    if (ok) terrainLegend[symbol] = entry;
}

// Turns an entry such as "w wall yellow" into a kind and its table row. The word count is settled
// first, so the argument branches may read words[2] freely; an entry with an error is not stored.
void StageReader::readObjectEntry(int lineNo, char symbol, const std::vector<Word>& words) {
    const Word& symbolWord = words[0];
    if (symbol == '.') {
        p.error(lineNo, symbolWord.column, "'.' means \"no object\" in a layer and cannot name an object");
        return;
    }
    if (words.size() < 2) {
        p.error(lineNo, symbolWord.column, "an object entry is: CHARACTER KIND [COLOUR|DIRECTION]");
        return;
    }
    const KindInfo* info = nullptr;
    for (const KindInfo& k : kindTable)
        if (words[1].text == k.word) info = &k;
    if (!info) {
        p.error(lineNo, words[1].column, "unknown object kind '" + words[1].text + "'");
        return;
    }
    ObjectEntry entry;
    entry.info = info;
    entry.kind = info->kind;
    entry.line = lineNo;
    size_t wanted = info->argument == Argument::None ? 2 : 3;
    // "switch COLOUR buried" says that the switch lies in solid ground on purpose.
    if (info->word == std::string("switch") && words.size() == 4 && words[3].text == "buried") {
        entry.buried = true;
        wanted = 4;
    }
    // The count must be exact: "switch red buried" has 4 words and passes, "wall red buried" has 4
    // where 3 are wanted and is refused.
    if (words.size() != wanted) {
        const char* what = info->argument == Argument::Colour ? " takes a colour 0, 1 or 2 (red, blue, yellow)"
                         : info->argument == Argument::Direction ? " takes a direction left, right, up or down"
                         : info->argument == Argument::Number ? " takes a kind number"
                         : " takes nothing more";
        p.error(lineNo, words[1].column, std::string(info->word) + what);
        return;
    }
    if (info->argument == Argument::Colour) {
        int colour = -1;
        const char* colourNames[3] = {"red", "blue", "yellow"};
        for (int k = 0; k < 3; ++k)
            if (words[2].text == colourNames[k]) colour = k;
        // The names were tried first; -1 means none matched, and then a number from 0 to 2 is
        // accepted, so "blue" and "1" mean the same.
        if (colour < 0 && (!parseInt(words[2].text, colour) || colour < 0 || colour > 2)) {
            p.error(lineNo, words[2].column, "a colour is 0, 1 or 2 (red, blue, yellow), not '" + words[2].text + "'");
            return;
        }
        entry.kind += colour;
    } else if (info->argument == Argument::Direction) {
        // The position in this list is the direction number added to the kind, so the order must
        // match that of the kinds in stage/stage.h.
        const char* names[4] = {"left", "right", "up", "down"};
        int direction = -1;
        for (int d = 0; d < 4; ++d)
            if (words[2].text == names[d]) direction = d;
        if (direction < 0) {
            p.error(lineNo, words[2].column, "a direction is left, right, up or down, not '" + words[2].text + "'");
            return;
        }
        entry.kind += direction;
    } else if (info->argument == Argument::Number) {
        int number = -1;
        if (!parseInt(words[2].text, number) || number < 0) {
            p.error(lineNo, words[2].column, "a raw kind is a number of 0 or more, not '" + words[2].text + "'");
            return;
        }
        entry.kind = number;
    }
    objectLegend[symbol] = entry;
}

// An indented line under 'terrain' or 'objects': one character and what it stands for.
void StageReader::readLegendEntry(Section section, int lineNo, const std::vector<Word>& words) {
    const Word& symbolWord = words[0];
    if (symbolWord.text.size() != 1 || !validSymbol(symbolWord.text[0])) {
        p.error(lineNo, symbolWord.column, "a legend entry starts with one character, not '" + symbolWord.text + "'");
        return;
    }
    char symbol = symbolWord.text[0];
    // Both legends share one set of characters, which lets readGround and placeLayerObjects tell a
    // character from the wrong legend apart from an unknown one. The first entry stays in force.
    if (terrainLegend.count(symbol) || objectLegend.count(symbol)) {
        p.error(lineNo, symbolWord.column, "character " + quoted(symbol) + " is already in the legend");
        return;
    }
    if (section == Section::Terrain) readTerrainEntry(lineNo, symbol, words);
    else readObjectEntry(lineNo, symbol, words);
}

// 'ground' or 'layer' and the 20 rows that follow it (`i` moves past them).
void StageReader::readGrid(size_t& i, int lineNo, const std::string& keyword) {
    Grid grid;
    grid.line = lineNo;
    int r = 0;
    for (; r < Rows && i + 1 < lines.size(); ++r) {
        ++i;
        grid.rows[r] = gridRow(lines[i]);
        grid.rowLines[r] = static_cast<int>(i) + 1;
    }
    // A cut-off grid is dropped. If it was the only ground, haveGround stays false, so
    // parseStageSource also reports the ground as absent and stops.
    if (r < Rows) {
        p.error(static_cast<int>(lines.size()), 1, "the file ends inside the '" + keyword + "' grid that starts on line "
                + std::to_string(lineNo) + " (it needs 20 rows)");
        return;
    }
    grid.complete = true;
    if (keyword == "ground") {
        // A second ground, already reported, is read only to move past its rows; the first one
        // counts.
        if (!haveGround) ground = grid;
        haveGround = true;
    } else {
        layers.push_back(grid);
    }
}

// A line that starts in the first column: a keyword and its values.
void StageReader::readKeywordLine(size_t& i, int lineNo, const std::string& line, const std::vector<Word>& words,
                                  Section& section) {
    const std::string& keyword = words[0].text;
    if (keyword == "name" || keyword == "skills") {
        // Taken from the raw line, since the words would lose the blanks inside a name: in "name
        // Two Doors ; x" the value starts at index 6 and ends up as "Two Doors".
        size_t start = line.find_first_not_of(" \t", keyword.size());
        std::string rest = start == std::string::npos ? "" : line.substr(start);
        size_t semicolon = rest.find(';');
        if (semicolon != std::string::npos) rest.resize(semicolon);
        while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\r' || rest.back() == '\t')) rest.pop_back();
        if (keyword == "name") {
            out.name = rest;
        } else {
            // Comma-separated; the stage table derives from them what each stage needs first.
            size_t from = 0;
            // The test is <= so that an empty tail is seen: for "a," the second pass starts at 2,
            // the length of the text, and reports an empty skill. A bare 'skills' line is reported
            // the same way.
            while (from <= rest.size()) {
                size_t comma = rest.find(',', from);
                std::string skill = rest.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
                size_t first = skill.find_first_not_of(' '), last = skill.find_last_not_of(' ');
                if (first == std::string::npos)
                    p.error(lineNo, start == std::string::npos ? words[0].column : static_cast<int>(start + from) + 1,
                            "an empty skill in the 'skills' list");
                else
                    out.skills.push_back(skill.substr(first, last - first + 1));
                if (comma == std::string::npos) break;
                from = comma + 1;
            }
        }
    } else if (keyword == "backdrop") {
        // With a wrong count haveBackdrop stays as it was, so a stage with no other backdrop also
        // gets the error for a missing one.
        if (words.size() != 4) {
            p.error(lineNo, words[0].column, "backdrop takes three numbers 0-255: RED GREEN BLUE");
            return;
        }
        for (int k = 0; k < 3; ++k) {
            int v = -1;
            if (!parseInt(words[1 + k].text, v) || v < 0 || v > 255)
                p.error(lineNo, words[1 + k].column, "a backdrop component is a number from 0 to 255, not '" + words[1 + k].text + "'");
            else out.backdrop[k] = v;
        }
        if (haveBackdrop) p.error(lineNo, words[0].column, "a second backdrop");
        haveBackdrop = true;
        out.backdropLine = lineNo;
        // The first number is the place that checkStageColours reports for the backdrop.
        out.backdropColumn = words[1].column;
    } else if (keyword == "terrain" || keyword == "objects") {
        if (words.size() != 1) p.error(lineNo, words[1].column, "'" + keyword + "' stands alone; its entries follow on indented lines");
        // Set even after the error above, so the entries that follow are still read as a legend.
        section = keyword == "terrain" ? Section::Terrain : Section::Objects;
    } else if (keyword == "ground" || keyword == "layer") {
        if (words.size() != 1) p.error(lineNo, words[1].column, "'" + keyword + "' stands alone; its 20 rows follow");
        if (keyword == "ground" && haveGround) p.error(lineNo, words[0].column, "a second ground grid");
        // Read even after an error above; otherwise the rows would be taken for keyword lines.
        readGrid(i, lineNo, keyword);
    } else if (keyword == "order") {
        if (orderLine) p.error(lineNo, words[0].column, "a second order list");
        orderLine = lineNo;
        // Kept as words and checked in orderObjects, because the object legend may stand further
        // down.
        orderWords.assign(words.begin() + 1, words.end());
    } else {
        p.error(lineNo, words[0].column, "unknown keyword '" + keyword + "' (expected name, skills, backdrop, terrain, objects, ground, layer or order)");
    }
}

// Every line in turn: keywords, legend entries, grids.
void StageReader::readLines() {
    Section section = Section::Top;
    for (size_t i = 0; i < lines.size(); ++i) {
        const int lineNo = static_cast<int>(i) + 1;
        const std::string& line = lines[i];
        std::vector<Word> words = splitWords(line);
        // Blank and comment lines leave section alone, so they may stand inside a legend.
        if (words.empty()) continue;
        bool indented = line[0] == ' ' || line[0] == '\t';
        if (indented && section != Section::Top) {
            readLegendEntry(section, lineNo, words);
            continue;
        }
        // A line in the first column closes an open legend; readKeywordLine may open the next.
        section = Section::Top;
        if (indented) {
            p.error(lineNo, words[0].column, "an indented line belongs to a 'terrain' or 'objects' legend");
            continue;
        }
        readKeywordLine(i, lineNo, line, words, section);
    }
}

// Every grid row is exactly 25 characters.
bool StageReader::checkWidth(const Grid& grid) {
    bool ok = true;
    for (int r = 0; r < Rows; ++r) {
        if (grid.rows[r].size() != static_cast<size_t>(Columns)) {
            // Points at the first absent or first surplus cell: 23 characters give column 24, 27
            // give column 26.
            int column = static_cast<int>(std::min(grid.rows[r].size(), static_cast<size_t>(Columns))) + 1;
            p.error(grid.rowLines[r], column, "row " + std::to_string(r) + " has " + std::to_string(grid.rows[r].size())
                    + " cells; every row has 25");
            ok = false;
        }
    }
    return ok;
}

// The ground: every cell a terrain character.
void StageReader::readGround() {
    if (!checkWidth(ground)) return;
    for (int r = 0; r < Rows; ++r)
        for (int c = 0; c < Columns; ++c) {
            char symbol = ground.rows[r][c];
            auto it = terrainLegend.find(symbol);
            if (it == terrainLegend.end()) {
                p.error(ground.rowLines[r], c + 1, objectLegend.count(symbol)
                        ? "object " + quoted(symbol) + " belongs in a 'layer' grid; the ground holds terrain characters"
                        : "unknown terrain character " + quoted(symbol) + " at cell " + cellText(c, r));
                continue;
            }
            out.cells[c * Rows + r] = it->second.cell;
        }
}

// Objects from the layers: each multi-cell object is written in every cell it covers
// (a board only in its top-left cell).
void StageReader::placeLayerObjects() {
    for (size_t layerIndex = 0; layerIndex < layers.size(); ++layerIndex) {
        const Grid& grid = layers[layerIndex];
        if (!checkWidth(grid)) continue;
        // Kept per layer: it stops one object from being read twice within a grid. Overlap between
        // layers is left to checkCellSharing.
        bool claimed[Columns][Rows] = {};
        // Going down row by row and left to right, the first unclaimed cell of a character is
        // taken as its object's top-left cell. Eight equal characters of a piece4x1 in a row
        // become two pieces, at c and c + 4.
        for (int r = 0; r < Rows; ++r)
            for (int c = 0; c < Columns; ++c) {
                char symbol = grid.rows[r][c];
                if (symbol == '.' || claimed[c][r]) continue;
                auto it = objectLegend.find(symbol);
                if (it == objectLegend.end()) {
                    p.error(grid.rowLines[r], c + 1, terrainLegend.count(symbol)
                            ? "terrain " + quoted(symbol) + " belongs in the 'ground' grid; a layer holds objects and '.'"
                            : "unknown object character " + quoted(symbol) + " at cell " + cellText(c, r));
                    continue;
                }
                const KindInfo& info = *it->second.info;
                bool written = info.role != Role::Overlay;
                int w = written ? info.width : 1, h = written ? info.height : 1;
                bool ok = true;
                for (int dc = 0; dc < w && ok; ++dc)
                    for (int dr = 0; dr < h && ok; ++dr) {
                        int cc = c + dc, rr = r + dr;
                        if (cc >= Columns || rr >= Rows) {
                            p.error(grid.rowLines[r], c + 1, std::string(info.word) + " " + quoted(symbol) + " at " + cellText(c, r)
                                    + " is " + std::to_string(info.width) + " x " + std::to_string(info.height)
                                    + " cells and reaches outside the field");
                            ok = false;
                        } else if (grid.rows[rr][cc] != symbol || claimed[cc][rr]) {
                            p.error(grid.rowLines[rr], cc + 1, std::string(info.word) + " " + quoted(symbol) + " at " + cellText(c, r)
                                    + " covers " + std::to_string(info.width) + " x " + std::to_string(info.height)
                                    + " cells, so cell " + cellText(cc, rr) + " must hold " + quoted(symbol) + " too");
                            ok = false;
                        }
                    }
                if (!ok) continue;
                for (int dc = 0; dc < w; ++dc)
                    for (int dr = 0; dr < h; ++dr) claimed[c + dc][r + dr] = true;
                // The drawn cell is inside, but the board's whole area must be too: 7 x 4 cells in
                // a field of 25 x 20 allow columns up to 18 and rows up to 16.
                if (!written && (c + info.width > Columns || r + info.height > Rows) && info.role == Role::Overlay
                    && info.argument != Argument::Number) {
                    p.error(grid.rowLines[r], c + 1, std::string(info.word) + " " + quoted(symbol) + " at " + cellText(c, r)
                            + " is 7 x 4 cells and reaches outside the field");
                    continue;
                }
                Placed item;
                item.object.kind = it->second.kind;
                item.object.column = c;
                item.object.row = r;
                item.object.symbol = symbol;
                item.object.line = grid.rowLines[r];
                item.object.sourceColumn = c + 1;
                item.entry = &it->second;
                item.layer = static_cast<int>(layerIndex);
                placed.push_back(item);
            }
    }
}

// Cell sharing: at most one solid thing (piece or body) and one marker per cell.
void StageReader::checkCellSharing() {
    // Separate from body, so a goal or switch may share its cell with a piece or body here;
    // checkGoals judges the goals.
    const Placed* marker[Columns][Rows] = {};
    for (const Placed& item : placed) {
        const KindInfo& info = *item.entry->info;
        const int c = item.object.column, r = item.object.row;
        if (info.role == Role::Overlay) continue;
        if (info.role == Role::Marker) {
            if (marker[c][r]) {
                p.error(item.object.line, item.object.sourceColumn, std::string(info.word) + " " + quoted(item.object.symbol) + " shares cell "
                        + cellText(c, r) + " with " + quoted(marker[c][r]->object.symbol));
                continue;
            }
            marker[c][r] = &item;
            continue;
        }
        // No range test is needed: placeLayerObjects keeps a piece or body only when its whole
        // footprint lies in the field.
        for (int dc = 0; dc < info.width; ++dc)
            for (int dr = 0; dr < info.height; ++dr) {
                int cc = c + dc, rr = r + dr;
                // The object met first keeps the cell, and the later one gets the error; placed is
                // still in layer order here.
                if (body[cc][rr]) {
                    p.error(item.object.line, item.object.sourceColumn, std::string(info.word) + " " + quoted(item.object.symbol) + " shares cell "
                            + cellText(cc, rr) + " with " + quoted(body[cc][rr]->object.symbol) + "; two solid things cannot stand in one cell");
                } else {
                    body[cc][rr] = &item;
                }
            }
        // Needs the cells from readGround. One cell is enough because the special pieces in
        // kindTable are 1 x 1; ordinary pieces are exempt, as their ground is cut out.
        if (info.role == Role::SpecialPiece && out.cells[c * Rows + r].solid) {
            p.error(item.object.line, item.object.sourceColumn, std::string(info.word) + " " + quoted(item.object.symbol) + " at " + cellText(c, r)
                    + " stands on solid ground; special pieces keep the ground under them, so paint that cell empty");
        }
        if (info.role == Role::Piece || info.role == Role::SpecialPiece) {
            // A piece1x3 anchored in row 17 has its bottom in 17 + 3 - 1 = 19.
            int bottom = r + info.height - 1;
            if (bottom == Rows - 1)
                p.warn(item.object.line, item.object.sourceColumn, std::string(info.word) + " " + quoted(item.object.symbol)
                       + " has its bottom in row 19: it falls out of the field as soon as it is woken");
        }
    }
}

// Ground as it is once the ordinary pieces have been cut out of it.
void StageReader::cutOutPieces() {
    // Marks cells only; out.cells stays as painted, so the map file still carries the ground under
    // the pieces.
    for (const Placed& item : placed)
        if (item.entry->info->role == Role::Piece)
            for (int dc = 0; dc < item.entry->info->width; ++dc)
                for (int dr = 0; dr < item.entry->info->height; ++dr) cutOut[item.object.column + dc][item.object.row + dr] = true;
}

// The legend with its uses, for the colour rule.
void StageReader::collectLegendUses() {
    std::vector<std::pair<int, char>> written;   // legend line, character
    // The map is ordered by character; sorting by line restores source order, so out.legend and
    // the colour checks follow the file.
    for (const auto& [symbol, entry] : terrainLegend) written.push_back({entry.line, symbol});
    std::sort(written.begin(), written.end());
    for (const auto& [line, symbol] : written) {
        const TerrainEntry& entry = terrainLegend[symbol];
        LegendColour colour;
        colour.symbol = symbol;
        colour.cell = entry.cell;
        colour.line = entry.line;
        colour.column = entry.column;
        // The ground may have failed checkWidth and still get here, so each row is bounded by its
        // own length. A colour painted in 3 cells, 1 of them under a piece, adds 2 to groundCells
        // and 1 to pieceCells.
        if (ground.complete)
            for (int r = 0; r < Rows; ++r)
                for (int c = 0; c < Columns && c < static_cast<int>(ground.rows[r].size()); ++c)
                    if (ground.rows[r][c] == symbol) ++(cutOut[c][r] ? colour.pieceCells : colour.groundCells);
        out.legend.push_back(colour);
    }
}

// A piece whose bottom cell is the goal would clear the stage in its first frame.
void StageReader::checkGoals(size_t errorsBefore) {
    int goals = 0;
    for (const Placed& item : placed) {
        // A raw record is not judged, even with the goal's number, and does not count as the
        // stage's goal.
        if (item.object.kind != Goal || item.entry->info->argument == Argument::Number) continue;
        ++goals;
        const int c = item.object.column, r = item.object.row;
        const Placed* b = body[c][r];
        // Only the bottom row of a piece counts as standing: a piece1x2 at row 5 stands on a goal
        // in row 6, while a goal in row 5 lies inside it.
        if (b && (b->entry->info->role == Role::Piece || b->entry->info->role == Role::SpecialPiece)
            && b->object.row + b->entry->info->height - 1 == r)
            p.error(item.object.line, item.object.sourceColumn, "goal " + quoted(item.object.symbol) + " at " + cellText(c, r)
                    + " has piece " + quoted(b->object.symbol) + " standing on it from the start");
        else if (b)
            p.error(item.object.line, item.object.sourceColumn, "goal " + quoted(item.object.symbol) + " at " + cellText(c, r)
                    + " lies inside " + quoted(b->object.symbol));
        else if (solidAfterCut(c, r))
            p.warn(item.object.line, item.object.sourceColumn, "goal " + quoted(item.object.symbol) + " at " + cellText(c, r)
                   + " lies in solid ground; no piece can stand in it");
    }
    // Said only when nothing else went wrong, since an earlier error may be what kept a goal from
    // being placed.
    if (goals == 0 && p.errors.size() == errorsBefore) p.error(1, 1, "the stage has no goal");
}

// A switch in solid ground is pressed for good: said so, or a warning.
void StageReader::checkSwitches() {
    for (const Placed& item : placed) {
        if (item.entry->info->word != std::string("switch")) continue;
        // Ground under an ordinary piece counts as gone, so a switch there lies free, and
        // declaring it buried is an error.
        const bool inSolid = solidAfterCut(item.object.column, item.object.row);
        const std::string where = "switch " + quoted(item.object.symbol) + " at " + cellText(item.object.column, item.object.row);
        if (inSolid && !item.entry->buried)
            p.warn(item.object.line, item.object.sourceColumn, where + " lies in solid ground and is pressed for good"
                   + " (write 'switch COLOUR buried' if that is meant)");
        else if (!inSolid && item.entry->buried)
            p.error(item.object.line, item.object.sourceColumn, where + " is declared buried but lies in free ground");
    }
}

// Table order: reading order of the anchor cells (then layer), except that the characters
// of the order list come first, in the order listed.
void StageReader::orderObjects() {
    std::map<char, int> rank;
    for (size_t k = 0; k < orderWords.size(); ++k) {
        const Word& word = orderWords[k];
        if (word.text.size() != 1 || !objectLegend.count(word.text[0])) {
            p.error(orderLine, word.column, "order lists object characters; '" + word.text + "' is not one");
            continue;
        }
        if (rank.count(word.text[0])) {
            p.error(orderLine, word.column, quoted(word.text[0]) + " is listed twice");
            continue;
        }
        rank[word.text[0]] = static_cast<int>(k);
    }
    // This moves the elements of placed, so the pointers in body no longer name the right objects
    // afterwards; nothing that runs later may read body.
    std::stable_sort(placed.begin(), placed.end(), [&](const Placed& a, const Placed& b) {
        // Unlisted characters share 1 << 20, a rank far above the listed indices. With "order b
        // a", b gets 0 and a gets 1, and the rest follow in reading order.
        int ra = rank.count(a.object.symbol) ? rank[a.object.symbol] : 1 << 20;
        int rb = rank.count(b.object.symbol) ? rank[b.object.symbol] : 1 << 20;
        if (ra != rb) return ra < rb;
        if (a.object.row != b.object.row) return a.object.row < b.object.row;
        if (a.object.column != b.object.column) return a.object.column < b.object.column;
        return a.layer < b.layer;
    });
    for (const Placed& item : placed) out.objects.push_back(item.object);
    if (out.objects.size() > static_cast<size_t>(MaxObjects)) {
        const SourceObject& extra = out.objects[MaxObjects];
        p.error(extra.line, extra.sourceColumn, "object " + quoted(extra.symbol) + " at " + cellText(extra.column, extra.row)
                + " is object number 201; a stage holds at most 200 (this one has "
                + std::to_string(out.objects.size()) + ")");
    }
}

}  // namespace

// Runs the reader's steps over the text and returns true when they add no error; warnings do not
// count. out is reset first, so nothing of an earlier stage stays, and it is complete only on
// success.
bool parseStageSource(const std::string& text, StageSource& out,
                      std::vector<StageDiagnostic>& errors, std::vector<StageDiagnostic>& warnings) {
    const size_t errorsBefore = errors.size();
    out = StageSource{};
    StageReader r(Parser{errors, warnings}, out);
    {
        std::string line;
        std::istringstream in(text);
        while (std::getline(in, line)) r.lines.push_back(line);
    }
    r.readLines();
    if (!r.haveBackdrop) r.p.error(1, 1, "the stage has no 'backdrop' line");
    // The steps below work on the ground grid, so reading ends here; the lack of a backdrop does
    // not stop them.
    if (!r.haveGround) {
        r.p.error(static_cast<int>(r.lines.size()) + 1, 1, "the stage has no 'ground' grid");
        return false;
    }
    // The order is fixed: sharing needs the cells and the objects; the legend uses, goals and
    // switches need the cut-out cells; goals also need body; and sorting comes last because body
    // points into placed.
    r.readGround();
    r.placeLayerObjects();
    r.checkCellSharing();
    r.cutOutPieces();
    r.collectLegendUses();
    r.checkGoals(errorsBefore);
    r.checkSwitches();
    r.orderObjects();
    return errors.size() == errorsBefore;
}

// One text line per column, top to bottom, each cell as red, green, blue and solid: levels 1 2 3
// on solid ground give "1,2,3,1,". After the columns come the object count, one line per object
// and the backdrop.
std::string mapFileText(const StageSource& source) {
    std::string text;
    char buffer[64];
    for (int c = 0; c < Columns; ++c) {
        for (int r = 0; r < Rows; ++r) {
            const SourceCell& cell = source.cells[cellIndex(c, r)];
            std::snprintf(buffer, sizeof buffer, "%s%d,%d,%d,%d,", r ? " " : "", cell.red, cell.green, cell.blue, cell.solid);
            text += buffer;
        }
        text += '\n';
    }
    text += std::to_string(source.objects.size()) + ",\n";
    for (const SourceObject& object : source.objects) {
        std::snprintf(buffer, sizeof buffer, "%d,%d,%d,\n", object.kind, object.column, object.row);
        text += buffer;
    }
    std::snprintf(buffer, sizeof buffer, "%d,%d,%d,\n", source.backdrop[0], source.backdrop[1], source.backdrop[2]);
    text += buffer;
    return text;
}

// Returns 0 when the map was written, 1 when the source has errors and 2 when a file cannot be
// read or written. Text is added to messages, which is not cleared first, and warnings appear
// there on success too.
int compileStageFile(const std::string& sourcePath, const std::string& mapPath, std::string& messages) {
    std::ifstream in(sourcePath, std::ios::binary);
    if (!in) {
        messages += sourcePath + ": cannot be read\n";
        return 2;
    }
    std::stringstream text;
    text << in.rdbuf();
    StageSource source;
    std::vector<StageDiagnostic> errors, warnings;
    bool ok = parseStageSource(text.str(), source, errors, warnings);
    // The colour rule needs the legend uses that a full parse collects, so it is skipped after
    // errors.
    if (ok) ok = checkStageColours(source, errors);
    for (const StageDiagnostic& d : errors)
        messages += sourcePath + ":" + std::to_string(d.line) + ":" + std::to_string(d.column) + ": error: " + d.message + "\n";
    for (const StageDiagnostic& d : warnings)
        messages += sourcePath + ":" + std::to_string(d.line) + ":" + std::to_string(d.column) + ": warning: " + d.message + "\n";
    // Leaves before the output is opened, so an existing map stays as it was.
    if (!ok) return 1;
    // A name of this process's own: two compilers writing the same map at once (parallel tests,
    // a parallel build) must not take each other's half-written file away.
    std::string temporary = mapPath + ".part-" + std::to_string(::getpid());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << mapFileText(source);
        // A full disk may show only when the buffer is written out, so the stream is flushed
        // before it is tested.
        out.flush();
        if (!out) {
            messages += temporary + ": cannot be written\n";
            std::remove(temporary.c_str());
            return 2;
        }
    }
    // The temporary name differs from the map's only by a suffix, so both lie in one directory,
    // and on POSIX the rename replaces an old map in one step.
    if (std::rename(temporary.c_str(), mapPath.c_str()) != 0) {
        messages += mapPath + ": cannot be written\n";
        std::remove(temporary.c_str());
        return 2;
    }
    return 0;
}
