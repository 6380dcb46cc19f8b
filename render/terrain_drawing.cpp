// The terrain pass: every cell's colour, its half-transparent grid line and the beam marks.
// The fills and grid lines change only when a cell does, so they are kept drawn in a layer of the
// kit and copied each frame; the beam marks, which change every frame, go on top.
#include <cstring>

#include "kit/kit.h"
#include "render/render.h"
#include "render/render_resources.h"
#include "stage/stage.h"

namespace {

// Fills and grid lines of all 500 cells, onto whatever the kit draws into.
void drawCellsAndGridLines() {
    // Made once per pass, not once per cell.
    const uint32_t solidLine = kitColour(128, 128, 128);
    const uint32_t emptyLine = kitColour(196, 196, 196);
    for (int c = 0; c < FieldColumns; ++c) {
        for (int r = 0; r < FieldRows; ++r) {
            const int x = c * CellSize;
            const int y = r * CellSize;
            const TerrainCell& cell = stage.terrain[cellIndex(c, r)];
            kitDrawBox(x, y, x + CellSize, y + CellSize, cell.colour, true);
            // The line is darker on solid ground, so the player tells ground from backdrop.
            kitSetBlendMode(KitBlendAlpha, 128);
            kitDrawBox(x, y, x + CellSize, y + CellSize, cell.solid != 0 ? solidLine : emptyLine, false);
            kitSetBlendMode(KitBlendNone, 0);
        }
    }
}

bool layerShowsTerrain(const DrawingResources& res) {
    return res.terrainLayerDrawn && std::memcmp(res.terrainInLayer, stage.terrain, sizeof stage.terrain) == 0;
}

// Copies the fills and grid lines from the layer, drawing the layer again first when a cell has
// changed. False when there is no layer (the kit had no memory): the caller draws them directly.
bool copyTerrainLayer(DrawingResources& res) {
    // A second try when the handle is a layer of an earlier run of the kit.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (res.terrainLayer == 0) {
            res.terrainLayer = kitCreateLayer();
            res.terrainLayerDrawn = false;
        }
        if (res.terrainLayer < 0) return false;
        if (!layerShowsTerrain(res)) {
            if (!kitUseLayer(res.terrainLayer)) {
                res.terrainLayer = 0;
                continue;
            }
            // The cells cover the whole layer with opaque fills, so nothing under them shows.
            kitSetBlendMode(KitBlendNone, 0);
            drawCellsAndGridLines();
            kitUseBackBuffer();
            std::memcpy(res.terrainInLayer, stage.terrain, sizeof stage.terrain);
            res.terrainLayerDrawn = true;
        }
        if (kitDrawLayer(res.terrainLayer)) return true;
        res.terrainLayer = 0;
    }
    return false;
}

}  // namespace

void drawTerrain() {
    DrawingResources& res = drawingResources;
    int* marks = res.beamMarks;
    if (marks[0] == 0) {
        kitLoadImageSheet("Data\\Graphic\\BeamEffect.png", 2, 2, 1, 32, 32, marks);
    }
    if (!copyTerrainLayer(res)) drawCellsAndGridLines();
    // Every cell's drawing stays inside its own square, so the marks may follow all the cells.
    kitSetBlendMode(KitBlendNone, 0);
    for (int i = 0; i < CellCount; ++i) {
        const BeamCell& beam = stage.beamGrid[i];
        if ((beam.vertical | beam.horizontal) == 0) continue;
        const int x = (i / FieldRows) * CellSize;
        const int y = (i % FieldRows) * CellSize;
        if (beam.vertical != 0) kitDrawImage(x, y, marks[0], true);
        if (beam.horizontal != 0) kitDrawImage(x, y, marks[1], true);
    }
}
