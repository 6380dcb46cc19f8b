// The per-frame occupancy grids: which cells are solid, and the cleared beam grid.
#include <cstring>

#include "stage/stage.h"

namespace {

// Turns the terrain and the object table into stage.solidGrid, one byte per cell, and empties
// stage.beamGrid. The terrain is copied in first, then objects add their cells through markSolid,
// which drops those outside the field. Nothing clears a cell again, so the grid is a snapshot:
// objects that move later need another rebuild.
void markSolid(int column, int row) {
    if (cellInField(column, row)) stage.solidGrid[cellIndex(column, row)] = 1;
}

}  // namespace

void terrainSolidCells(uint8_t solid[CellCount]) {
    for (int i = 0; i < CellCount; ++i) solid[i] = stage.terrain[i].solid != 0 ? 1 : 0;
}

void rebuildGrids() {
    uint8_t solid[CellCount];
    terrainSolidCells(solid);
    rebuildGridsOver(solid);
}

void rebuildGridsOver(const uint8_t terrainSolid[CellCount]) {
    // Sized by the grid, since the parameter is really a pointer and its sizeof would be a
    // pointer's.
    std::memcpy(stage.solidGrid, terrainSolid, sizeof stage.solidGrid);
    std::memset(stage.beamGrid, 0, sizeof stage.beamGrid);
    const int count = objectTotal();
    for (int i = 0; i < count; ++i) {
        const StageObject& object = stage.objects[i];
        const int32_t* slot = stage.states[i].slot;
        const int c = cellOf(object.x), r = cellOf(object.y);
        const int kind = object.kind;
        if (isPieceKind(kind)) {
            if (slot[SlotActivity] != -1) continue;   // an awake piece never meets its own body
            if (kind == Piece4x1) {
                for (int k = 0; k < 4; ++k) markSolid(c + k, r);
            } else {
                // The anchor is the bottom cell, so a 1 x 3 piece at row 10 fills rows 10, 9 and
                // 8.
                for (int k = 0; k < kind; ++k) markSolid(c, r - k);
            }
        } else if (isAnyWallKind(kind)) {
            const int extension = slot[SlotExtension] < 0 ? 0 : (slot[SlotExtension] > 3 ? 3 : slot[SlotExtension]);
            for (int row = r; row <= r + 2 + extension; ++row) markSolid(c, row);
        } else if (isAnySwitchBlockKind(kind) || kind == BeamBlock) {
            if (slot[SlotPresent] == 1) markSolid(c, r);
        } else if (kind == Bomb || isBeamEmitterKind(kind) || kind == Glass) {
            markSolid(c, r);
        }
    }
}
