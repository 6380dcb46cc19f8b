// The bodies of the game's own fuzz targets (a map played for a few hundred frames, the save
// file), shared by the libFuzzer programs and the test that replays their seed corpora. Each
// returns 0 for every input; a broken promise (a byte read or written outside a buffer, a frame
// whose grids or pieces break the stage's invariants, a save file read two ways differently)
// aborts or trips the sanitizers.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "archive/file_layer.h"
#include "common/game_state.h"
#include "common/input.h"
#include "fuzz/memory_stream.h"
#include "kit/kit.h"
#include "menus/menus.h"
#include "render/render.h"
#include "rules/rules.h"
#include "stage/stage.h"

namespace game_fuzz {

// ---- a map file served from memory ----------------------------------------------------------
using fuzz_memory::memoryStream;
using fuzz_memory::memoryTable;

// ---- the rules' ways out, silenced ----------------------------------------------------------
inline int goalsReached = 0;
inline void quietEffect(int) {}
inline void countGoal() { ++goalsReached; }

inline void failWith(const char* what, const char* detail) {
    std::fprintf(stderr, "fuzz: %s: %s\n", what, detail ? detail : "");
    std::abort();
}

// The kit's headless backend: drawing a frame needs its canvas. The caller starts it before the
// first input (the fuzz program once, the corpus test around its run). Pictures are looked for in
// the working directory and are usually missing, which the drawing takes in its stride.
inline void startHeadlessKit() {
    kitSelectBackend(KitBackend::Headless);
    kitSetLogFile(false);
    if (kitStart() != 0) failWith("kit", "the headless kit does not start");
}

// Input of one frame from three bytes: pointer x and y over the field (and a little past its
// edges), then the buttons and keys as edge states and held flags.
inline void inputFromBytes(const uint8_t* b) {
    input.mouseX = int(b[0]) * 840 / 256 - 20;
    input.mouseY = int(b[1]) * 680 / 256 - 20;
    auto edge = [](int bits) { return bits == 3 ? Released : EdgeState(bits); };
    input.leftButton = edge(b[2] & 3);
    input.upKey = edge((b[2] >> 2) & 3);
    input.downKey = edge((b[2] >> 4) & 3);
    input.leftKeyHeld = (b[2] & 0x40) != 0;
    input.rightKeyHeld = (b[2] & 0x80) != 0;
    input.rightButton = Released;
}

// The map text runs up to the first zero byte; what follows is the input, three bytes a frame.
// The map is loaded through the file layer's formatted reader; then every frame rebuilds the
// grids, runs the update pass and checks the pieces (and now and then the grids); a few frames are
// drawn.
constexpr int MaxFuzzFrames = 400;
constexpr int SettleFrames = 40;   // idle frames after the input, so that falls and blasts finish

inline int fuzzStageFrames(const uint8_t* data, size_t size) {
    const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const size_t mapSize = zero ? size_t(zero - data) : size;
    const uint8_t* moves = zero ? zero + 1 : data + size;
    const size_t moveBytes = size_t(data + size - moves);

    const RuleHooks savedHooks = ruleHooks;
    // The target checks the invariants itself below (the grids every eighth frame, for speed)
    // and reports a fault as a finding; the update pass's own checks stay out of its way.
    const bool checksBefore = invariantChecks.on;
    invariantChecks.on = false;
    ruleHooks.playEffect = quietEffect;
    ruleHooks.stageClear = countGoal;
    goalsReached = 0;
    game = GameState{};
    game.currentStage = 0;
    game.scene = ScenePlay;
    input = InputState{};

    memoryStream = {data, (long long)mapSize, 0, false, false};
    const StreamTable* previous = installedStreamTable();
    installStreamTable(&memoryTable);
    const Stage before = stage;
    const bool loaded = loadStageFromPath("fuzz.map");
    installStreamTable(previous == archiveStreamTable() || previous == plainStreamTable() ? nullptr : previous);
    if (!loaded) {
        // A refused map leaves the running stage exactly as it was.
        if (std::memcmp(&before, &stage, sizeof stage) != 0) failWith("map", "a refused map changed the stage");
    } else {
        if (stage.objectCount < 0 || stage.objectCount > MaxObjects) failWith("map", "objectCount out of range");
        const int inputFrames = int(moveBytes / 3 < size_t(MaxFuzzFrames) ? moveBytes / 3 : MaxFuzzFrames);
        const uint8_t idle[3] = {0, 0, 0xFF};   // pointer in the corner, every button and key up
        for (int frame = 0; frame < inputFrames + SettleFrames; ++frame) {
            inputFromBytes(frame < inputFrames ? moves + 3 * frame : idle);
            rebuildGrids();
            // The grid check walks every cell against every object: every eighth frame is enough
            // to catch a fault that lasts, and keeps the fuzzer fast.
            if (frame % 8 == 0)
                if (const char* fault = findGridFault()) failWith("grids", fault);
            updateStage();
            if (const char* fault = findPieceFault()) failWith("pieces", fault);
            if (frame % 128 == 0 || frame == inputFrames + SettleFrames - 1) {
                kitClear();
                drawTerrain();
                drawObjects();
                drawGuides();
                drawStageNumber();
            }
        }
    }
    ruleHooks = savedHooks;
    invariantChecks.on = checksBefore;
    return 0;
}

// ---- the save file --------------------------------------------------------------------------
// The bytes as a save file on disk, read at start-up, must give what the reader of the text gives;
// the rows follow from the flags; and the flags written out read back as they are.
inline int fuzzSaveFile(const uint8_t* data, size_t size, const char* scratchPath) {
    FILE* file = std::fopen(scratchPath, "wb");
    if (!file) return 0;
    if (size > 0) std::fwrite(data, 1, size, file);
    std::fclose(file);

    const std::string savedPath = saveFilePath();
    const SaveData savedProgress = save;
    setSaveFilePath(scratchPath);
    save = SaveData{};
    loadSaveFile();
    uint8_t fromText[100] = {};
    readSaveText(reinterpret_cast<const char*>(data), size, fromText);
    if (std::memcmp(fromText, save.clearedStages, sizeof fromText) != 0)
        failWith("save", "the file and its text read differently");
    if (save.unlockedRows < 1 || save.unlockedRows > 10 || save.unlockedRows != countUnlockedRows())
        failWith("save", "unlockedRows does not follow from the flags");

    const std::string text = saveFileText(save.clearedStages);
    uint8_t again[100] = {};
    if (readSaveText(text.data(), text.size(), again) != 100 || std::memcmp(again, save.clearedStages, 100) != 0)
        failWith("save", "written flags do not read back");

    setSaveFilePath(savedPath);
    save = savedProgress;
    return 0;
}

}  // namespace game_fuzz
