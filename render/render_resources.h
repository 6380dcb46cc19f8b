// The pictures of the play scene's drawing, shared by the terrain, object, piece and HUD passes.
// Owner: the drawing functions load them on first use (a first handle still 0 = not loaded) and
// keep them for the whole run; a failed load leaves -1 handles and is never retried.
#pragma once
#include "stage/stage.h"

struct DrawingResources {
    // The terrain pass.
    int beamMarks[2] = {};          // 0 vertical beam mark, 1 horizontal
    // The cells' fills and grid lines as last drawn, kept in a kit layer and copied each frame;
    // drawn again only when a cell differs from the copy it was drawn from (a bomb, a new stage).
    int terrainLayer = 0;           // 0 not made yet, -1 the kit had no memory for it
    bool terrainLayerDrawn = false;
    TerrainCell terrainInLayer[CellCount] = {};
    // The object passes (loaded together, when `goal` is still 0); pieces use leg, bomb, beam, glass.
    int goal = 0;
    int leg = 0;
    int boards[3] = {};             // one per switch colour
    int switches[6] = {};           // colour + 3 * pressed
    int walls[6] = {};              // 0-2 fixed top parts, 3-5 sliding lower parts
    int switchBlocks[12] = {};      // colour + 3 * present + 6 * seeThrough
    int bombs[2] = {};              // 0 bomb block, 1 bomb piece
    int explosions[6] = {};         // frame / 3
    int beams[8] = {};              // 0-3 emitters, 4-7 beam pieces, by direction
    int beamBlocks[2] = {};         // by present
    int glass = 0;
    // The HUD and guides.
    int miniDigits[10] = {};
    int stageLabel = 0;
    bool stageLabelTried = false;
    int guides[4] = {};             // Guide1..Guide4
    bool firstGuidesTried = false;  // guides 1-3, loaded together on the first stage's first frame
    bool sixthGuideTried = false;
};
extern DrawingResources drawingResources;

// Loads every picture of the object passes when the goal's handle is still 0.
void loadObjectPictures();

// The handle of cell `cell` of a sheet of `count` handles; 0 (draws nothing) for a cell outside it,
// so that a state slot out of its range can never read past the handle array.
inline int sheetCell(const int* handles, int count, int cell) {
    return (cell >= 0 && cell < count) ? handles[cell] : 0;
}
