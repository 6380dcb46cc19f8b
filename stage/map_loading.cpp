// Map files: reads the terrain, the object records and the backdrop colour, checks them and
// hands over to placement. A faulty file leaves the running stage untouched.
#include <cstdio>

#include "archive/file_layer.h"
#include "common/game_state.h"
#include "common/presentation.h"
#include "kit/kit.h"
#include "stage/stage.h"

namespace {

// Read into a copy first, so that a file that fails half-way never shows as a stage. The copy
// starts from the loaded stage: records beyond the new object count, and the state slots a kind
// does not use, keep their old values as an in-place load would leave them.
Stage incoming;

// Levels 0..7 give 0..224, 8 or more give 255. Stage files hold no negative levels; one is read
// as 0, so that no piece can carry a negative colour (which would read as a special marker).
int levelToComponent(int level) {
    if (level <= 0) return 0;
    return level >= 8 ? 255 : level * 32;
}

int clampComponent(int value) { return value < 0 ? 0 : (value > 255 ? 255 : value); }

bool inField(int column, int row) { return cellInField(column, row); }

// Whether the object record (file cell units) keeps every cell it uses inside the field.
bool objectFitsField(const StageObject& object) {
    const int c = object.x, r = object.y, kind = object.kind;
    if (isUprightPieceKind(kind)) return inField(c, r) && inField(c, r + kind - 1);
    if (kind == Piece4x1) return inField(c, r) && inField(c + 3, r);
    if (isAnyWallKind(kind)) return inField(c, r) && inField(c, r + 2);
    const bool singleCell = kind == Goal || isSwitchKind(kind) || isAnySwitchBlockKind(kind) || kind == Bomb ||
                            kind == BombPiece || isBeamEmitterKind(kind) || isBeamPieceKind(kind) ||
                            kind == BeamBlock || kind == Glass || kind == GlassPiece || isAnyClearSwitchBlockKind(kind);
    if (singleCell) return inField(c, r);
    // A board is never solid and may hang past the edges, but its own cell must lie in the field:
    // its anchor is computed from it, and a far-off cell would overflow that arithmetic.
    if (isBoardKind(kind)) return inField(c, r);
    return true;   // inert kinds keep their record untouched
}

bool fail(const char* path, const char* what, int entry = -1, int total = 0) {
    if (entry >= 0)
        std::fprintf(stderr, "pebblor: map %s: %s (entry %d of %d)\n", path, what, entry + 1, total);
    else
        std::fprintf(stderr, "pebblor: map %s: %s\n", path, what);
    return false;
}

bool readMap(int handle, const char* path) {
    for (int column = 0; column < FieldColumns; ++column) {
        for (int row = 0; row < FieldRows; ++row) {
            int red = 0, green = 0, blue = 0, solid = 0;
            if (readFormatted(handle, "%d,%d,%d,%d,", &red, &green, &blue, &solid) != 4)
                return fail(path, "terrain ends early or is malformed", cellIndex(column, row), CellCount);
            TerrainCell& cell = incoming.terrain[cellIndex(column, row)];
            cell.colour = kitColour(levelToComponent(red), levelToComponent(green), levelToComponent(blue));
            cell.solid = solid;
        }
    }
    int count = 0;
    if (readFormatted(handle, "%d,", &count) != 1) return fail(path, "object count missing or malformed");
    if (count < 0) return fail(path, "negative object count");
    if (count > MaxObjects) return fail(path, "more than 200 objects");
    incoming.objectCount = count;
    for (int i = 0; i < count; ++i) {
        StageObject& object = incoming.objects[i];
        if (readFormatted(handle, "%d,%d,%d,", &object.kind, &object.x, &object.y) != 3)
            return fail(path, "object list ends early or is malformed", i, count);
        if (!objectFitsField(object)) return fail(path, "object lies partly outside the field", i, count);
    }
    int red = 0, green = 0, blue = 0;
    if (readFormatted(handle, "%d,%d,%d,", &red, &green, &blue) != 3)
        return fail(path, "backdrop colour missing or malformed");
    incoming.backdropColour = kitColour(clampComponent(red), clampComponent(green), clampComponent(blue));
    return true;
}

}  // namespace

bool loadStageFromPath(const char* path) {
    const int handle = openTextFile(path);
    if (handle <= 0) return fail(path, "cannot be opened");
    incoming = stage;
    const bool read = readMap(handle, path);
    closeTextFile(handle);
    if (!read) return false;
    stage = incoming;
    invariantChecks.stageNumber = 0;
    std::snprintf(invariantChecks.mapPath, sizeof invariantChecks.mapPath, "%s", path);
    presentation.guideStep = 0;
    game.endingRunning = false;
    placeObjects();
    return true;
}

bool loadStage(int mapNumber) {
    char path[32];
    std::snprintf(path, sizeof path, "Data\\Map\\%d.map", mapNumber);
    if (!loadStageFromPath(path)) return false;
    invariantChecks.stageNumber = mapNumber;
    return true;
}
