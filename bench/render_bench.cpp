// Benchmarks of the play scene's drawing on the headless canvas: a whole frame of a dense stage.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <string>

#include "common/game_state.h"
#include "common/input.h"
#include "kit/kit.h"
#include "render/render.h"
#include "render/render_resources.h"
#include "stage/stage.h"

namespace {

bool startKit() {
    static const bool started = [] {
        kitSelectBackend(KitBackend::Headless);
        kitSetLogFile(false);
        if (kitStart() != 0) return false;
        // The game's own pictures, from the build folder's Data.
        if (chdir(PEBBLOR_BINARY_DIR) != 0) return false;
        resetDrawingResources();
        return true;
    }();
    return started;
}

void addObject(int kind, int column, int row, int s1 = 0, int s2 = 0) {
    const int i = stage.objectCount++;
    stage.objects[i] = StageObject{column * 32, row * 32, kind};
    stage.states[i] = ObjectState{};
    stage.states[i].slot[1] = s1;
    stage.states[i].slot[2] = s2;
}

void addPiece(int kind, int column, int bottomRow, int activity, int colour0 = 0x4080C0) {
    const int i = stage.objectCount++;
    stage.objects[i] = StageObject{column * 32 + 15, bottomRow * 32 + 31, kind};
    stage.states[i] = ObjectState{};
    int* s = stage.states[i].slot;
    s[SlotActivity] = activity;
    s[SlotColour0] = colour0;
    s[SlotColour1] = 0xC08040;
    s[SlotColour2] = 0x40C080;
    s[SlotColour3] = 0x8040C0;
}

// A dense stage. Worst case: every cell crossed by beams, 200 objects among them a dozen explosions
// and risen boards. Otherwise a dense stage as a player meets it: beams along three rows and three
// columns, 200 objects with one explosion running and two boards up.
void buildDenseStage(bool worstCase) {
    stage = Stage{};
    for (int c = 0; c < FieldColumns; ++c) {
        for (int r = 0; r < FieldRows; ++r) {
            const int i = cellIndex(c, r);
            stage.terrain[i] = TerrainCell{uint32_t(((c * 32) % 256) << 16 | ((r * 32) % 256) << 8 | 0x60), (c + r) % 2};
            if (worstCase) {
                stage.beamGrid[i] = BeamCell{uint8_t((c + r) % 2), uint8_t(c % 3 == 0)};
            } else {
                stage.beamGrid[i] = BeamCell{uint8_t(c == 3 || c == 12 || c == 20), uint8_t(r == 4 || r == 9 || r == 15)};
            }
        }
    }
    int n = 0, explosions = 0, boards = 0;
    for (int c = 0; c < 25 && stage.objectCount < 199; ++c) {
        for (int r = 0; r < 20 && stage.objectCount < 199; r += 2, ++n) {
            int kind = n % 16;
            // A real stage rarely has more than one blast or two signboards on screen at once.
            if (!worstCase && kind == 12 && explosions++ >= 1) kind = 0;
            if (!worstCase && kind == 13 && boards++ >= 2) kind = 9;
            switch (kind) {
            case 0: addPiece(Piece1x1, c, r, -1); break;
            case 1: addPiece(Piece1x2, c, r + 1 < 20 ? r + 1 : r, -1); break;
            case 2: addPiece(Piece1x1, c, r, -1, MarkerBomb); break;
            case 3: addPiece(Piece1x1, c, r, -1, MarkerBeamDown); break;
            case 4: addObject(Wall + n % 3, c, r, 1, 32); break;
            case 5: addObject(SwitchBlockInverse + n % 3, c, r, 1, n % 2); break;
            case 6: addObject(Switch + n % 3, c, r, n % 2); break;
            case 7: addObject(Bomb, c, r); break;
            case 8: addObject(BeamEmitter + n % 4, c, r); break;
            case 9: addObject(BeamBlock, c, r, 1); break;
            case 10: addObject(Glass, c, r); break;
            case 11: addObject(Goal, c, r, 150); break;
            case 12: addObject(Explosion, c - 2, r - 2, 8); break;
            case 13: addObject(Board + n % 3, c, r, 96); break;
            case 14: addPiece(Piece4x1, c < 21 ? c : 21, r, -1); break;
            default: addPiece(Piece1x3, c, r + 2 < 20 ? r + 2 : r, -1); break;
            }
        }
    }
    addPiece(Piece1x1, 12, 10, 7);   // the awake piece
    input.mouseX = 15;
    input.mouseY = 20;
    game.currentStage = 0;
}

// One play-scene frame as the driver draws it: clear, terrain, objects, guides, stage number.
void BM_PlaySceneFrame(benchmark::State& state) {
    if (!startKit()) {
        state.SkipWithError("the headless kit does not start");
        return;
    }
    buildDenseStage(state.range(0) != 0);
    for (auto _ : state) {
        kitClear();
        drawTerrain();
        drawObjects();
        drawGuides();
        drawStageNumber();
        benchmark::DoNotOptimize(kitCanvasPixels()[400 * 800 + 400]);
    }
    state.SetLabel(std::string(state.range(0) ? "worst case" : "dense stage") +
                   (drawingResources.goal > 0 ? ", game art" : ", no pictures found: boxes only"));
    state.counters["objects"] = stage.objectCount;
}
BENCHMARK(BM_PlaySceneFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_TerrainOnly(benchmark::State& state) {
    if (!startKit()) {
        state.SkipWithError("the headless kit does not start");
        return;
    }
    buildDenseStage(state.range(0) != 0);
    for (auto _ : state) {
        drawTerrain();
        benchmark::DoNotOptimize(kitCanvasPixels()[400 * 800 + 400]);
    }
}
BENCHMARK(BM_TerrainOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
