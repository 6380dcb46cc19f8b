// The cost of one updated frame of the rules (rebuildGrids + updateStage) on a dense stage:
// 200 objects with beam chains, walls, switches, blocks and pieces, one piece awake and walking;
// and the same frames on real stages of the game, played along their stored solutions.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/game_state.h"
#include "common/input.h"
#include "common/sound_cues.h"
#include "kit/kit.h"
#include "menus/menus.h"
#include "rules/rules.h"
#include "shell/frame_loop.h"
#include "shell/input_script.h"
#include "stage/stage.h"

namespace {

void silentEffect(int) {}
void silentClear() {}

void add(int kind, int column, int row) {
    stage.objects[stage.objectCount++] = {column, row, kind};
}

// Floors on rows 6, 12 and 19; on them pieces, switches (pressed by sleeping pieces), walls
// over gaps, switch blocks, and beam chains of emitters, beam pieces, beam blocks and glass.
void buildDenseStage() {
    stage = Stage{};
    stage.backdropColour = 0x080808;
    for (int c = 0; c < FieldColumns; ++c)
        for (int r : {6, 12, 19}) stage.terrain[cellIndex(c, r)] = {0x606060, 1};
    for (int c = 0; c < FieldColumns; ++c) stage.terrain[cellIndex(c, 18)] = {0xA04040, 0};
    // Row 18 (on the bottom floor): 25 pieces of mixed sizes and a walker.
    add(Piece1x1, 0, 18);
    for (int c = 2; c < 24; c += 2) add(c % 4 == 0 ? Piece1x1 : Piece1x2, c, c % 4 == 0 ? 18 : 17);
    add(Piece4x1, 20, 16);
    // Rows 7..11 between the middle floors: walls above pieces' heads, switches and blocks.
    for (int c = 0; c < 24; c += 2) {
        add(Wall + c % 3, c, 7);
        add(SwitchBlock + c % 3, c + 1, 11);
        add(SwitchBlockInverse + c % 3, c + 1, 10);
    }
    for (int c = 0; c < 24; c += 3) {
        add(Switch + c % 3, c, 5);
        add(Piece1x1, c, 5);   // presses the switch
        add(Board + c % 3, c, 0);
    }
    // Beam chains in rows 1..4 and 13..17: emitters, beam pieces turning the beam, beam blocks, glass.
    for (int k = 0; k < 6; ++k) {
        const int row = 13 + k % 4;
        add(BeamEmitter + 1, 0, row);
        add(BeamPiece + 2, 4 + 3 * k, row);           // up
        add(BeamBlock, 6 + 3 * k, row);
        add(Glass, 8 + 2 * k, 14);
    }
    for (int c = 1; c < 24; c += 2) {
        add(BeamPiece + (c % 4 == 1 ? 1 : 3), c, 2);   // right / down relays along row 2
        add(BeamBlock, c, 3);
        add(ClearSwitchBlock + c % 3, c + 1, 4);
    }
    add(BeamEmitter + 3, 1, 0);
    add(Bomb, 23, 11);
    while (stage.objectCount < MaxObjects) add(Glass, stage.objectCount % 25, 9);
    placeObjects();
    stage.states[0].slot[SlotActivity] = 0;   // the walker
    game = GameState{};
    game.scene = ScenePlay;
    game.currentStage = 0;
    input = InputState{};
    ruleHooks = {&silentEffect, &silentClear};
}

void BM_RulesFrameDenseStage(benchmark::State& state) {
    buildDenseStage();
    long long frame = 0;
    for (auto _ : state) {
        // Walk right and left in turns, jumping now and then, so that the piece meets walls and pieces.
        input.rightKeyHeld = (frame / 120) % 2 == 0;
        input.leftKeyHeld = !input.rightKeyHeld;
        input.upKey = frame % 50 == 0 ? JustPressed : Released;
        rebuildGrids();
        updateStage();
        benchmark::DoNotOptimize(stage.solidGrid);
        ++frame;
    }
    // What the stage holds at the end, to show that the chains and gimmicks are live.
    int beamCells = 0, extended = 0, present = 0;
    for (const BeamCell& cell : stage.beamGrid) beamCells += cell.vertical || cell.horizontal;
    for (int i = 0; i < stage.objectCount; ++i) {
        const int kind = stage.objects[i].kind;
        if (isAnyWallKind(kind)) extended += stage.states[i].slot[SlotExtension] > 0;
        if (isAnySwitchBlockKind(kind) || kind == BeamBlock)
            present += stage.states[i].slot[SlotPresent];
    }
    state.counters["objects"] = stage.objectCount;
    state.counters["beamCells"] = beamCells;
    state.counters["wallsOut"] = extended;
    state.counters["blocksIn"] = present;
}
BENCHMARK(BM_RulesFrameDenseStage)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

void BM_RebuildGridsOnly(benchmark::State& state) {
    buildDenseStage();
    for (auto _ : state) {
        rebuildGrids();
        benchmark::DoNotOptimize(stage.solidGrid);
    }
}
BENCHMARK(BM_RebuildGridsOnly)->Unit(benchmark::kMicrosecond);

// A solver's pattern: restore a snapshot by value, then run a frame.
void BM_SnapshotAndFrame(benchmark::State& state) {
    buildDenseStage();
    const Stage snapshot = stage;
    for (auto _ : state) {
        stage = snapshot;
        input.rightKeyHeld = true;
        rebuildGrids();
        updateStage();
        benchmark::DoNotOptimize(stage.objects);
    }
}
BENCHMARK(BM_SnapshotAndFrame)->Unit(benchmark::kMicrosecond);

// The runner's whole frame (input, update, drawing of the whole screen, cursor) on the headless kit,
// replaying a walk on the fixture stage over and over: what a long replay costs per frame.
void BM_WholeFrameHeadless(benchmark::State& state) {
    const std::string map = std::string(PEBBLOR_SOURCE_DIR) + "/tests/fixtures/engine/walk_to_goal.map";
    const std::filesystem::path startFolder = std::filesystem::current_path();
    if (chdir(PEBBLOR_BINARY_DIR) != 0) {
        state.SkipWithError("cannot enter the build folder");
        return;
    }
    kitSelectBackend(KitBackend::Headless);
    if (gameStartUp() != 0 || !loadStageFromPath(map.c_str())) {
        state.SkipWithError("cannot start the game");
        return;
    }
    ruleHooks = {&playEffect, &stageClearStep};
    game.currentStage = 0;
    game.scene = ScenePlay;
    const Stage start = stage;
    long long frame = 0;
    for (auto _ : state) {
        const int phase = int(frame % 60);   // the walk ends short of the goal
        if (phase == 0) stage = start;
        kitHeadlessSetInput(111 + 3 * phase, 463, phase == 1 ? 1 : 0, phase > 3 ? 1u << KitKeyRight : 0u, 0);
        gameFrame();
        takeSoundCueLog();
        ++frame;
    }
    state.counters["withPictures"] = std::filesystem::exists("Data/Graphic") || std::filesystem::exists("Data.dat");
    // The kit stays up (other benchmarks of this program draw on it); the folder goes back.
    std::filesystem::current_path(startFolder);
}
BENCHMARK(BM_WholeFrameHeadless)->Unit(benchmark::kMicrosecond);

// A stage of the game played along its stored solution, frame after frame, over and over: the
// frames a solver plays (input, rebuildGrids, updateStage) on a real stage of a dozen objects.
// The stage goes back to its start after the last frame (a copy of the record, timed with the
// rest: a few hundred nanoseconds over hundreds of frames).
void BM_RulesFrameSolutionReplay(benchmark::State& state) {
    const int map = static_cast<int>(state.range(0));
    char name[16];
    std::snprintf(name, sizeof name, "%02d", map);
    std::ifstream in(std::string(PEBBLOR_SOURCE_DIR) + "/assets/stages/" + name + ".solution");
    std::stringstream text;
    text << in.rdbuf();
    std::vector<ScriptLine> lines;
    std::string error;
    const std::string mapPath = std::string(PEBBLOR_BINARY_DIR) + "/Data/Map/" + std::to_string(map) + ".map";
    if (!in || !parseInputScript(text.str(), lines, error) || !loadStageFromPath(mapPath.c_str())) {
        state.SkipWithError("cannot read the stage or its solution");
        return;
    }
    std::vector<ScriptLine> frames;
    for (const ScriptLine& line : lines) frames.insert(frames.end(), static_cast<size_t>(line.count), line);
    game = GameState{};
    game.scene = ScenePlay;
    game.currentStage = map - 1;
    ruleHooks = {&silentEffect, &silentClear};
    const Stage start = stage;
    size_t at = frames.size();
    for (auto _ : state) {
        if (at == frames.size()) {
            stage = start;
            input = InputState{};
            at = 0;
        }
        const ScriptLine& frame = frames[at++];
        applyRawInput(input, frame.x, frame.y, frame.buttons, frame.keys);
        rebuildGrids();
        updateStage();
        benchmark::DoNotOptimize(stage.objects);
    }
    state.counters["objects"] = start.objectCount;
    state.counters["frames"] = static_cast<double>(frames.size());
}
BENCHMARK(BM_RulesFrameSolutionReplay)->Arg(10)->Arg(20)->Arg(30)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

}  // namespace
