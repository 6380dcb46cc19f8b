// The one loaded stage and the placement of its objects (file cells become pixel anchors).
#include "common/presentation.h"
#include "stage/stage.h"

Stage stage;
uint32_t stagePlacements = 0;

namespace {

// Takes the terrain cell (c, r) out of the ground and gives its colour to a piece.
int32_t cutPieceCell(int column, int row) {
    if (!cellInField(column, row)) return int32_t(stage.backdropColour);
    TerrainCell& cell = stage.terrain[cellIndex(column, row)];
    int32_t colour = int32_t(cell.colour);
    cell.colour = stage.backdropColour;
    cell.solid = 0;
    return colour;
}

void startAsleep(ObjectState& state) {
    state.slot[SlotActivity] = -1;
    state.slot[SlotFacing] = 0;
    state.slot[SlotAirborne] = 0;
}

}  // namespace

void placeObjects() {
    ++stagePlacements;
    presentation.outlinePulse = 0;
    const int count = objectTotal();
    for (int i = 0; i < count; ++i) {
        StageObject& object = stage.objects[i];
        ObjectState& state = stage.states[i];
        const int c = object.x, r = object.y;
        const int kind = object.kind;
        if (isUprightPieceKind(kind)) {
            for (int k = 0; k < kind; ++k) state.slot[SlotColour0 + k] = cutPieceCell(c, r + k);
            object.x = CellSize * c + AnchorOffsetX;
            object.y = CellSize * (r + kind - 1) + AnchorOffsetY;
            startAsleep(state);
        } else if (kind == Piece4x1) {
            for (int k = 0; k < 4; ++k) state.slot[SlotColour0 + k] = cutPieceCell(c + k, r);
            object.x = CellSize * c + AnchorOffsetX;
            object.y = CellSize * r + AnchorOffsetY;
            startAsleep(state);
        } else if (kind == BombPiece || isBeamPieceKind(kind) || kind == GlassPiece) {
            // Special pieces stand on empty ground already: the terrain is left alone.
            if (kind == BombPiece) state.slot[SlotColour0] = MarkerBomb;
            else if (kind == GlassPiece) state.slot[SlotColour0] = MarkerGlass;
            else state.slot[SlotColour0] = MarkerBeamLeft - kindDirection(kind);
            object.kind = Piece1x1;
            object.x = CellSize * c + AnchorOffsetX;
            object.y = CellSize * r + AnchorOffsetY;
            startAsleep(state);
        } else if (kind == Goal || isSwitchKind(kind) || kind == BeamBlock) {
            object.x = CellSize * c;
            object.y = CellSize * r;
            state.slot[1] = 0;
        } else if (isAnyWallKind(kind) || isAnySwitchBlockKind(kind)) {
            state.slot[2] = 0;
            object.x = CellSize * c;
            object.y = CellSize * r;
            state.slot[1] = 0;
        } else if (isAnyClearSwitchBlockKind(kind)) {
            // A see-through block of the same colour and sense, starting absent.
            object.kind = SwitchBlock + (kind - ClearSwitchBlock);
            state.slot[SlotSeeThrough] = 1;
            object.x = CellSize * c;
            object.y = CellSize * r;
            state.slot[SlotPresent] = 0;
        } else if (isBoardKind(kind)) {
            object.x = CellSize * c;
            object.y = CellSize * (r + 4);
            state.slot[SlotRise] = 0;
        } else if (kind == Bomb || isBeamEmitterKind(kind) || kind == Glass) {
            object.x = CellSize * c;
            object.y = CellSize * r;
        }
        // Any other kind keeps its record untouched and stays inert.
    }
}
