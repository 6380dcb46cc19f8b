// Title, stage select, pause menu, stage clear, ending and the save file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Progress. Owner: loadSaveFile and the steps that clear a stage; lives for the whole run.
struct SaveData {
    uint8_t clearedStages[100] = {};
    int unlockedRows = 1;
};
extern SaveData save;

// Where "Save.dat" lives; empty = progress is kept in memory only (the headless runner's default).
// quiet: a problem with the place has been reported already, so failed writes say nothing more.
void setSaveFilePath(const std::string& path, bool quiet = false);
void loadSaveFile();
void writeSaveFile();
int countUnlockedRows();

// The scene steps of the title (SceneTitle) and the stage select (SceneStageSelect), run by the
// frame loop.
void titleStep();
void stageSelectStep();
void pauseMenuStep();
void stageClearStep();
void endingStep();
void drawSparkles(int picture);

// ---- the menus' own state ---------------------------------------------------------------
// Owner: each step writes its own record; all of them live for the whole run (resetMenus is
// for tests only).
struct TitleState {
    int blinkPhase = 0;              // 0..383, +4 per frame
};
struct StageSelectState {
    int selectRow = 0;               // row the view is scrolled to
    int selectScroll = 0;            // pixels; halves its distance to selectRow * 120 each frame
    int hoveredStage = 0;            // button under the mouse at the last frame, -1 none
    int selectFade = 0;              // fade-out after a click, +5 per frame up to 300
    int titleSlideY = -50;           // the title picture sliding away, once per run
    int titleSlideSpeed = 13;
    int verticalLineOffset = 15;     // 0..29
    int horizontalLineOffset = 15;   // 0..29
};
struct PauseMenuState {
    int pauseHover = -1;             // 0 resume, 1 retry, 2 leave, -1 none
    int leaveFade = 0;               // 0 until leave is taken, then 20, 40, ... 300
};
struct StageClearState {
    int clearTimer = 0;              // calls: 1..62 spin-in, 62..120 before the menu is active
    bool clearMenuShown = false;
    double bannerAngle = -10.23;
    double bannerScale = 0.0;
    int clearHover = -1;             // 0 next stage, 1 back to the stage select, -1 none
    int clearFade = -1;              // -1 until an item is chosen, then 0, 5, ...
    int clearChoice = 0;
};
struct Sparkle {
    int x = 0, y = 0, life = 0, speed = 0;
};
struct EndingState {
    int endTimer = 0;                // 0..342 fade to black (+3); 1000.. leaving (+2)
    int endFade = 0;                 // 0, 10, ... 770
    bool endLeaving = false;
    int endScore = 0;                // 2 x cleared stages among 0..49
    int endPicture = 0;              // 0..3
    Sparkle sparkles[10];
};
struct MenuState {
    TitleState title;
    StageSelectState select;
    PauseMenuState pause;
    StageClearState clear;
    EndingState ending;
};
extern MenuState menus;

// Image handles of the menus, 0 = not loaded yet, -1 = the load failed (never retried).
struct MenuImages {
    int title = 0, logo = 0, message = 0;
    int digits[10] = {};
    int header = 0, header2 = 0;
    int pauseMenu = 0;
    int banner = 0, clearMenu = 0;
    int scoreDigits[10] = {};
    int scoreLabel = 0;
    int endPictures[4] = {};
    int endMessages[2] = {};
    int sparkle = 0;
};
extern MenuImages menuImages;

// Puts every menu counter and image handle back to its start value (tests only).
void resetMenus();

// The ending picture (0..3) and how many sparkles it shows, by completion percentage.
int endingPictureForScore(int score);
int sparkleCountForPicture(int picture);

// ---- the save file's text ---------------------------------------------------------------
// Reads up to 100 values as "%d," (optional white space, an optionally signed decimal number,
// then a comma) into flags, each as its low eight bits. Reading stops at the first value that
// cannot be read; the entries from there on keep their values. Returns how many were stored.
int readSaveText(const char* text, size_t length, uint8_t* flags);
// The 100 flags as the file holds them: each number followed by a comma, nothing else.
std::string saveFileText(const uint8_t* flags);
const std::string& saveFilePath();

// Steps of reading and writing the save file, in the write's order (loading runs only
// SaveReadFile). A test hook may be told about each one; returning true makes that step fail (as a
// full disk, a lost device or an unreadable file would), and a hook may also end the process
// there to stand for a crash.
enum SaveWriteStep {
    SaveLockFolder, SaveReadFile, SaveOpenTemporary, SaveWriteTemporary, SaveSyncTemporary,
    SaveCloseTemporary, SaveRenameOverOld, SaveSyncDirectory
};
using SaveWriteHook = bool (*)(SaveWriteStep step);
void setSaveWriteHook(SaveWriteHook hook);
// Every sync of the write goes through this (fsync unless a test watches); nullptr puts fsync back.
using SaveSyncHook = int (*)(int descriptor);
void setSaveSyncHook(SaveSyncHook hook);
// Whether the last writeSaveFile reached the disk (tests).
bool lastSaveWriteSucceeded();
// At most this many bytes of the save file are read: 100 values need far less.
constexpr size_t SaveReadLimit = 16 * 1024;
