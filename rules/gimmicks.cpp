// Switches, boards, walls and switch blocks, and the presence rule that blocks share.
#include "common/sound_cues.h"
#include "rules/rules_internal.h"

namespace {

// A piece whose top cell is (column, row), whatever its state.
bool pieceHeadAt(int column, int row) {
    const PieceList& pieces = tablePieces();
    for (int k = 0; k < pieces.count; ++k) {
        const StageObject& piece = stage.objects[pieces.index[k]];
        if (!isPieceKind(piece.kind)) continue;
        if (cellOf(piece.y) - pieceHeight(piece.kind) + 1 == row && pieceHasColumn(piece, column)) return true;
    }
    return false;
}

// A piece covering the cell with any of its cells, whatever its state.
bool pieceCovers(int column, int row) {
    const PieceList& pieces = tablePieces();
    for (int k = 0; k < pieces.count; ++k) {
        const StageObject& piece = stage.objects[pieces.index[k]];
        if (!isPieceKind(piece.kind)) continue;
        const int bottom = cellOf(piece.y), top = bottom - pieceHeight(piece.kind) + 1;
        if (row >= top && row <= bottom && pieceHasColumn(piece, column)) return true;
    }
    return false;
}

// A piece whose bottom row is the given row and which has the column, whatever its state.
bool pieceBottomAt(int column, int row, bool standingOnly) {
    const PieceList& pieces = tablePieces();
    for (int k = 0; k < pieces.count; ++k) {
        const int i = pieces.index[k];
        const StageObject& piece = stage.objects[i];
        // (The row first: it rules out most pieces without reading their state.)
        if (cellOf(piece.y) != row || !isPieceKind(piece.kind)) continue;
        if (standingOnly && stage.states[i].slot[SlotAirborne] != 0) continue;
        if (pieceHasColumn(piece, column)) return true;
    }
    return false;
}

}  // namespace

void switchRule(int index, int colour) {
    const int c = cellOf(stage.objects[index].x), r = cellOf(stage.objects[index].y);
    // Pressed by anything solid in the cell, or by a piece standing in it; never from the air.
    pressSwitch(index, colour, gridSolid(c, r) || pieceBottomAt(c, r, true));
}

void extendWall(int index, int32_t& extension) {
    const int c = cellOf(stage.objects[index].x), r = cellOf(stage.objects[index].y);
    for (int e = extension; e < 3; ++e) {
        const int row = r + 3 + e;
        if (wallCellBlocked(c, row) || pieceHeadAt(c, row)) break;
        extension = e + 1;
    }
}

void blockPresenceChange(int index, bool active) {
    const int c = cellOf(stage.objects[index].x), r = cellOf(stage.objects[index].y);
    int32_t& present = stage.states[index].slot[SlotPresent];
    if (active) {
        // Never comes into place inside a piece or inside solid ground: it waits.
        if (present != 0) present = 1;
        else if (!gridSolid(c, r) && !pieceCovers(c, r)) present = 1;
    } else {
        // Never vanishes from under a piece resting on it.
        if (present == 1 && pieceBottomAt(c, r - 1, false)) present = 1;
        else present = 0;
    }
}
