// The game's own frames on the headless backend, with the build's pictures from Data.dat: the update
// pass (rebuildGrids + updateStage) on the densest stage of the game, and whole frames (gameFrame:
// clear, input, the scene's step, cursor, flip) of the play scene on that stage, of the stage select
// with every row open, and of the title. The synthetic 200-object update pass is in rules_bench.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/bench_stages.h"
#include "common/game_state.h"
#include "common/input.h"
#include "common/sound_cues.h"
#include "kit/kit.h"
#include "menus/menus.h"
#include "render/render.h"
#include "render/render_resources.h"
#include "rules/rules.h"
#include "shell/frame_loop.h"
#include "stage/stage.h"

namespace {

void silentEffect(int) {}
void silentClear() {}

// The first piece of the table, or -1.
int firstPiece() {
    for (int i = 0; i < objectTotal(); ++i)
        if (isPieceKind(stage.objects[i].kind)) return i;
    return -1;
}

// The walk the benchmarks replay: right for two seconds, left for two, a jump every 50 frames.
void walkInput(long long frame, bool* left, bool* right, bool* jump) {
    *right = (frame / 120) % 2 == 0;
    *left = !*right;
    *jump = frame % 50 == 0;
}

// Every 240 frames the stage goes back to its start, so that a piece that walked off the field or
// onto the goal does not leave the rest of the run idle.
constexpr long long RestartEvery = 240;

void BM_UpdatePassDensestStage(benchmark::State& state) {
    InBuildFolder folder;
    const DensestStage densest = findDensestStage();
    if (!folder.entered || !densest.map) {
        state.SkipWithError("no stage maps in the build folder");
        return;
    }
    game = GameState{};
    game.scene = ScenePlay;
    game.currentStage = densest.map - 1;
    input = InputState{};
    ruleHooks = {&silentEffect, &silentClear};
    const int walker = firstPiece();
    if (walker >= 0) stage.states[walker].slot[SlotActivity] = 0;   // awake, as a click leaves it
    const Stage start = stage;
    long long frame = 0;
    for (auto _ : state) {
        if (frame % RestartEvery == 0 && frame > 0) {
            state.PauseTiming();
            stage = start;
            state.ResumeTiming();
        }
        bool jump = false;
        walkInput(frame, &input.leftKeyHeld, &input.rightKeyHeld, &jump);
        input.upKey = jump ? JustPressed : Released;
        rebuildGrids();
        updateStage();
        benchmark::DoNotOptimize(stage.solidGrid);
        ++frame;
    }
    ruleHooks = {&playEffect, &stageClearStep};
    state.SetLabel("map " + std::to_string(densest.map));
    state.counters["objects"] = densest.objects;
}
BENCHMARK(BM_UpdatePassDensestStage)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

// The game started on the headless kit in the build folder, the player's save file left alone,
// every picture loaded afresh from the build's Data.dat.
bool startGame(benchmark::State& state) {
    setSaveFilePath("");
    kitSelectBackend(KitBackend::Headless);
    if (gameStartUp() != 0) {
        state.SkipWithError("the headless kit does not start");
        return false;
    }
    resetDrawingResources();
    resetMenus();
    ruleHooks = {&playEffect, &stageClearStep};
    return true;
}

void stopGame() {
    takeSoundCueLog();
    kitTakeSoundEvents();
    gameShutDown();
    resetDrawingResources();
    resetMenus();
}

void openEveryRow() {
    for (int i = 0; i < StageCount; ++i) save.clearedStages[i] = 1;
    save.unlockedRows = countUnlockedRows();
}

// A whole play-scene frame on the densest stage: the stage entered the way the stage select starts
// it (which also starts its music), a piece woken by a click and walked with the arrow keys.
// layer:1 is the game as it is, the terrain's fills and grid lines copied from their kept layer;
// layer:0 draws them afresh every frame, as the terrain pass did before it kept a layer (the pass's
// own path when the kit has no memory for one), so that the two compare in one run.
void BM_GameFramePlayScene(benchmark::State& state) {
    const bool keptLayer = state.range(0) != 0;
    InBuildFolder folder;
    const DensestStage densest = findDensestStage();
    if (!folder.entered || !densest.map) {
        state.SkipWithError("no stage maps in the build folder");
        return;
    }
    if (!startGame(state)) return;
    if (!keptLayer) drawingResources.terrainLayer = -1;
    openEveryRow();
    game.scene = SceneStageSelect;
    game.currentStage = densest.map - 1;
    menus.select.selectFade = 300;   // the end of the stage select's fade-out
    gameFrame();
    if (game.scene != ScenePlay) {
        stopGame();
        state.SkipWithError("the stage did not start");
        return;
    }
    const int walker = firstPiece();
    const int clickX = walker >= 0 ? stage.objects[walker].x : 400;
    const int clickY = walker >= 0 ? stage.objects[walker].y - 8 : 320;
    const Stage start = stage;
    for (int i = 0; i < 3; ++i) gameFrame();   // the scene's pictures load on its first frames
    long long frame = 0, rounds = 0, roundsAwake = 0;
    for (auto _ : state) {
        const long long phase = frame % RestartEvery;
        if (phase == RestartEvery - 1) {
            // Whether the click woke the piece this round (the walk then really moves it).
            ++rounds;
            roundsAwake += walker >= 0 && stage.states[walker].slot[SlotActivity] >= 0;
        }
        if (phase == 0 && frame > 0) {
            state.PauseTiming();
            // Back to the stage's start, also when the walk reached the goal and began the clear.
            stage = start;
            game.currentStage = densest.map - 1;
            game.scene = ScenePlay;
            game.paused = game.stageFrozen = game.endingRunning = false;
            menus.clear = StageClearState{};
            menus.pause = PauseMenuState{};
            takeSoundCueLog();
            kitTakeSoundEvents();
            state.ResumeTiming();
        }
        bool left = false, right = false, jump = false;
        walkInput(frame, &left, &right, &jump);
        unsigned keys = (left ? 1u << KitKeyLeft : 0u) | (right ? 1u << KitKeyRight : 0u) | (jump ? 1u << KitKeyUp : 0u);
        // A click on the piece in the second frame of each round wakes it (the first releases).
        const int buttons = phase == 1 ? KitMouseLeft : 0;
        if (phase < 2) keys = 0;
        kitHeadlessSetInput(clickX, clickY, buttons, keys, 0);
        gameFrame();
        benchmark::DoNotOptimize(kitCanvasPixels()[320 * 800 + 400]);
        ++frame;
    }
    state.SetLabel("map " + std::to_string(densest.map) +
                   (drawingResources.goal > 0 ? ", game art" : ", no pictures found"));
    state.counters["objects"] = densest.objects;
    if (rounds) state.counters["woken"] = double(roundsAwake) / double(rounds);
    if (keptLayer && drawingResources.terrainLayer <= 0) state.SkipWithError("the terrain layer was not made");
    stopGame();
}
BENCHMARK(BM_GameFramePlayScene)->ArgName("layer")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A whole stage-select frame with all ten rows open and the pointer moving over the buttons.
void BM_GameFrameStageSelect(benchmark::State& state) {
    InBuildFolder folder;
    if (!folder.entered || !startGame(state)) return;
    openEveryRow();
    game.scene = SceneStageSelect;
    menus.select.titleSlideY = -700;   // the title's slide-out happens once per run
    for (int i = 0; i < 3; ++i) gameFrame();
    long long frame = 0;
    for (auto _ : state) {
        if (frame % 600 == 599) {
            state.PauseTiming();
            takeSoundCueLog();
            kitTakeSoundEvents();
            state.ResumeTiming();
        }
        kitHeadlessSetInput(110 + int(frame % 600), 300, 0, 0, 0);
        gameFrame();
        benchmark::DoNotOptimize(kitCanvasPixels()[320 * 800 + 400]);
        ++frame;
    }
    if (game.scene != SceneStageSelect) state.SkipWithError("the stage select was left");
    stopGame();
}
BENCHMARK(BM_GameFrameStageSelect)->Unit(benchmark::kMicrosecond);

// A whole title frame (the scene shown at start-up), the pointer still.
void BM_GameFrameTitle(benchmark::State& state) {
    InBuildFolder folder;
    if (!folder.entered || !startGame(state)) return;
    kitHeadlessSetInput(400, 600, 0, 0, 0);
    for (int i = 0; i < 3; ++i) gameFrame();
    for (auto _ : state) {
        gameFrame();
        benchmark::DoNotOptimize(kitCanvasPixels()[320 * 800 + 400]);
    }
    if (game.scene != SceneTitle) state.SkipWithError("the title was left");
    stopGame();
}
BENCHMARK(BM_GameFrameTitle)->Unit(benchmark::kMicrosecond);

}  // namespace
