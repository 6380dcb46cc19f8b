// Placeholder drawing until the presentation lands. Delete when render/ is implemented.
#include "render/render.h"
PresentationState presentation;
void drawTerrain() {}
void drawObjects() {}
void drawPiece(int, int, int) {}
void drawBombRange(int, int) {}
void drawGuides() {}
void drawStageNumber() {}
