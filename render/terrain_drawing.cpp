// The terrain pass: every cell's colour, its half-transparent grid line and the beam marks.
#include "kit/kit.h"
#include "render/render.h"
#include "render/render_resources.h"
#include "stage/stage.h"

void drawTerrain() {
    int* marks = drawingResources.beamMarks;
    if (marks[0] == 0) {
        kitLoadImageSheet("Data\\Graphic\\BeamEffect.png", 2, 2, 1, 32, 32, marks);
    }
    // Made once per pass, not once per cell.
    const uint32_t solidLine = kitColour(128, 128, 128);
    const uint32_t emptyLine = kitColour(196, 196, 196);
    for (int c = 0; c < FieldColumns; ++c) {
        for (int r = 0; r < FieldRows; ++r) {
            const int x = c * CellSize;
            const int y = r * CellSize;
            const int i = cellIndex(c, r);
            const TerrainCell& cell = stage.terrain[i];
            kitDrawBox(x, y, x + CellSize, y + CellSize, cell.colour, true);
            // The line is darker on solid ground, so the player tells ground from backdrop.
            kitSetBlendMode(1, 128);
            kitDrawBox(x, y, x + CellSize, y + CellSize, cell.solid != 0 ? solidLine : emptyLine, false);
            kitSetBlendMode(0, 0);
            const BeamCell& beam = stage.beamGrid[i];
            if (beam.vertical != 0) kitDrawImage(x, y, marks[0], true);
            if (beam.horizontal != 0) kitDrawImage(x, y, marks[1], true);
        }
    }
}
