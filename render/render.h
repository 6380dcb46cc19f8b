// Drawing of the play scene: terrain, objects, pieces, the stage number and the guides.
#pragma once
#include "common/presentation.h"

void drawTerrain();
void drawObjects();
void drawPiece(int index, int width, int height);
void drawBombRange(int x, int y);
void drawGuides();
void drawStageNumber();

// The opacity of the pulsing piece outline: a triangle wave 0..255 over outlinePulse 0..511
// (256 comes out as 256 and is clamped to 255 by the kit).
int pulseOpacity(int outlinePulse);
// Forgets every loaded picture handle, so that the next drawing loads its pictures again from the
// current Data folder. For tests and tools; the game itself never calls it.
void resetDrawingResources();
