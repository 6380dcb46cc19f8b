// The stage update pass: the fixed phases over the object table, the goal rule and the sleep sound.
#include "common/game_state.h"
#include "common/sound_cues.h"
#include "rules/rules_internal.h"

namespace {

void noEffect(int) {}
void noClear() {}

}  // namespace

RuleHooks ruleHooks = {&noEffect, &noClear};

namespace {

PieceList passPieces;
bool inPass = false;
uint32_t piecesTakenAt = 0;   // hookCalls when passPieces was taken
PieceList tableScan;          // the pieces read from the table outside a pass (drawing asks canWake)
// The switches and beam emitters of the pass (the kinds of the first phase), found with its pieces.
int firstPhaseCount = 0;
int firstPhase[MaxObjects];
bool passHasBeamPieces = false;

// (Counted in locals: a store into the lists could otherwise be taken to change the table.)
void collectPieces(PieceList& list) {
    int pieces = 0;
    const int count = objectTotal();
    for (int i = 0; i < count; ++i)
        if (isPieceKind(stage.objects[i].kind)) list.index[pieces++] = i;
    list.count = pieces;
}

}  // namespace

uint32_t hookCalls = 0;

const PieceList& tablePieces() {
    if (!inPass) {
        collectPieces(tableScan);
        return tableScan;
    }
    if (piecesTakenAt != hookCalls) {
        collectPieces(passPieces);
        piecesTakenAt = hookCalls;
    }
    return passPieces;
}

void beginPassPieces() {
    int pieces = 0, firsts = 0;
    bool beamPieces = false;
    const int count = objectTotal();
    // Every index is written into both lists and kept where its kind belongs (no branch on kinds
    // that vary from object to object).
    for (int i = 0; i < count; ++i) {
        const int kind = stage.objects[i].kind;
        passPieces.index[pieces] = i;
        pieces += static_cast<int>(isPieceKind(kind));
        firstPhase[firsts] = i;
        firsts += static_cast<int>(isSwitchKind(kind) | isBeamEmitterKind(kind));
    }
    for (int k = 0; k < pieces; ++k) beamPieces = beamPieces || isBeamPiece(passPieces.index[k]);
    passPieces.count = pieces;
    firstPhaseCount = firsts;
    passHasBeamPieces = beamPieces;
    piecesTakenAt = hookCalls;
    inPass = true;
}

void endPassPieces() { inPass = false; }

namespace {

// A piece standing (airborne 0) with its bottom cell on the goal's cell clears the stage; a
// Piece4x1 does with any of its four cells. Every such piece runs the clear step once more.
void goalRule(int index) {
    if (game.currentStage < 0) {
        emitStageClear();
        return;
    }
    int32_t& pulse = stage.states[index].slot[SlotPulse];
    pulse = (pulse + 3) % 392;
    const int gc = cellOf(stage.objects[index].x), gr = cellOf(stage.objects[index].y);
    const auto standsOnGoal = [gc, gr](int i) {
        const StageObject& piece = stage.objects[i];
        return isPieceKind(piece.kind) && stage.states[i].slot[SlotAirborne] == 0 && cellOf(piece.y) == gr &&
               pieceHasColumn(piece, gc);
    };
    const PieceList& pieces = tablePieces();
    int k = 0;
    while (k < pieces.count && !standsOnGoal(pieces.index[k])) ++k;
    if (k == pieces.count) return;
    const int first = pieces.index[k];
    emitStageClear();
    // The clear may have loaded another stage: the rest of the table is read as it is now.
    for (int i = first + 1; i < objectTotal(); ++i)
        if (standsOnGoal(i)) emitStageClear();
}

bool anyPieceAwake() {
    const PieceList& pieces = tablePieces();
    for (int k = 0; k < pieces.count; ++k) {
        const int i = pieces.index[k];
        if (isPieceKind(stage.objects[i].kind) && stage.states[i].slot[SlotActivity] != -1) return true;
    }
    return false;
}

void firstPhaseRule(int i) {
    const int kind = stage.objects[i].kind;
    if (isSwitchKind(kind)) {
        if (game.currentStage >= 0) switchRule(i, kindColour(kind));
    } else if (isBeamEmitterKind(kind)) {
        castBeam(cellOf(stage.objects[i].x), cellOf(stage.objects[i].y), kindDirection(kind));
    }
}

// The sleep sound comes on the second frame after the last sleep command, and only if by then
// no piece is awake (a click that puts one piece to sleep and wakes another sounds only the wake).
void sleepSoundPhase() {
    int32_t& countdown = stage.sleepSoundCountdown;
    if (stage.sleptThisPass) {
        countdown = 2;
    } else if (countdown == 0) {
    } else if (countdown < 3) {
        countdown += 1;
    } else {
        if (!anyPieceAwake()) emitEffect(EffectSleep);
        countdown = 0;
    }
}

}  // namespace

void updateStage() {
    // The grids must have been rebuilt from the tables before the pass.
    if (invariantChecks.on) reportInvariantFault("grids", findGridFault());
    stage.sleptThisPass = 0;
    stage.switchPressed[0] = stage.switchPressed[1] = stage.switchPressed[2] = 0;
    prepareBeamPassers();
    beginPassPieces();

    // Phase 1: switches and fixed beams, in table order.
    const uint32_t hooksAtStart = hookCalls;
    for (int k = 0; k < firstPhaseCount; ++k) {
        const int i = firstPhase[k];
        const uint32_t hooksBefore = hookCalls;
        firstPhaseRule(i);
        if (hookCalls != hooksBefore) {   // a hook has run: the rest of the table is read as it is now
            for (int j = i + 1; j < objectTotal(); ++j) firstPhaseRule(j);
            break;
        }
    }
    // Phase 2: beam relays through sleeping beam pieces (of which a pass without beam pieces has
    // none, unless a hook has put another stage in place).
    if (passHasBeamPieces || hookCalls != hooksAtStart) beamRelayPhase();

    // Phase 3: the object rules. The clear step may change currentStage (and even load the next
    // stage) in the middle of this loop, so currentStage is read afresh for every object, and the
    // table's size after every hook (nothing else changes it).
    int count = objectTotal();
    for (int i = 0; i < count; ++i) {
        const uint32_t hooksBefore = hookCalls;
        const int kind = stage.objects[i].kind;
        switch (kind) {
        case Goal: goalRule(i); break;
        case Piece1x1: case Piece1x2: case Piece1x3: case Piece4x1:
            if (!sleeperAtRest(i)) updatePiece(i, pieceWidth(kind), pieceHeight(kind));
            break;
        case Board + 0: case Board + 1: case Board + 2: boardRule(i, kind - Board); break;
        case Wall + 0: case Wall + 1: case Wall + 2:
            if (game.currentStage >= 0) wallRule(i, kind - Wall, false);
            break;
        case WallInverse + 0: case WallInverse + 1: case WallInverse + 2:
            if (game.currentStage >= 0) wallRule(i, kind - WallInverse, true);
            break;
        case SwitchBlock + 0: case SwitchBlock + 1: case SwitchBlock + 2:
            if (game.currentStage >= 0) switchBlockRule(i, kind - SwitchBlock, false);
            break;
        case SwitchBlockInverse + 0: case SwitchBlockInverse + 1: case SwitchBlockInverse + 2:
            if (game.currentStage >= 0) switchBlockRule(i, kind - SwitchBlockInverse, true);
            break;
        case Bomb: bombRule(i); break;
        case BeamBlock: beamBlockRule(i); break;
        case Explosion: explosionRule(i); break;
        default: break;   // switches and emitters had their phase; removed objects have none
        }
        if (hookCalls != hooksBefore) count = objectTotal();
    }

    // Phase 4: the sleep sound.
    sleepSoundPhase();
    endPassPieces();
    // Every piece stays inside its bounds or is removed.
    if (invariantChecks.on) reportInvariantFault("pieces", findPieceFault());
}
