// The loaded stage: terrain, object tables, the per-frame grids and the update pass's own flags.
// One plain record, so that it can be copied by value (the solver snapshots it, tests compare it).
// Owner: loadStage / placeObjects fill it, rebuildGrids derives the grids, the rules move the
// objects. There is always exactly one stage; each load overwrites it in place.
#pragma once
#include <cstdint>

constexpr int FieldColumns = 25;
constexpr int FieldRows = 20;
constexpr int CellCount = FieldColumns * FieldRows;
constexpr int CellSize = 32;
constexpr int MaxObjects = 200;

enum ObjectKind {
    Removed = -1,
    Explosion = -35,
    Goal = 0,
    Piece1x1 = 1, Piece1x2 = 2, Piece1x3 = 3, Piece4x1 = 4,
    Board = 5,                       // 5..7, colour = kind - 5
    Switch = 20,                     // 20..22
    Wall = 23,                       // 23..25
    WallInverse = 26,                // 26..28
    SwitchBlock = 29,                // 29..31
    SwitchBlockInverse = 32,         // 32..34
    Bomb = 35,
    BombPiece = 36,                  // file only
    BeamEmitter = 40,                // 40..43, direction = kind - 40
    BeamPiece = 44,                  // file only, 44..47
    BeamBlock = 48,
    Glass = 49,
    GlassPiece = 50,                 // file only
    ClearSwitchBlock = 51,           // file only, 51..53
    ClearSwitchBlockInverse = 54,    // file only, 54..56
};

// Special-piece markers carried in colour0 of a 1 x 1 piece (colours are never negative).
constexpr int MarkerBomb = -1;
constexpr int MarkerBeamLeft = -2, MarkerBeamRight = -3, MarkerBeamUp = -4, MarkerBeamDown = -5;
constexpr int MarkerGlass = -6;

enum BeamDirection { BeamLeft = 0, BeamRight = 1, BeamUp = 2, BeamDown = 3 };

// State slots, by kind.
enum StateSlot {
    SlotActivity = 0, SlotColour0 = 1, SlotColour1 = 2, SlotColour2 = 3, SlotColour3 = 4,
    SlotFacing = 6, SlotAirborne = 7, SlotSpeedX = 8, SlotSpeedY = 9,         // pieces
    SlotPulse = 1,                                                           // Goal
    SlotRise = 1,                                                            // Board
    SlotPressed = 1,                                                         // Switch
    SlotExtension = 1, SlotSlide = 2,                                        // Wall, WallInverse
    SlotPresent = 1, SlotSeeThrough = 2,                                     // blocks
    SlotFrame = 1,                                                           // Explosion
};

struct TerrainCell {
    uint32_t colour;   // 0xRRGGBB
    int32_t solid;     // nonzero = solid ground
};

struct StageObject {
    int32_t x, y, kind;
};

struct ObjectState {
    int32_t slot[10];
};

struct BeamCell {
    uint8_t vertical;     // crossed by a beam going up or down
    uint8_t horizontal;   // crossed by a beam going left or right
};

struct Stage {
    TerrainCell terrain[CellCount];     // column-major: cell (c, r) at c * 20 + r
    int32_t objectCount;
    StageObject objects[MaxObjects];
    ObjectState states[MaxObjects];
    uint32_t backdropColour;
    // Derived every updated frame by rebuildGrids.
    uint8_t solidGrid[CellCount];
    BeamCell beamGrid[CellCount];
    // The update pass's flags. switchPressed and sleptThisPass live for one pass;
    // sleepSoundCountdown carries over from stage to stage (loading leaves it alone).
    uint8_t switchPressed[3];
    uint8_t sleptThisPass;
    int32_t sleepSoundCountdown;
};
extern Stage stage;
// Counts the placements (every load, every retry): whoever keeps copies of a stage, such as the
// undo history, can tell that the stage they came from has been replaced.
extern uint32_t stagePlacements;

// A 1 x 1 piece's marker of a beam piece: MarkerBeamDown..MarkerBeamLeft (one unsigned comparison).
inline bool isBeamMarker(int32_t marker) {
    return static_cast<uint32_t>(marker) - static_cast<uint32_t>(MarkerBeamDown) <=
           static_cast<uint32_t>(MarkerBeamLeft - MarkerBeamDown);
}
// Whether the table's object i is a beam piece or a bomb piece (1 x 1 pieces with a marker).
inline bool isBeamPiece(int i) {
    return stage.objects[i].kind == Piece1x1 && isBeamMarker(stage.states[i].slot[SlotColour0]);
}
inline bool isBombPiece(int i) { return stage.objects[i].kind == Piece1x1 && stage.states[i].slot[SlotColour0] == MarkerBomb; }

// Pixel coordinate to cell, truncating toward zero (so -31..-1 give 0).
constexpr int cellOf(int pixel) { return pixel / CellSize; }
constexpr int cellIndex(int column, int row) { return column * FieldRows + row; }

constexpr bool cellInField(int column, int row) {
    return column >= 0 && column < FieldColumns && row >= 0 && row < FieldRows;
}
// The probe of piece control: left of column 0, right of column 24 or above row 0 is solid,
// below row 19 is free.
inline bool pieceProbeSolid(int column, int row) {
    if (column < 0 || column >= FieldColumns || row < 0) return true;
    if (row >= FieldRows) return false;
    return stage.solidGrid[cellIndex(column, row)] != 0;
}

// The number of table records in use, kept within the table whatever objectCount holds.
inline int objectTotal() {
    return stage.objectCount < 0 ? 0 : (stage.objectCount > MaxObjects ? MaxObjects : stage.objectCount);
}
constexpr bool isPieceKind(int kind) { return kind >= Piece1x1 && kind <= Piece4x1; }

// Kind families: the coloured ones come in threes (0 red, 1 blue, 2 yellow, in that order), the
// beam ones in fours (the BeamDirection order).
constexpr bool isKindIn(int kind, int first, int count) { return kind >= first && kind < first + count; }
constexpr bool isUprightPieceKind(int kind) { return isKindIn(kind, Piece1x1, 3); }   // 1 x 1 to 1 x 3
constexpr bool isBoardKind(int kind) { return isKindIn(kind, Board, 3); }
constexpr bool isSwitchKind(int kind) { return isKindIn(kind, Switch, 3); }
constexpr bool isWallKind(int kind) { return isKindIn(kind, Wall, 3); }
constexpr bool isWallInverseKind(int kind) { return isKindIn(kind, WallInverse, 3); }
constexpr bool isAnyWallKind(int kind) { return isWallKind(kind) || isWallInverseKind(kind); }
constexpr bool isSwitchBlockKind(int kind) { return isKindIn(kind, SwitchBlock, 3); }
constexpr bool isSwitchBlockInverseKind(int kind) { return isKindIn(kind, SwitchBlockInverse, 3); }
constexpr bool isAnySwitchBlockKind(int kind) { return isSwitchBlockKind(kind) || isSwitchBlockInverseKind(kind); }
constexpr bool isBeamEmitterKind(int kind) { return isKindIn(kind, BeamEmitter, 4); }
constexpr bool isBeamPieceKind(int kind) { return isKindIn(kind, BeamPiece, 4); }              // file only
constexpr bool isAnyClearSwitchBlockKind(int kind) { return isKindIn(kind, ClearSwitchBlock, 6); }   // file only
// The colour of a coloured kind (0 red, 1 blue, 2 yellow); 0 for any other kind.
constexpr int kindColour(int kind) {
    return isBoardKind(kind) ? kind - Board
         : isSwitchKind(kind) ? kind - Switch
         : isAnyWallKind(kind) ? (kind - Wall) % 3
         : isAnySwitchBlockKind(kind) ? (kind - SwitchBlock) % 3
         : isAnyClearSwitchBlockKind(kind) ? (kind - ClearSwitchBlock) % 3
         : 0;
}
// The direction of a beam emitter or beam piece (BeamDirection); 0 for any other kind.
constexpr int kindDirection(int kind) {
    return isBeamEmitterKind(kind) ? kind - BeamEmitter : isBeamPieceKind(kind) ? kind - BeamPiece : 0;
}

// A piece's anchor is its bottom-left cell's point (15, 31): the middle column of pixels, the
// bottom row. Placement puts every piece there; the rules keep x and y as that point.
constexpr int AnchorOffsetX = 15;
constexpr int AnchorOffsetY = 31;
constexpr int pieceWidth(int kind) { return kind == Piece4x1 ? 4 : 1; }
constexpr int pieceHeight(int kind) { return kind == Piece4x1 ? 1 : kind; }

// Reads "Data\Map\<mapNumber>.map" through the file layer and places its objects.
// False when the file cannot be opened, ends early, is malformed, declares more than 200 objects
// or places an object outside the field: one line on standard error names the file and the fault,
// and the stage (with guideStep and endingRunning) is left exactly as it was, so that the caller
// can keep the player where they were.
bool loadStage(int mapNumber);
// The same from any path (the headless runner's --map).
bool loadStageFromPath(const char* path);
void placeObjects();
void rebuildGrids();
// The two halves of rebuildGrids, for a caller that plays many frames over terrain it knows is
// unchanged (the solver, between bombs): the terrain's solid cells, and the grids rebuilt over
// them. rebuildGridsOver(cells taken from the current terrain) is rebuildGrids.
void terrainSolidCells(uint8_t solid[CellCount]);
void rebuildGridsOver(const uint8_t terrainSolid[CellCount]);

// Frame invariants. Each returns nullptr when all is well, else a short description of the first
// fault found.
// The grids hold what the tables say (call right after rebuildGrids, before the update pass).
const char* findGridFault();
// Every piece lies inside the field's columns, not above its top, and not below the removal row,
// or has been removed.
const char* findPieceFault();

// The update pass checks both invariants every frame while `on`: in debug builds and in builds
// with PEBBLOR_FRAME_CHECKS (the sanitizer build) from the start, whatever NDEBUG says; elsewhere
// once a host switches them on (the headless runner, the soak). A failure reports
// "stage N, frame F: what: fault" through `onFailure`, which by default writes it to standard
// error and aborts.
using InvariantFailureHandler = void (*)(const char* report);
struct InvariantChecks {
    bool on;
    long long frame;            // the frame being run: the frame loop counts them from start-up
    int stageNumber;            // the map number last loaded; 0 for a map read from another path
    char mapPath[128];          // the path of the map last loaded
    InvariantFailureHandler onFailure;
};
extern InvariantChecks invariantChecks;
// Reports `fault` (when not nullptr) as a broken invariant `what`, if the checks are on.
void reportInvariantFault(const char* what, const char* fault);
