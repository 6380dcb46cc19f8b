// Placeholder menus until the menus land. Delete when menus/ is implemented.
#include "menus/menus.h"
#include "shell/frame_loop.h"
SaveData save;
void setSaveFilePath(const std::string&) {}
void loadSaveFile() {}
void writeSaveFile() {}
int countUnlockedRows() { return 1; }
void pauseMenuStep() {}
void stageClearStep() {}
void endingStep() {}
void drawSparkles(int) {}
void titleStep() {}
void stageSelectStep() {}
