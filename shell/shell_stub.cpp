// Placeholder shell until the frame loop lands. Delete when shell/ is implemented.
#include "shell/frame_loop.h"
#include "shell/game_state.h"
#include "shell/input.h"
#include "shell/sound_cues.h"
GameState game;
InputState input;
void fillScreen(uint32_t, int) {}
EdgeState nextEdgeState(bool, EdgeState) { return Released; }
void sampleInput() {}
void playEffect(int) {}
void musicCue(int, int) {}
int stageMusicSlot(int) { return 0; }
SoundCueLog takeSoundCueLog() { return {}; }
void resetSoundTables() {}
int gameStartUp() { return -1; }
void gameFrame() {}
void gameShutDown() {}
bool systemCursorShown() { return false; }
void playSceneStep() {}
