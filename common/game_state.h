// The top-level game state and the shared full-screen fill.
// Owner: the scene steps write `game` as the table in the frame loop's notes says; lives for the whole run.
#pragma once
#include <cstdint>

// The scenes the frame loop switches between; a step changes scene only by storing a new one.
enum Scene { SceneTitle = 0, SceneStageSelect = 1, ScenePlay = 2 };

struct GameState {
    int scene = SceneTitle;
    int currentStage = -1;      // 0..49; -1 = none (or the current stage has just been cleared)
    bool paused = false;
    bool stageFrozen = false;   // clear spin-in or ending: no update, no pause
    bool endingRunning = false;
    int lastClearedStage = 0;
};
extern GameState game;

constexpr int StageCount = 50;

// Alpha-blended filled rectangle over the whole screen; alpha is handed to the kit unclamped.
void fillScreen(uint32_t colour, int alpha);
