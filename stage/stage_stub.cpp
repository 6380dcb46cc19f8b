// Placeholder stage model until map loading lands. Delete when stage/ is implemented.
#include "stage/stage.h"
Stage stage;
bool loadStage(int) { return false; }
bool loadStageFromPath(const char*) { return false; }
void placeObjects() {}
void rebuildGrids() {}
