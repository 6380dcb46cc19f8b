// pebblor-perfprobe: runs the game's own start-up and frames in a real window and times them from
// outside the game code: process start to the first shown frame, the spread of frame intervals in
// the play scene over a few thousand flips (and over empty frames, as a control), and the process's
// peak memory, and what presenting a frame costs the window. Prints key=value lines.
//
// Usage: pebblor-perfprobe [--frames N] [--stage N] [--data FOLDER]
//   --frames N   play-scene frames to time after the warm-up (default 3000)
//   --stage N    map number to play (default: the map with the most objects)
//   --data DIR   the folder that holds Data.dat or Data/ (default: the working folder)
//   --sounds memory|stream   memory: every sound decoded into memory when it loads, as the kit did
//                before its music streamed; stream (default): the kit's own choice
// PEBBLOR_LAUNCH_NS (wall-clock nanoseconds, `date +%s%N` just before exec) times the start-up
// from the launch; without it the kernel's process start time (10 ms steps) is used.
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/game_state.h"
#include "common/sound_cues.h"
#include "kit/kit.h"
#include "kit/kit_internal.h"
#include "menus/menus.h"
#include "shell/frame_loop.h"
#include "stage/stage.h"

namespace {

int64_t clockNanos(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// When this process started, on CLOCK_BOOTTIME: field 22 of /proc/self/stat, in clock ticks.
int64_t processStartBoottime() {
    FILE* file = std::fopen("/proc/self/stat", "r");
    if (!file) return -1;
    char text[1024] = {};
    const size_t got = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    text[got] = 0;
    // The command name (field 2) may hold spaces: count fields after its closing parenthesis.
    const char* p = std::strrchr(text, ')');
    if (!p) return -1;
    int field = 2;
    unsigned long long ticks = 0;
    for (++p; *p && field < 22; ++p)
        if (*p == ' ') {
            ++field;
            if (field == 22) ticks = std::strtoull(p + 1, nullptr, 10);
        }
    if (field != 22) return -1;
    return int64_t(ticks) * (1000000000 / sysconf(_SC_CLK_TCK));
}

// kB from a "Name:   123 kB" line of /proc/self/status.
long statusKilobytes(const char* name) {
    FILE* file = std::fopen("/proc/self/status", "r");
    if (!file) return -1;
    char line[256];
    long value = -1;
    const size_t length = std::strlen(name);
    while (std::fgets(line, sizeof line, file))
        if (std::strncmp(line, name, length) == 0 && line[length] == ':') value = std::strtol(line + length + 1, nullptr, 10);
    std::fclose(file);
    return value;
}

double millis(int64_t nanos) { return double(nanos) / 1e6; }

// The map with the most objects among those the game can load (1..50). The loader's line about
// each map number the data lack is kept off the terminal.
int densestMap() {
    int best = 1, bestCount = -1;
    std::fflush(stderr);
    const int savedStderr = dup(2);
    const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (nowhere >= 0) dup2(nowhere, 2);
    for (int map = 1; map <= StageCount; ++map) {
        if (!loadStage(map)) continue;
        if (stage.objectCount > bestCount) {
            bestCount = stage.objectCount;
            best = map;
        }
    }
    std::fflush(stderr);
    if (savedStderr >= 0) dup2(savedStderr, 2);
    if (savedStderr >= 0) close(savedStderr);
    if (nowhere >= 0) close(nowhere);
    return best;
}

double percentile(const std::vector<int64_t>& sorted, double p) {
    if (sorted.empty()) return 0;
    const size_t i = size_t(std::lround(p * double(sorted.size() - 1)));
    return millis(sorted[std::min(i, sorted.size() - 1)]);
}

// The spread of frame intervals. Missed: an interval longer than one and a half periods, where a
// 60 Hz display would have shown the previous picture twice.
void printPacing(const char* prefix, const std::vector<int64_t>& intervals) {
    constexpr int64_t Period = 1000000000 / 60;
    int missed = 0;
    double sum = 0, squares = 0;
    for (const int64_t v : intervals) {
        missed += v * 2 > Period * 3;
        sum += double(v);
    }
    const double mean = intervals.empty() ? 0 : sum / double(intervals.size());
    for (const int64_t v : intervals) squares += (double(v) - mean) * (double(v) - mean);
    std::vector<int64_t> sorted = intervals;
    std::sort(sorted.begin(), sorted.end());
    std::printf("%s_frames=%zu\n", prefix, intervals.size());
    std::printf("%s_rate_hz=%.3f\n", prefix, sum > 0 ? double(intervals.size()) * 1e9 / sum : 0.0);
    std::printf("%s_mean_ms=%.3f\n", prefix, mean / 1e6);
    std::printf("%s_stddev_ms=%.3f\n", prefix, intervals.empty() ? 0.0 : std::sqrt(squares / double(intervals.size())) / 1e6);
    std::printf("%s_min_ms=%.3f\n", prefix, percentile(sorted, 0));
    std::printf("%s_p01_ms=%.3f\n", prefix, percentile(sorted, 0.01));
    std::printf("%s_p50_ms=%.3f\n", prefix, percentile(sorted, 0.5));
    std::printf("%s_p99_ms=%.3f\n", prefix, percentile(sorted, 0.99));
    std::printf("%s_max_ms=%.3f\n", prefix, percentile(sorted, 1));
    std::printf("%s_missed=%d\n", prefix, missed);
}

}  // namespace

int main(int argc, char** argv) {
    const int64_t mainWall = clockNanos(CLOCK_REALTIME);
    const int64_t mainBoot = clockNanos(CLOCK_BOOTTIME);
    int frames = 3000, map = 0;
    const char* dataFolder = nullptr;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--frames")) frames = std::max(1, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--stage")) map = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--data")) dataFolder = argv[i + 1];
        else if (!std::strcmp(argv[i], "--sounds") && !std::strcmp(argv[i + 1], "memory")) kitSetSoundStreamFrom(SIZE_MAX);
    }
    if (dataFolder && chdir(dataFolder) != 0) {
        std::fprintf(stderr, "perfprobe: cannot enter %s\n", dataFolder);
        return 2;
    }
    // Where the process began: the launcher's wall clock if it passed one, else the kernel's record.
    int64_t sinceLaunchAtMain = -1;
    const char* source = "process start (10 ms steps)";
    if (const char* launched = std::getenv("PEBBLOR_LAUNCH_NS")) {
        sinceLaunchAtMain = mainWall - std::strtoll(launched, nullptr, 10);
        source = "launcher clock";
    } else if (const int64_t start = processStartBoottime(); start >= 0) {
        sinceLaunchAtMain = mainBoot - start;
    }
    const int64_t t0 = clockNanos(CLOCK_MONOTONIC) - sinceLaunchAtMain;

    // The game's own start-up and its first frame, as the program's main runs them.
    setSaveFilePath("");   // the player's progress is neither read nor touched
    kitSelectBackend(KitBackend::Window);
    if (gameStartUp() != 0) {
        std::fprintf(stderr, "perfprobe: the kit does not start (no display?)\n");
        return 1;
    }
    const int64_t startedUp = clockNanos(CLOCK_MONOTONIC);
    const long rssAfterStartUp = statusKilobytes("VmRSS");
    if (kitProcessMessages() == -1) return 1;
    gameFrame();   // the title's first frame: its pictures and the music tables load here
    const int64_t firstFrame = clockNanos(CLOCK_MONOTONIC);
    const long rssAfterFirstFrame = statusKilobytes("VmRSS");

    std::printf("startup_clock=%s\n", source);
    std::printf("startup_to_main_ms=%.2f\n", millis(sinceLaunchAtMain));
    std::printf("startup_game_startup_ms=%.2f\n", millis(startedUp - (t0 + sinceLaunchAtMain)));
    std::printf("startup_first_frame_ms=%.2f\n", millis(firstFrame - startedUp));
    std::printf("startup_total_ms=%.2f\n", millis(firstFrame - t0));
    std::printf("rss_after_startup_kb=%ld\n", rssAfterStartUp);
    std::printf("rss_after_first_frame_kb=%ld\n", rssAfterFirstFrame);

    // Into the play scene the way the stage select starts a stage at the end of its fade.
    if (map <= 0) map = densestMap();
    for (int i = 0; i < StageCount; ++i) save.clearedStages[i] = 1;
    save.unlockedRows = countUnlockedRows();
    game.scene = SceneStageSelect;
    game.currentStage = map - 1;
    menus.select.selectFade = 300;
    kitProcessMessages();
    gameFrame();   // loads the stage, switches to the play scene and starts the stage's music
    if (game.scene != ScenePlay) {
        std::fprintf(stderr, "perfprobe: map %d did not start\n", map);
        return 1;
    }
    std::printf("stage_map=%d\nstage_objects=%d\n", map, stage.objectCount);

    // Warm-up: the first frames of the scene load its pictures, and the kit settles its pacing.
    constexpr int WarmUp = 120;
    int64_t previous = clockNanos(CLOCK_MONOTONIC), warmUpMax = 0;
    for (int i = 0; i < WarmUp && kitProcessMessages() != -1; ++i) {
        gameFrame();
        const int64_t now = clockNanos(CLOCK_MONOTONIC);
        warmUpMax = std::max(warmUpMax, now - previous);
        previous = now;
        takeSoundCueLog();
    }
    int64_t presentFramesBefore = 0, presentNanosBefore = 0;
    bool presentSurface = false;
    kitPresentTotals(&presentFramesBefore, &presentNanosBefore, &presentSurface);
    std::vector<int64_t> intervals;
    intervals.reserve(size_t(frames));
    for (int i = 0; i < frames; ++i) {
        if (kitProcessMessages() == -1) break;
        gameFrame();
        const int64_t now = clockNanos(CLOCK_MONOTONIC);
        intervals.push_back(now - previous);
        previous = now;
        takeSoundCueLog();
    }
    const long peakKb = statusKilobytes("VmHWM");
    printPacing("pacing", intervals);
    // What showing a frame costs in the window (upload or scaling, and the present), over the
    // same frames, and which of the kit's two ways to the screen it took.
    int64_t presentFrames = 0, presentNanos = 0;
    kitPresentTotals(&presentFrames, &presentNanos, &presentSurface);
    presentFrames -= presentFramesBefore;
    presentNanos -= presentNanosBefore;
    std::printf("present_path=%s\n", presentSurface ? "surface" : "accelerated");
    std::printf("present_frames=%lld\n", (long long)presentFrames);
    std::printf("present_mean_ms=%.3f\n", presentFrames > 0 ? millis(presentNanos) / double(presentFrames) : 0.0);
    std::printf("pacing_warmup_max_ms=%.3f\n", millis(warmUpMax));

    // The control: a third as many empty frames (clear and flip, no game work), so that what the window
    // system and the pacing cost on their own can be told apart from the game's frames.
    std::vector<int64_t> empty;
    empty.reserve(size_t(frames));
    previous = clockNanos(CLOCK_MONOTONIC);
    for (int i = 0; i < frames / 3 + 1; ++i) {
        if (kitProcessMessages() == -1) break;
        kitClear();
        kitFlip();
        const int64_t now = clockNanos(CLOCK_MONOTONIC);
        empty.push_back(now - previous);
        previous = now;
    }
    printPacing("empty", empty);
    std::printf("peak_rss_kb=%ld\n", peakKb);
    gameShutDown();
    return 0;
}
