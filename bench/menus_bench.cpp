// Cost of a stage-select frame, of a clear-menu call, and of reading and safely writing the save file.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

#include "common/game_state.h"
#include "common/input.h"
#include "common/sound_cues.h"
#include "kit/kit.h"
#include "menus/menus.h"
#include "shell/frame_loop.h"
#include "stage/stage.h"

namespace fs = std::filesystem;

// A headless kit with the menus and the game state at their start; false skips the benchmark.
static bool startMenus(benchmark::State& state) {
    kitSelectBackend(KitBackend::Headless);
    if (kitStart() != 0) {
        state.SkipWithError("headless kit did not start");
        return false;
    }
    kitSetLogFile(false);
    resetMenus();
    game = GameState{};
    return true;
}

// All ten rows open and every stage cleared: the most buttons the stage select ever draws.
static void BM_StageSelectFrameAllRows(benchmark::State& state) {
    if (!startMenus(state)) return;
    game.scene = SceneStageSelect;
    input = InputState{};
    input.mouseX = 400;
    input.mouseY = 300;
    save = SaveData{};
    for (int i = 0; i < 50; ++i) save.clearedStages[i] = 1;
    save.unlockedRows = countUnlockedRows();
    menus.select.titleSlideY = -700;
    for (auto _ : state) {
        kitClear();
        stageSelectStep();
        takeSoundCueLog();
        benchmark::DoNotOptimize(kitCanvasPixels()[0]);
    }
    kitShutdown();
}
BENCHMARK(BM_StageSelectFrameAllRows)->Unit(benchmark::kMicrosecond);

// One call of the clear menu with a hovered item over a stage of 200 pieces that all hop.
static void BM_ClearMenuCall(benchmark::State& state) {
    if (!startMenus(state)) return;
    setSaveFilePath("");
    game.scene = ScenePlay;
    stage = Stage{};
    stage.objectCount = MaxObjects;
    for (int i = 0; i < MaxObjects; ++i) stage.objects[i] = {32 * (i % 25) + 15, 32 * (i / 25) + 31, Piece1x1};
    game.currentStage = 3;
    for (int i = 0; i < 121; ++i) stageClearStep();
    input.mouseX = 400;
    input.mouseY = 340;
    input.leftButton = Released;
    for (auto _ : state) {
        for (int i = 0; i < MaxObjects; ++i) stage.states[i].slot[SlotAirborne] = 0;
        kitClear();
        stageClearStep();
        takeSoundCueLog();
    }
    kitShutdown();
}
BENCHMARK(BM_ClearMenuCall)->Unit(benchmark::kMicrosecond);

static void BM_ReadSaveText(benchmark::State& state) {
    uint8_t flags[100] = {};
    for (int i = 0; i < 100; i += 2) flags[i] = 1;
    const std::string text = saveFileText(flags);
    for (auto _ : state) {
        uint8_t read[100];
        benchmark::DoNotOptimize(readSaveText(text.data(), text.size(), read));
        benchmark::DoNotOptimize(read[99]);
    }
}
BENCHMARK(BM_ReadSaveText);

// The whole safe write: temporary file, flush to disk, rename, flush of the folder.
static void BM_WriteSaveFile(benchmark::State& state) {
    const fs::path folder = fs::temp_directory_path() / ("pebblor-bench-save-" + std::to_string(getpid()));
    fs::create_directories(folder);
    setSaveFilePath((folder / "Save.dat").string());
    save = SaveData{};
    int n = 0;
    for (auto _ : state) {
        save.clearedStages[n++ % 50] ^= 1;
        writeSaveFile();
    }
    if (!lastSaveWriteSucceeded()) state.SkipWithError("the save file could not be written");
    setSaveFilePath("");
    fs::remove_all(folder);
}
BENCHMARK(BM_WriteSaveFile)->Unit(benchmark::kMicrosecond);
