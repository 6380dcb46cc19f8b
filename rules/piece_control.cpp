// Piece control: sleeping pieces settle and can be woken; the awake piece walks, jumps, falls
// and is put back to sleep.
#include "common/game_state.h"
#include "common/input.h"
#include "common/sound_cues.h"
#include "rules/rules_internal.h"

namespace {

constexpr int WalkStep = 3;
constexpr int JumpSpeedY = -41;
constexpr int Gravity = 2;
constexpr int HeadProbe = 24;
constexpr int RemovalRow = 25;
constexpr int ActivityWrap = 40;

// Any cell of the rows top..bottom in the column is solid, as pieceProbeSolid sees it (the
// column's bounds asked once: outside the field every row is solid).
bool columnBlocked(int column, int top, int bottom) {
    if (column < 0 || column >= FieldColumns) return top <= bottom;
    for (int row = top; row <= bottom; ++row) {
        if (row < 0) return true;
        if (row >= FieldRows) return false;   // this row and every one below it are free
        if (stage.solidGrid[cellIndex(column, row)] != 0) return true;
    }
    return false;
}

// Any of the columns first..first + width - 1 is solid in the row, as pieceProbeSolid sees it
// (the row's bounds asked once: above the field every column is solid).
bool rowBlocked(int first, int width, int row) {
    if (row < 0) return width > 0;
    for (int column = first; column < first + width; ++column) {
        if (column < 0 || column >= FieldColumns) return true;
        if (row < FieldRows && stage.solidGrid[cellIndex(column, row)] != 0) return true;
    }
    return false;
}

struct Motion {
    int x, y, vx, vy;
    int width, height;
    int top() const { return cellOf(y) - height + 1; }
    int bottom() const { return cellOf(y); }
    bool leftBlocked() const { return x - AnchorOffsetX < 0 || columnBlocked(cellOf(x - AnchorOffsetX), top(), bottom()); }
    int rightColumn() const { return cellOf(x + 15) + width - 1; }
    bool rightBlocked() const {
        return rightColumn() >= FieldColumns || columnBlocked(rightColumn(), top(), bottom());
    }
};

// The horizontal tests of a physics sub-step: a rising piece keeps its sideways speed along a
// wall and is pushed out pixel by pixel; a falling one loses it at the first touch.
void pushOutLeft(Motion& m) {
    const int startX = m.x, startVx = m.vx;
    for (int steps = 0; m.leftBlocked(); ++steps) {
        // A piece stuck in something solid is never pushed through the far edge of the field.
        if (steps == MaxPushSteps || cellOf(m.x + 1 + 15) + m.width - 1 >= FieldColumns) {
            m.x = startX;
            m.vx = startVx;
            return;
        }
        if (m.vy >= 2) m.vx = 0;
        m.x += 1;
        if (m.vx == 0) return;
    }
}

void pushOutRight(Motion& m) {
    const int startX = m.x, startVx = m.vx;
    for (int steps = 0; m.rightBlocked(); ++steps) {
        if (steps == MaxPushSteps || m.x - 1 - AnchorOffsetX < 0) { m.x = startX; m.vx = startVx; return; }
        if (m.vy >= 2) m.vx = 0;
        m.x -= 1;
        if (m.vx == 0) return;
    }
}

void physicsSubStep(Motion& m, StageObject& piece, int32_t& airborne) {
    m.x += m.vx;
    m.y += m.vy / 10;   // the move uses the speed from before gravity
    m.vy += Gravity;
    if (m.vy < 0) {
        // Rising: a ceiling (or the top of the field) stops the rise.
        const int startY = m.y, startVy = m.vy;
        for (int steps = 0; m.y - AnchorOffsetY < 0 || rowBlocked(cellOf(m.x), m.width, cellOf(m.y - HeadProbe) - m.height + 1);
             ++steps) {
            if (steps == MaxPushSteps) { m.y = startY; m.vy = startVy; break; }
            m.y += 1;
            m.vy += 1;
        }
    } else {
        const int row = cellOf(m.y + 2);
        if (row >= FieldRows) {
            if (row >= RemovalRow) piece.kind = Removed;   // below the field: no floor test
        } else {
            const int startY = m.y, startAirborne = airborne;
            for (int steps = 0; rowBlocked(cellOf(m.x), m.width, cellOf(m.y + 1)); ++steps) {
                // A piece stuck in something solid is never pushed up through the top of the field
                // (its top may rise at most 7 pixels above it, as a jump's does).
                if (steps == MaxPushSteps || m.y - 1 - CellSize * m.height + 1 < -7) {
                    m.y = startY;
                    airborne = startAirborne;
                    break;
                }
                m.y -= 1;
                airborne = 0;   // landed
            }
        }
    }
    // A piece moving right is pushed out on its right only; any other is pushed out on its left,
    // and then on its right unless it still moves left.
    if (m.vx <= 0) pushOutLeft(m);
    if (m.vx >= 0) pushOutRight(m);
}

// Walking: three pixels a frame; a step pushed back by anything solid drops the walking pose.
void walk(StageObject& piece, int32_t& facing, int width, int height) {
    const int top = cellOf(piece.y) - height + 1, bottom = cellOf(piece.y);
    const int startX = piece.x;
    if (input.leftKeyHeld) {
        facing = 101;
        piece.x -= WalkStep;
        for (int steps = 0; piece.x - AnchorOffsetX < 0 || columnBlocked(cellOf(piece.x - AnchorOffsetX), top, bottom); ++steps) {
            // Pushed back past where it stood (it is stuck in something solid): it stays, and is
            // never pushed through the right edge of the field.
            if (steps == MaxPushSteps || cellOf(piece.x + 1 + 15) + width - 1 >= FieldColumns) {
                piece.x = startX;
                break;
            }
            piece.x += 1;
            facing %= 100;
        }
    } else if (input.rightKeyHeld) {
        facing = 100;
        piece.x += WalkStep;
        for (int steps = 0; cellOf(piece.x + 15) + width - 1 >= FieldColumns ||
                            columnBlocked(cellOf(piece.x + 15) + width - 1, top, bottom);
             ++steps) {
            if (steps == MaxPushSteps || piece.x - 1 - AnchorOffsetX < 0) { piece.x = startX; break; }
            piece.x -= 1;
            facing %= 100;
        }
    }
}

bool mouseOnPiece(const StageObject& piece, int width, int height) {
    const int left = piece.x - AnchorOffsetX, right = piece.x - AnchorOffsetX + CellSize * width - 1;
    const int top = piece.y - CellSize * height + 1, bottom = piece.y;
    return input.mouseX >= left && input.mouseX <= right && input.mouseY >= top && input.mouseY <= bottom;
}

void updateSleeping(int index, int width, int height) {
    StageObject& piece = stage.objects[index];
    int32_t* slot = stage.states[index].slot;
    // Drift to pixel 15 of the column, settle on the last pixel row of the row.
    const int m = piece.x % CellSize;
    if (m < 15) piece.x += 1;
    else if (m > 15) piece.x -= 1;
    if (piece.y % CellSize != 0) piece.y = piece.y - piece.y % CellSize + AnchorOffsetY;
    if (slot[SlotColour0] == MarkerBomb) {
        bombRule(index);
        if (piece.kind == Explosion) return;
    }
    if (input.leftButton == JustPressed && mouseOnPiece(piece, width, height) && canWake(index, width, height)) {
        const PieceList& pieces = tablePieces();
        for (int k = 0; k < pieces.count; ++k) {
            const int i = pieces.index[k];
            if (i != index && isPieceKind(stage.objects[i].kind) && stage.states[i].slot[SlotActivity] >= 0)
                stage.states[i].slot[SlotActivity] = -1;
        }
        slot[SlotActivity] = 0;
        emitEffect(EffectWakeUp);
    }
}

void updateStanding(int index, int width, int height) {
    StageObject& piece = stage.objects[index];
    int32_t* slot = stage.states[index].slot;
    if (game.currentStage >= 0) {
        walk(piece, slot[SlotFacing], width, height);
        if (input.upKey == JustPressed) {
            slot[SlotAirborne] = 1;
            slot[SlotSpeedY] = JumpSpeedY;
            slot[SlotSpeedX] = slot[SlotFacing] % 100 != 0 ? -1 : 1;
            emitEffect(EffectJump);
        } else if (input.downKey == JustPressed || input.leftButton == JustPressed) {
            stage.sleptThisPass = 1;
            slot[SlotActivity] = -1;
        }
    }
    // Support, only for a piece still awake: one put to sleep this frame stays where it stands
    // (sleeping pieces run no physics, so an airborne sleeper would hang there for good).
    if (slot[SlotActivity] != -1 && !rowBlocked(cellOf(piece.x), width, cellOf(piece.y + 2))) {
        // Only the centre column of a 1-wide piece is tested.
        slot[SlotSpeedY] = 0;
        slot[SlotSpeedX] = 0;
        slot[SlotAirborne] = 1;
    }
    slot[SlotActivity] %= ActivityWrap;
}

void updateAirborne(int index, int width, int height) {
    StageObject& piece = stage.objects[index];
    int32_t* slot = stage.states[index].slot;
    Motion m{piece.x, piece.y, slot[SlotSpeedX], slot[SlotSpeedY], width, height};
    for (int step = 0; step < 2; ++step) physicsSubStep(m, piece, slot[SlotAirborne]);   // two sub-steps a frame
    piece.x = m.x;
    piece.y = m.y;
    slot[SlotSpeedX] = m.vx;
    slot[SlotSpeedY] = m.vy;
}

}  // namespace

void updatePiece(int index, int width, int height) {
    int32_t* slot = stage.states[index].slot;
    if (slot[SlotActivity] == -1) {
        updateSleeping(index, width, height);
        return;
    }
    slot[SlotActivity] += 1;
    if (slot[SlotAirborne] == 0) updateStanding(index, width, height);
    else updateAirborne(index, width, height);
}

bool canWake(int index, int width, int height) {
    const StageObject& piece = stage.objects[index];
    const int count = objectTotal();
    const PieceList& pieces = tablePieces();
    // a. No piece at all is in the air.
    for (int k = 0; k < pieces.count; ++k) {
        const int i = pieces.index[k];
        if (isPieceKind(stage.objects[i].kind) && stage.states[i].slot[SlotAirborne] == 1) return false;
    }
    // b. Nothing rests on the piece.
    const int c0 = cellOf(piece.x), c1 = c0 + width - 1;
    const int top = cellOf(piece.y) - height + 1, above = top - 1;
    for (int k = 0; k < pieces.count; ++k) {
        const StageObject& other = stage.objects[pieces.index[k]];
        if (!isPieceKind(other.kind) || cellOf(other.y) != above) continue;
        const int q0 = cellOf(other.x), q1 = q0 + pieceWidth(other.kind) - 1;
        if (q1 < c0 || q0 > c1) continue;
        if (other.kind != Piece4x1) return false;
        bool standsElsewhere = false;   // a wide piece may rest on other ground as well
        for (int column = q0; column <= q1; ++column)
            if ((column < c0 || column > c1) && pieceProbeSolid(column, top)) standsElsewhere = true;
        if (!standsElsewhere) return false;
    }
    // c. No active wall that is still closing presses on the piece.
    for (int i = 0; i < count; ++i) {
        const StageObject& wall = stage.objects[i];
        if (!isAnyWallKind(wall.kind)) continue;
        const bool inverse = isWallInverseKind(wall.kind);
        const int extension = stage.states[i].slot[SlotExtension];
        if (!gimmickActive(kindColour(wall.kind), inverse) || extension >= 3) continue;
        const int column = cellOf(wall.x);
        if (column >= c0 && column <= c1 && top == cellOf(wall.y) + 3 + extension) return false;
    }
    return true;
}
