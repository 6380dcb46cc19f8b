// The soak: every stage's solution replayed again and again in one process, each stage loaded
// anew through the archive Data.dat, with the whole frame (update, drawing, sounds, the clear
// sequence) on the headless kit. Nothing may leak (the sanitizer build's LeakSanitizer checks
// at exit) and the memory in use must not grow from round to round.
// The default run takes a few seconds; PEBBLOR_SOAK_ROUNDS=N is the long mode. The figures
// (replays, frames, heap, VmRSS and VmHWM after the first round and at the end) go to standard output.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "archive/archive_files.h"
#include "archive/file_layer.h"
#include "common/game_state.h"
#include "common/sound_cues.h"
#include "kit/kit.h"
#include "menus/menus.h"
#include "shell/frame_loop.h"
#include "stage/stage.h"
#include "tools/solver/solver_core.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PEBBLOR_SOAK_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define PEBBLOR_SOAK_ASAN 1
#endif
#ifdef PEBBLOR_SOAK_ASAN
#include <sanitizer/allocator_interface.h>
#endif

namespace fs = std::filesystem;

namespace {

struct Solution {
    int stage = 0;   // 1..50
    std::vector<ScriptFrame> frames;
};

std::vector<Solution> readSolutions() {
    std::vector<Solution> solutions;
    const fs::path folder = fs::path(PEBBLOR_SOURCE_DIR) / "assets" / "stages";
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".solution") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        Solution solution;
        solution.stage = std::atoi(file.stem().string().c_str());
        std::string message;
        if (solution.stage < 1 || solution.stage > StageCount || !readInputScript(text.str(), solution.frames, message))
            continue;   // the solutions' own test reports a broken one
        solutions.push_back(std::move(solution));
    }
    return solutions;
}

// Heap bytes in use now, from the allocator in charge.
long long heapInUse() {
#ifdef PEBBLOR_SOAK_ASAN
    return (long long)__sanitizer_get_current_allocated_bytes();
#else
    return (long long)mallinfo2().uordblks;
#endif
}

// A field of /proc/self/status in KiB (VmRSS, VmHWM).
long long statusKiB(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.compare(0, key.size(), key) == 0) return std::atoll(line.c_str() + key.size());
    return -1;
}

// Starts the stage as the stage select does at the end of its fade-out, then plays the solution
// through the game's whole frame. True when the stage was cleared.
bool playSolution(const Solution& solution, long long& frames) {
    game.currentStage = solution.stage - 1;
    game.paused = game.stageFrozen = game.endingRunning = false;
    menus.clear = StageClearState{};
    save.clearedStages[solution.stage - 1] = 0;
    if (!loadStage(solution.stage)) return false;
    game.scene = ScenePlay;
    musicCue(stageMusicSlot(game.currentStage), MusicPlay);
    for (const ScriptFrame& frame : solution.frames) {
        kitHeadlessSetInput(frame.x, frame.y, frame.buttons, unsigned(frame.keys), 0);
        if (kitProcessMessages() == -1) return false;
        gameFrame();
        // What a headless host does every frame: the recorded sound calls are taken, so that
        // they do not pile up (the window backend records none).
        kitTakeSoundEvents();
        takeSoundCueLog();
        ++frames;
    }
    return save.clearedStages[solution.stage - 1] == 1;
}

TEST(Soak, SolutionsReplayedThroughTheArchiveNeitherLeakNorGrow) {
    const fs::path build = PEBBLOR_BINARY_DIR;
    if (!fs::exists(build / "Data.dat")) GTEST_SKIP() << "no Data.dat built";
    const std::vector<Solution> solutions = readSolutions();
    ASSERT_FALSE(solutions.empty());
    // By default a first round over every solution, then two short rounds over the first few;
    // PEBBLOR_SOAK_ROUNDS=N plays every solution in each of N rounds (the long mode).
    const char* roundsSetting = std::getenv("PEBBLOR_SOAK_ROUNDS");
    const int rounds = roundsSetting ? std::max(2, std::atoi(roundsSetting)) : 3;
    const size_t laterRound = roundsSetting ? solutions.size() : std::min<size_t>(5, solutions.size());

    const fs::path before = fs::current_path();
    fs::current_path(build);
    setSaveFilePath("");   // progress stays in memory: the soak writes nothing
    save = SaveData{};
    kitSelectBackend(KitBackend::Headless);
    ASSERT_EQ(gameStartUp(), 0);
    kitSeedRandom(1);
    // Every frame of every round checks the stage's invariants (a broken one ends the process
    // with the stage, the frame and the fault).
    const bool checksBefore = invariantChecks.on;
    invariantChecks.on = true;

    // The maps come from the archive, not from the plain tree beside it.
    int slot = -1;
    std::string member;
    ASSERT_TRUE(resolveArchive("Data\\Map\\1.map", slot, member));
    releaseArchive(slot);

    long long frames = 0, replays = 0;
    long long heapAfterFirst = 0, rssAfterFirst = 0, hwmAfterFirst = 0;
    int streamsAfterFirst = 0, archivesAfterFirst = 0;
    for (int round = 0; round < rounds; ++round) {
        for (size_t i = 0; i < (round == 0 ? solutions.size() : laterRound); ++i) {
            const Solution& solution = solutions[i];
            SCOPED_TRACE("stage " + std::to_string(solution.stage) + ", round " + std::to_string(round + 1));
            EXPECT_TRUE(playSolution(solution, frames)) << "the solution no longer clears its stage";
            ++replays;
        }
        // The first round loads every picture and sound once and opens the archive: from then on
        // nothing more may be kept.
        if (round == 0) {
            heapAfterFirst = heapInUse();
            rssAfterFirst = statusKiB("VmRSS");
            hwmAfterFirst = statusKiB("VmHWM");
            streamsAfterFirst = openStreamCount();
            archivesAfterFirst = liveArchiveCount();
        }
    }
    const long long heapAtEnd = heapInUse(), rssAtEnd = statusKiB("VmRSS"), hwmAtEnd = statusKiB("VmHWM");
    std::printf("soak: %lld replays of %zu solutions in %d rounds, %lld frames\n", replays, solutions.size(),
                rounds, frames);
    std::printf("soak: heap in use %lld bytes after round 1, %lld at the end\n", heapAfterFirst, heapAtEnd);
    std::printf("soak: VmRSS %lld KiB / VmHWM %lld KiB after round 1; %lld KiB / %lld KiB at the end\n",
                rssAfterFirst, hwmAfterFirst, rssAtEnd, hwmAtEnd);
    EXPECT_EQ(openStreamCount(), streamsAfterFirst) << "streams left open";
    EXPECT_EQ(liveArchiveCount(), archivesAfterFirst);
    // A little slack for the allocator's own bookkeeping; a leak per load or per frame would
    // be far more over these rounds.
    EXPECT_LE(heapAtEnd - heapAfterFirst, 1024) << "the heap grows from round to round";
#ifndef PEBBLOR_SOAK_ASAN
    // Without the sanitizer (whose quarantine holds freed blocks for a while) the peak must stay put.
    EXPECT_LE(hwmAtEnd - hwmAfterFirst, 4 * 1024) << "the peak memory grows from round to round";
#endif
    gameShutDown();
    invariantChecks.on = checksBefore;
    resetArchiveLookup();
    fs::current_path(before);
}

}  // namespace
