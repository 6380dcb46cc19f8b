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

// A piece standing (airborne 0) with its bottom cell on the goal's cell clears the stage; a
// Piece4x1 does with any of its four cells. Every such piece runs the clear step once more.
void goalRule(int index) {
    if (game.currentStage < 0) {
        ruleHooks.stageClear();
        return;
    }
    int32_t& pulse = stage.states[index].slot[SlotPulse];
    pulse = (pulse + 3) % 392;
    const int gc = cellOf(stage.objects[index].x), gr = cellOf(stage.objects[index].y);
    for (int i = 0; i < objectTotal(); ++i) {
        const StageObject& piece = stage.objects[i];
        if (!isPieceKind(piece.kind) || stage.states[i].slot[SlotAirborne] != 0) continue;
        if (cellOf(piece.y) == gr && pieceHasColumn(piece, gc)) ruleHooks.stageClear();
    }
}

bool anyPieceAwake() {
    for (int i = 0; i < objectTotal(); ++i)
        if (isPieceKind(stage.objects[i].kind) && stage.states[i].slot[SlotActivity] != -1) return true;
    return false;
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
        if (!anyPieceAwake()) ruleHooks.playEffect(EffectSleep);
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

    // Phase 1: switches and fixed beams.
    for (int i = 0; i < objectTotal(); ++i) {
        const int kind = stage.objects[i].kind;
        if (isSwitchKind(kind)) {
            if (game.currentStage >= 0) switchRule(i, kindColour(kind));
        } else if (isBeamEmitterKind(kind)) {
            castBeam(cellOf(stage.objects[i].x), cellOf(stage.objects[i].y), kindDirection(kind));
        }
    }
    // Phase 2: beam relays through sleeping beam pieces.
    beamRelayPhase();

    // Phase 3: the object rules. The clear step may change currentStage (and even load the next
    // stage) in the middle of this loop, so both are read afresh for every object.
    for (int i = 0; i < objectTotal(); ++i) {
        const int kind = stage.objects[i].kind;
        if (kind == Goal) goalRule(i);
        else if (isPieceKind(kind)) updatePiece(i, pieceWidth(kind), pieceHeight(kind));
        else if (isBoardKind(kind)) boardRule(i, kindColour(kind));
        else if (isWallKind(kind)) {
            if (game.currentStage >= 0) wallRule(i, kindColour(kind), false);
        } else if (isWallInverseKind(kind)) {
            if (game.currentStage >= 0) wallRule(i, kindColour(kind), true);
        } else if (isSwitchBlockKind(kind)) {
            if (game.currentStage >= 0) switchBlockRule(i, kindColour(kind), false);
        } else if (isSwitchBlockInverseKind(kind)) {
            if (game.currentStage >= 0) switchBlockRule(i, kindColour(kind), true);
        } else if (kind == Bomb) bombRule(i);
        else if (kind == BeamBlock) beamBlockRule(i);
        else if (kind == Explosion) explosionRule(i);
    }

    // Phase 4: the sleep sound.
    sleepSoundPhase();
    // Every piece stays inside its bounds or is removed.
    if (invariantChecks.on) reportInvariantFault("pieces", findPieceFault());
}
