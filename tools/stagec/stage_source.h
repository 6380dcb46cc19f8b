// The stage source format (assets/stages/NN.stage): reading it and turning it into a map file.
#pragma once
#include <string>
#include <vector>

#include "stage/stage.h"

// One message about a source file, pointing at the line and column (both 1-based) it is about.
struct StageDiagnostic {
    int line = 0;
    int column = 0;
    std::string message;
};

// A terrain cell as the map file holds it: three colour levels 0-9 and the solid flag.
struct SourceCell {
    int red = 0, green = 0, blue = 0;
    int solid = 0;
};

// An object record in final table order: the map file's kind, column and row.
struct SourceObject {
    int kind = 0;
    int column = 0;
    int row = 0;
    char symbol = 0;      // the legend character it was written with
    int line = 0;         // where its anchor cell was written
    int sourceColumn = 0;
};

// A terrain legend entry, with where it was written and how the ground grid uses it.
struct LegendColour {
    char symbol = 0;
    SourceCell cell;        // its levels and solid flag
    int line = 0;
    int column = 0;         // of the character that names it
    int groundCells = 0;    // cells painted with it that stay terrain
    int pieceCells = 0;     // cells painted with it under ordinary pieces: the pieces' colours
};

struct StageSource {
    std::string name;
    std::vector<std::string> skills;      // the physical skills its solution asks for
    int backdrop[3] = {0, 0, 0};          // 0-255 each, used unscaled
    int backdropLine = 0, backdropColumn = 0;
    std::vector<LegendColour> legend;     // in the order written
    SourceCell cells[CellCount];          // column-major: cell (c, r) at cellIndex(c, r)
    std::vector<SourceObject> objects;
};

// Reads a stage source. Returns true when there are no errors; errors and warnings are
// appended in the order they were found.
bool parseStageSource(const std::string& text, StageSource& out,
                      std::vector<StageDiagnostic>& errors, std::vector<StageDiagnostic>& warnings);

// The map file text for a parsed stage.
std::string mapFileText(const StageSource& source);

// Reads `sourcePath`, and when it has no errors writes its map to `mapPath` (through a temporary
// file, so that a failed write never leaves half a map). Every diagnostic is appended to
// `messages` as "file:line:column: error: ..." or "...: warning: ...", one per line.
// 0 = written, 1 = errors in the source, 2 = a file could not be read or written.
int compileStageFile(const std::string& sourcePath, const std::string& mapPath, std::string& messages);
