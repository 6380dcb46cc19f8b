// Beams: emitters and sleeping beam pieces cast straight beams; beam blocks appear while crossed.
#include "rules/rules_internal.h"

namespace {

// What a beam meets in a solid cell: the first object in table order whose own cell it is and
// that lets beams through or relays them. Objects do not change between the start of the pass
// and the end of the relay phase, so the answer is found once per pass, not once per cast step.
enum BeamPasser : uint8_t { PasserNone = 0, PasserThrough = 1, PasserRelay = 2 };
uint8_t passers[CellCount];

// The sleeping beam pieces of this pass, and whether each has cast already.
int relayPieces[MaxObjects];

BeamPasser passerOf(int i) {
    const int kind = stage.objects[i].kind;
    const int32_t* slot = stage.states[i].slot;
    if (kind == BeamBlock || kind == Glass) return PasserThrough;
    if (isAnySwitchBlockKind(kind) && slot[SlotSeeThrough] == 1) return PasserThrough;
    if (kind == Piece1x1) {
        if (slot[SlotColour0] == MarkerGlass) return PasserThrough;
        if (isBeamPiece(i)) return PasserRelay;
    }
    return PasserNone;
}

// Found at the first cast of a pass (most passes cast none: the stage has no emitter); until the
// relay phase ends, the values passerOf reads are those of the start of the pass.
bool passersTaken = false;

void takeBeamPassers() {
    passersTaken = true;
    for (uint8_t& passer : passers) passer = PasserNone;
    for (int i = objectTotal() - 1; i >= 0; --i) {   // backwards, so that the first in table order wins
        const BeamPasser passer = passerOf(i);
        const int c = cellOf(stage.objects[i].x), r = cellOf(stage.objects[i].y);
        if (passer != PasserNone && cellInField(c, r)) passers[cellIndex(c, r)] = passer;
    }
}

}  // namespace

void prepareBeamPassers() { passersTaken = false; }

void castBeam(int column, int row, int direction) {
    static constexpr int stepColumn[4] = {-1, 1, 0, 0};
    static constexpr int stepRow[4] = {0, 0, -1, 1};
    if (direction < 0 || direction > 3) return;
    if (!passersTaken) takeBeamPassers();
    const bool horizontal = direction <= BeamRight;
    for (;;) {
        column += stepColumn[direction];
        row += stepRow[direction];
        if (!cellInField(column, row)) return;   // the source cell itself is never marked
        const int cell = cellIndex(column, row);
        if (stage.solidGrid[cell] != 0) {
            const uint8_t passer = passers[cell];
            if (passer == PasserNone) return;   // the beam ends in front of it
            if (horizontal) stage.beamGrid[cell].horizontal = 1;
            else stage.beamGrid[cell].vertical = 1;
            if (passer == PasserRelay) return;   // reached a beam piece
            continue;
        }
        if (horizontal) stage.beamGrid[cell].horizontal = 1;
        else stage.beamGrid[cell].vertical = 1;
    }
}

// Casting depends only on the grid and the tables, which stay fixed through this phase, so a
// piece that has cast once would mark the same cells again. Sweeping until no new piece lights
// gives what as many sweeps as pieces give, casting each lit piece once: a chain is fully lit in
// one frame whatever its table order.
void beamRelayPhase() {
    int count = 0;
    const PieceList& pieces = tablePieces();
    for (int k = 0; k < pieces.count; ++k) {
        const int i = pieces.index[k];
        if (isBeamPiece(i) && stage.states[i].slot[SlotActivity] == -1) relayPieces[count++] = i;
    }
    bool lit = true;
    while (lit) {
        lit = false;
        for (int k = 0; k < count; ++k) {
            const int i = relayPieces[k];
            if (i < 0) continue;
            const int c = cellOf(stage.objects[i].x), r = cellOf(stage.objects[i].y);
            if (!beamCrosses(c, r)) continue;
            castBeam(c, r, -2 - stage.states[i].slot[SlotColour0]);
            relayPieces[k] = -1;
            lit = true;
        }
    }
}

void beamBlockRule(int index) {
    blockPresenceRule(index, beamCrosses(cellOf(stage.objects[index].x), cellOf(stage.objects[index].y)));
}
