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

PieceList passPieces;         // found from the kinds at the start of the pass
PieceList hookPieces;         // found again after a hook
PieceList tableScan;          // found from the table outside a pass (drawing asks canWake)
bool inPass = false;
uint32_t hooksAtPassStart = 0;
uint32_t hookPiecesAt = 0;    // hookCalls when hookPieces was found
// The switches and beam emitters of the pass (the kinds of the first phase), found with its pieces.
int firstPhaseCount = 0;
int firstPhase[MaxObjects];
int firstPhaseSwitches = 0;   // of them, the switches
bool passHasBeamPieces = false;
// The 1 x 1 pieces of the pass: only they can be beam pieces.
int smallPieceCount = 0;
int smallPieces[MaxObjects];
// The objects of the pass that may have a rule in its third phase: all but the switches and the
// emitters (theirs is the first phase) and the objects removed.
int ruleObjectCount = 0;
int ruleObjects[MaxObjects];
// The kinds the lists were last found from: a pass that starts with the same kinds has the same
// lists (from frame to frame they rarely change).
int listedCount = -1;
int listedKinds[MaxObjects];

// (Counted in locals: a store into the lists could otherwise be taken to change the table.)
void collectPieces(PieceList& list) {
    int pieces = 0;
    const int count = objectTotal();
    for (int i = 0; i < count; ++i)
        if (isPieceKind(stage.objects[i].kind)) list.index[pieces++] = i;
    list.count = pieces;
}

// The standing pieces' bottom cells, taken once for the switches of the first phase: until a hook
// runs nothing in that phase moves a piece, so each switch asks these instead of the pieces. Taken
// at the first switch of a pass; each cell is its column and row in one key.
constexpr uint64_t cellKey(int column, int row) {
    return static_cast<uint64_t>(static_cast<uint32_t>(row)) << 32 | static_cast<uint32_t>(column);
}
int standingCount = 0;
uint64_t standing[MaxObjects * 4];

void takeStandingBottoms() {
    int n = 0;
    for (int k = 0; k < passPieces.count; ++k) {
        const int i = passPieces.index[k];
        const StageObject& piece = stage.objects[i];
        if (!isPieceKind(piece.kind) || stage.states[i].slot[SlotAirborne] != 0) continue;
        const int first = cellOf(piece.x), row = cellOf(piece.y);
        if (piece.kind != Piece4x1) {
            standing[n++] = cellKey(first, row);
        } else {
            for (int column = first; column < first + 4; ++column) standing[n++] = cellKey(column, row);
        }
    }
    standingCount = n;
}

bool standingBottomAt(int column, int row) {
    const uint64_t key = cellKey(column, row);
    for (int k = 0; k < standingCount; ++k)
        if (standing[k] == key) return true;
    return false;
}

void listPassObjects(int count) {
    int pieces = 0, firsts = 0, small = 0, ruled = 0, switches = 0;
    for (int i = 0; i < count; ++i) {
        const int kind = stage.objects[i].kind;
        listedKinds[i] = kind;
        if (isPieceKind(kind)) passPieces.index[pieces++] = i;
        if (kind == Piece1x1) smallPieces[small++] = i;
        if (isSwitchKind(kind)) ++switches;
        if (isSwitchKind(kind) || isBeamEmitterKind(kind)) firstPhase[firsts++] = i;
        else if (kind != Removed) ruleObjects[ruled++] = i;
    }
    passPieces.count = pieces;
    firstPhaseCount = firsts;
    firstPhaseSwitches = switches;
    smallPieceCount = small;
    ruleObjectCount = ruled;
    listedCount = count;
}

}  // namespace

uint32_t hookCalls = 0;

const PieceList& tablePieces() {
    if (!inPass) {
        collectPieces(tableScan);
        return tableScan;
    }
    if (hookCalls == hooksAtPassStart) return passPieces;
    if (hookPiecesAt != hookCalls) {
        collectPieces(hookPieces);
        hookPiecesAt = hookCalls;
    }
    return hookPieces;
}

namespace {

// tablePieces, without a call while the pass has run no hook.
inline const PieceList& passPiecesNow() { return inPass && hookCalls == hooksAtPassStart ? passPieces : tablePieces(); }

void beginPassPieces() {
    const int count = objectTotal();
    // (Every kind is compared, four at a time and without a branch for each: they are nearly
    // always the same.)
    uint32_t differs = static_cast<uint32_t>(count ^ listedCount);
    const StageObject* objects = stage.objects;
    int i = 0;
    for (; i + 4 <= count; i += 4)
        differs |= static_cast<uint32_t>((objects[i].kind ^ listedKinds[i]) | (objects[i + 1].kind ^ listedKinds[i + 1]) |
                                         (objects[i + 2].kind ^ listedKinds[i + 2]) | (objects[i + 3].kind ^ listedKinds[i + 3]));
    for (; i < count; ++i) differs |= static_cast<uint32_t>(objects[i].kind ^ listedKinds[i]);
    if (differs != 0) listPassObjects(count);
    // A beam piece's marker is a slot, not its kind: looked at every pass, in the 1 x 1 pieces.
    bool beamPieces = false;
    for (int k = 0; k < smallPieceCount; ++k) beamPieces |= isBeamMarker(stage.states[smallPieces[k]].slot[SlotColour0]);
    passHasBeamPieces = beamPieces;
    hooksAtPassStart = hookCalls;
    inPass = true;
}

void endPassPieces() { inPass = false; }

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
        // (The row first: it rules out most pieces without reading their state.)
        return cellOf(piece.y) == gr && isPieceKind(piece.kind) && stage.states[i].slot[SlotAirborne] == 0 &&
               pieceHasColumn(piece, gc);
    };
    const PieceList& pieces = passPiecesNow();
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
    } else {
        if (countdown >= 3 && !anyPieceAwake()) emitEffect(EffectSleep);
        countdown = sleepCountdownStep(countdown);
    }
}

// The rule of one object in the third phase, by its kind as it is now. (Kept in the pass's loop:
// a call for each object costs more than most of the rules.)
[[gnu::always_inline]] inline void objectRule(int i) {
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
}

// The rules of the table's objects from `first` on, as the table is now (after a hook).
[[gnu::noinline]] void objectRulesFrom(int first) {
    int count = objectTotal();
    for (int i = first; i < count; ++i) {
        const uint32_t hooksBefore = hookCalls;
        objectRule(i);
        if (hookCalls != hooksBefore) count = objectTotal();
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
    bool standingTaken = false;
    for (int k = 0; k < firstPhaseCount; ++k) {
        const int i = firstPhase[k];
        const uint32_t hooksBefore = hookCalls;
        const int kind = stage.objects[i].kind;
        if (isSwitchKind(kind) && firstPhaseSwitches > 1) {
            // switchRule, with the standing pieces taken once for all the switches (no hook has
            // run yet); a single switch asks the pieces itself.
            if (game.currentStage >= 0) {
                if (!standingTaken) takeStandingBottoms();
                standingTaken = true;
                const int c = cellOf(stage.objects[i].x), r = cellOf(stage.objects[i].y);
                pressSwitch(i, kindColour(kind), gridSolid(c, r) || standingBottomAt(c, r));
            }
        } else {
            firstPhaseRule(i);
        }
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
    // Until a hook runs, every object's kind is the one listed at the start of the pass (a rule
    // changes only its own object's kind), so the objects listed without a rule of this phase are
    // passed over; after one the rest of the table is read as it then is.
    if (hookCalls == hooksAtStart) {
        for (int k = 0; k < ruleObjectCount; ++k) {
            const int i = ruleObjects[k];
            const uint32_t hooksBefore = hookCalls;
            objectRule(i);
            if (hookCalls != hooksBefore) {
                objectRulesFrom(i + 1);
                break;
            }
        }
    } else {
        objectRulesFrom(0);
    }

    // Phase 4: the sleep sound.
    sleepSoundPhase();
    endPassPieces();
    // Every piece stays inside its bounds or is removed.
    if (invariantChecks.on) reportInvariantFault("pieces", findPieceFault());
}
