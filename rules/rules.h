// The per-frame update of a stage.
#pragma once

void updateStage();
void updatePiece(int index, int width, int height);
bool canWake(int index, int width, int height);
