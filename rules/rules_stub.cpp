// Placeholder rules until the update pass lands. Delete when rules/ is implemented.
#include "rules/rules.h"
void updateStage() {}
void updatePiece(int, int, int) {}
bool canWake(int, int, int) { return false; }
