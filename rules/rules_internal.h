// The rules' shared helpers: cell probes, piece geometry and the per-kind rules (rules/ only).
#pragma once
#include "common/input.h"
#include "common/sound_cues.h"
#include "rules/rules.h"
#include "stage/stage.h"

// A push out of something solid moves a pixel per step; valid play needs at most a few dozen,
// and any push that can end at all ends within the field's size. A push that runs past this
// bound cannot end (the piece is walled in up to the field's edge) and is given up.
constexpr int MaxPushSteps = 4096;

// A fixed object's own cell in the grid; cells outside the field (never in a checked map) read free.
inline bool gridSolid(int column, int row) {
    return cellInField(column, row) && stage.solidGrid[cellIndex(column, row)] != 0;
}

inline bool beamCrosses(int column, int row) {
    if (!cellInField(column, row)) return false;
    const BeamCell& cell = stage.beamGrid[cellIndex(column, row)];
    return cell.vertical != 0 || cell.horizontal != 0;
}

// The pieces of the table, in table order. The rules never make a piece and change only the kind
// of the object whose rule runs (a piece falls out, a bomb piece blows up), so a list taken in a
// pass holds every piece of the pass until a hook runs; each use still checks the kind. A hook may
// do anything to the stage (the clear sequence loads the next one), so after one the list is
// taken again when next asked for. Outside a pass the whole table is read at every call.
struct PieceList {
    int count;
    int index[MaxObjects];
};
const PieceList& tablePieces();
// The calls of the rules' hooks so far: a caller that must know whether one ran compares it.
extern uint32_t hookCalls;

// The rules' hooks, called only through these.
inline void emitEffect(int slot) {
    ++hookCalls;
    ruleHooks.playEffect(slot);
}
inline void emitStageClear() {
    ++hookCalls;
    ruleHooks.stageClear();
}

// Whether the column lies among the piece's columns (four for Piece4x1, else one).
inline bool pieceHasColumn(const StageObject& piece, int column) {
    const int first = cellOf(piece.x);
    return column >= first && column < first + pieceWidth(piece.kind);
}

// A gimmick of colour k is active while its colour is pressed (normal) or not pressed (inverse).
inline bool gimmickActive(int colour, bool inverse) { return (stage.switchPressed[colour] == 1) != inverse; }

// Part of the pass, in rules/gimmicks.cpp.
void switchRule(int index, int colour);
// The switch takes what presses it now (anything solid in its cell, or a piece standing in it):
// the colour's flag, its sound when that changes, its own state.
inline void pressSwitch(int index, int colour, bool pressedNow) {
    if (pressedNow) stage.switchPressed[colour] = 1;
    int32_t& pressed = stage.states[index].slot[SlotPressed];
    if ((pressed == 0 && pressedNow) || (pressed == 1 && !pressedNow)) emitEffect(EffectSwitch);
    pressed = pressedNow ? 1 : 0;
}
// The wall's solid part reaches down from `extension` in one frame as far as it can.
void extendWall(int index, int32_t& extension);

// The wall's next cell: below the field counts as solid, so an extension never leaves it.
inline bool wallCellBlocked(int column, int row) {
    if (row >= FieldRows) return true;
    if (!cellInField(column, row)) return true;
    return stage.solidGrid[cellIndex(column, row)] != 0;
}
// The rules that are mostly a few sums, here so that the pass runs them without a call.
inline void boardRule(int index, int colour) {
    int32_t& rise = stage.states[index].slot[SlotRise];
    // Once started a board runs to full height and never goes back.
    if ((rise != 0 || stage.switchPressed[colour] == 1) && rise < 128) {
        if (rise >= 127) rise = 128;
        else rise += (128 - rise) / 2;
    }
}

inline void wallRule(int index, int colour, bool inverse) {
    int32_t* slot = stage.states[index].slot;
    int32_t& extension = slot[SlotExtension];
    int32_t& slide = slot[SlotSlide];
    if (!gimmickActive(colour, inverse)) {
        extension = 0;
        slide -= 16;
        if (slide < 0) slide = 0;
        return;
    }
    if (extension < 3) {
        // Most frames the next cell is solid ground and the wall stays as it is: that is asked
        // here, and only a wall that may reach further looks at the pieces.
        const int c = cellOf(stage.objects[index].x), r = cellOf(stage.objects[index].y);
        if (!wallCellBlocked(c, r + 3 + extension)) extendWall(index, extension);
    }
    slide += 16;   // the picture follows the solid part
    if (slide > extension * 32) slide = extension * 32;
}

// A sleeping piece in its column's middle pixel and on its row's last, with no bomb and not
// clicked: its rule would change nothing.
inline bool sleeperAtRest(int index) {
    const StageObject& piece = stage.objects[index];
    const int32_t* slot = stage.states[index].slot;
    return slot[SlotActivity] == -1 && input.leftButton != JustPressed && piece.x % CellSize == AnchorOffsetX &&
           piece.y % CellSize == AnchorOffsetY && slot[SlotColour0] != MarkerBomb;
}

// A block comes into place or stays, and vanishes or stays away; only the first coming and the
// last going ask what lies around it.
void blockPresenceChange(int index, bool active);
inline void blockPresenceRule(int index, bool active) {
    int32_t& present = stage.states[index].slot[SlotPresent];
    if (active && present != 0) present = 1;
    else if (!active && present != 1) present = 0;
    else blockPresenceChange(index, active);
}

inline void switchBlockRule(int index, int colour, bool inverse) { blockPresenceRule(index, gimmickActive(colour, inverse)); }

// rules/beams.cpp.
void prepareBeamPassers();
void castBeam(int column, int row, int direction);
void beamRelayPhase();
void beamBlockRule(int index);
// rules/bombs.cpp.
void bombRule(int index);
void explosionRule(int index);
