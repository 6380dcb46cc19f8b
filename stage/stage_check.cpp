// Frame invariants of the stage model, asked by tests and by the update pass every frame while
// the checks are on. Written cell by cell, independently of rebuildGrids, so that the two can
// catch each other.
#include <cstdio>
#include <cstdlib>

#include "stage/stage.h"

namespace {

// Works out from the tables what should hold and describes the first disagreement as text.
// findGridFault asks objectCovers about the cells and compares with stage.solidGrid, while
// findPieceFault tests piece positions. Both format into this one buffer, so a returned text lasts
// only until the next fault is written. reportInvariantFault adds the stage or map and the frame,
// then calls the installed handler.
char faultText[160];

void abortOnInvariantFault(const char* report) {
    std::fprintf(stderr, "pebblor: invariant broken: %s\n", report);
    // abort need not flush open streams, so the message is pushed out first.
    std::fflush(stderr);
    std::abort();
}

#if !defined(NDEBUG) || defined(PEBBLOR_FRAME_CHECKS)
constexpr bool checksFromTheStart = true;
#else
constexpr bool checksFromTheStart = false;
#endif

// Whether object i makes the cell (column, row) solid this frame.
bool objectCovers(int i, int column, int row) {
    const StageObject& object = stage.objects[i];
    const int32_t* slot = stage.states[i].slot;
    const int c = cellOf(object.x), r = cellOf(object.y), kind = object.kind;
    switch (kind) {
    case Piece1x1: case Piece1x2: case Piece1x3:
        // The body rises from the anchor row: with r = 10 and kind 3, rows 8, 9 and 10 are
        // covered.
        return slot[SlotActivity] == -1 && column == c && row <= r && row > r - kind;
    case Piece4x1:
        return slot[SlotActivity] == -1 && row == r && column >= c && column < c + 4;
    case Bomb: case Glass: case BeamEmitter: case BeamEmitter + 1: case BeamEmitter + 2: case BeamEmitter + 3:
        return column == c && row == r;
    case BeamBlock:
        return slot[SlotPresent] == 1 && column == c && row == r;
    default:
        break;
    }
    if (isAnyWallKind(kind)) {
        int extension = slot[SlotExtension];
        extension = extension < 0 ? 0 : (extension > 3 ? 3 : extension);
        // Three cells plus the clamped extension: r = 5 with extension 2 covers rows 5 to 9.
        return column == c && row >= r && row <= r + 2 + extension;
    }
    if (isAnySwitchBlockKind(kind))
        return slot[SlotPresent] == 1 && column == c && row == r;
    return false;
}

}  // namespace

const char* findGridFault() {
    // The raw count is tested first because the loop below uses it unclamped to index the tables.
    if (stage.objectCount < 0 || stage.objectCount > MaxObjects) return "objectCount outside 0..200";
    for (int column = 0; column < FieldColumns; ++column) {
        for (int row = 0; row < FieldRows; ++row) {
            bool solid = stage.terrain[cellIndex(column, row)].solid != 0;
            for (int i = 0; i < stage.objectCount && !solid; ++i) solid = objectCovers(i, column, row);
            // The byte must be exactly 0 or 1; another nonzero value is a fault even where the
            // cell is solid.
            if (stage.solidGrid[cellIndex(column, row)] != (solid ? 1 : 0)) {
                std::snprintf(faultText, sizeof faultText, "solidGrid at (%d, %d) is %d, the tables say %d",
                              column, row, stage.solidGrid[cellIndex(column, row)], solid ? 1 : 0);
                return faultText;
            }
        }
    }
    return nullptr;
}

const char* findPieceFault() {
    const int count = objectTotal();
    for (int i = 0; i < count; ++i) {
        const StageObject& piece = stage.objects[i];
        if (!isPieceKind(piece.kind)) continue;
        const int w = pieceWidth(piece.kind), h = pieceHeight(piece.kind);
        const char* what = nullptr;
        if (piece.x - AnchorOffsetX < 0) what = "left of the field";
        else if (cellOf(piece.x) + w - 1 >= FieldColumns) what = "its columns run past column 24";
        else if (cellOf(piece.y) - h + 1 < 0 || piece.y - CellSize * h + 1 < -7) what = "above the field";
        else if (cellOf(piece.y + 2) >= 25) what = "below the removal row but not removed";
        if (what) {
            std::snprintf(faultText, sizeof faultText, "piece %d (kind %d) at x %d, y %d: %s", i, piece.kind,
                          piece.x, piece.y, what);
            return faultText;
        }
    }
    return nullptr;
}

InvariantChecks invariantChecks = {checksFromTheStart, 0, 0, "", &abortOnInvariantFault};

void reportInvariantFault(const char* what, const char* fault) {
    if (!invariantChecks.on || fault == nullptr) return;
    char report[400];
    if (invariantChecks.stageNumber > 0)
        std::snprintf(report, sizeof report, "stage %d, frame %lld: %s: %s", invariantChecks.stageNumber,
                      invariantChecks.frame, what, fault);
    else
        std::snprintf(report, sizeof report, "map %s, frame %lld: %s: %s", invariantChecks.mapPath,
                      invariantChecks.frame, what, fault);
    // The text lives in this call's stack frame, so a handler that keeps it must copy it.
    invariantChecks.onFailure(report);
}
