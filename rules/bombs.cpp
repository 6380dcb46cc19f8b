// Bombs blow a 5 x 5 hole into the terrain under the standing awake piece; explosions fade out.
#include "common/sound_cues.h"
#include "rules/rules_internal.h"

void bombRule(int index) {
    StageObject& bomb = stage.objects[index];
    const int bc = cellOf(bomb.x), br = cellOf(bomb.y);
    int awake = -1;   // the first piece in table order that is awake
    const PieceList& pieces = tablePieces();
    for (int k = 0; k < pieces.count && awake < 0; ++k) {
        const int i = pieces.index[k];
        if (isPieceKind(stage.objects[i].kind) && stage.states[i].slot[SlotActivity] != -1) awake = i;
    }
    if (awake < 0) return;
    const StageObject& piece = stage.objects[awake];
    if (stage.states[awake].slot[SlotAirborne] == 1) return;
    // Only right under the standing awake piece.
    if (!pieceHasColumn(piece, bc) || br != cellOf(piece.y) + 1) return;
    for (int i = -2; i <= 2; ++i) {
        for (int j = -2; j <= 2; ++j) {
            if (!cellInField(bc + i, br + j)) continue;   // the square is clipped at the field's edge
            TerrainCell& cell = stage.terrain[cellIndex(bc + i, br + j)];
            cell.colour = stage.backdropColour;
            cell.solid = 0;
        }
    }
    stage.states[awake].slot[SlotSpeedX] = 0;
    bomb.x = CellSize * bc - 72;
    bomb.y = CellSize * br - 72;
    bomb.kind = Explosion;
    stage.states[index].slot[SlotFrame] = 0;
    emitEffect(EffectBomb);
}

void explosionRule(int index) {
    int32_t& frame = stage.states[index].slot[SlotFrame];
    frame += 1;
    if (frame / 3 == 6) stage.objects[index].kind = Removed;
}
