// The rules' shared helpers: cell probes, piece geometry and the per-kind rules (rules/ only).
#pragma once
#include "rules/rules.h"
#include "stage/stage.h"

// A push out of something solid moves a pixel per step; valid play needs at most a few dozen,
// and any push that can end at all ends within the field's size. A push that runs past this
// bound cannot end (the piece is walled in up to the field's edge) and is given up.
constexpr int MaxPushSteps = 4096;

// The probe of piece control: left of column 0, right of column 24 or above row 0 is solid,
// below row 19 is free.
inline bool pieceProbeSolid(int column, int row) {
    if (column < 0 || column >= FieldColumns || row < 0) return true;
    if (row >= FieldRows) return false;
    return stage.solidGrid[cellIndex(column, row)] != 0;
}

// A fixed object's own cell in the grid; cells outside the field (never in a checked map) read free.
inline bool gridSolid(int column, int row) {
    return cellInField(column, row) && stage.solidGrid[cellIndex(column, row)] != 0;
}

inline bool beamCrosses(int column, int row) {
    if (!cellInField(column, row)) return false;
    const BeamCell& cell = stage.beamGrid[cellIndex(column, row)];
    return cell.vertical != 0 || cell.horizontal != 0;
}

// Whether the column lies among the piece's columns (four for Piece4x1, else one).
inline bool pieceHasColumn(const StageObject& piece, int column) {
    const int first = cellOf(piece.x);
    return column >= first && column < first + pieceWidth(piece.kind);
}

inline bool isBeamPiece(int i) {
    const int marker = stage.states[i].slot[SlotColour0];
    return stage.objects[i].kind == Piece1x1 && marker <= MarkerBeamLeft && marker >= MarkerBeamDown;
}

// A gimmick of colour k is active while its colour is pressed (normal) or not pressed (inverse).
inline bool gimmickActive(int colour, bool inverse) { return (stage.switchPressed[colour] == 1) != inverse; }

// Part of the pass, in rules/gimmicks.cpp.
void switchRule(int index, int colour);
void boardRule(int index, int colour);
void wallRule(int index, int colour, bool inverse);
void blockPresenceRule(int index, bool active);
void switchBlockRule(int index, int colour, bool inverse);
// rules/beams.cpp.
void prepareBeamPassers();
void castBeam(int column, int row, int direction);
void beamRelayPhase();
void beamBlockRule(int index);
// rules/bombs.cpp.
void bombRule(int index);
void explosionRule(int index);
