// Title, stage select, pause menu, stage clear, ending and the save file.
#pragma once
#include <cstdint>
#include <string>

// Progress. Owner: loadSaveFile and the steps that clear a stage; lives for the whole run.
struct SaveData {
    uint8_t clearedStages[100] = {};
    int unlockedRows = 1;
};
extern SaveData save;

// Where "Save.dat" lives; empty = progress is kept in memory only (the headless runner's default).
void setSaveFilePath(const std::string& path);
void loadSaveFile();
void writeSaveFile();
int countUnlockedRows();

void pauseMenuStep();
void stageClearStep();
void endingStep();
void drawSparkles(int picture);
