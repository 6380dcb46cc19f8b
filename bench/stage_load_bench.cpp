// Loading a stage as the game does it (open the map, read it with the formatted reader, place the
// objects), from the plain files under Data/ and from the members of Data.dat: the densest stage,
// every stage in turn, and the open and close alone.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/file_layer.h"
#include "bench/bench_stages.h"
#include "stage/stage.h"

namespace {

enum Source { PlainTree = 0, Archive = 1 };

const char* sourceName(int source) { return source == Archive ? "Data.dat" : "plain Data/"; }

// Switches the file layer to the source; false (and the benchmark skipped) when it is missing.
// Data.dat, once opened, stays open for the whole run, as in the game: the figures are those of
// every load after the first.
bool useSource(benchmark::State& state, int source) {
    if (source == Archive && !std::filesystem::exists("Data.dat")) {
        state.SkipWithError("no Data.dat in the build folder");
        return false;
    }
    setArchiveLookup(source == Archive);
    setArchiveExtension("dat");
    return true;
}

// The densest stage, with the file layer switched to the source; map 0 (and the benchmark
// skipped) when the build has no maps or lacks the source.
DensestStage densestFrom(benchmark::State& state, const InBuildFolder& folder, int source) {
    const DensestStage densest = findDensestStage();
    if (!folder.entered || !densest.map) {
        state.SkipWithError("no stage maps in the build folder");
        return {};
    }
    if (!useSource(state, source)) return {};
    return densest;
}

void BM_LoadDensestStage(benchmark::State& state) {
    const int source = int(state.range(0));
    InBuildFolder folder;
    const DensestStage densest = densestFrom(state, folder, source);
    if (!densest.map) return;
    bool ok = true;
    for (auto _ : state) {
        ok = loadStage(densest.map) && ok;
        benchmark::DoNotOptimize(stage.objects);
    }
    if (!ok || stage.objectCount != densest.objects) state.SkipWithError("the stage did not load");
    state.SetLabel(std::string(sourceName(source)) + ", map " + std::to_string(densest.map));
    state.counters["objects"] = densest.objects;
}
BENCHMARK(BM_LoadDensestStage)->Arg(PlainTree)->Arg(Archive)->Unit(benchmark::kMicrosecond);

// One stage per iteration, going round every map the build has made.
void BM_LoadEveryStage(benchmark::State& state) {
    const int source = int(state.range(0));
    InBuildFolder folder;
    const std::vector<int> maps = availableMaps();
    if (!folder.entered || maps.empty()) {
        state.SkipWithError("no stage maps in the build folder");
        return;
    }
    if (!useSource(state, source)) return;
    size_t next = 0;
    int failed = 0;
    for (auto _ : state) {
        failed += !loadStage(maps[next]);
        next = next + 1 == maps.size() ? 0 : next + 1;
        benchmark::DoNotOptimize(stage.objects);
    }
    if (failed) state.SkipWithError("a stage did not load");
    state.SetLabel(std::string(sourceName(source)) + ", " + std::to_string(maps.size()) + " maps");
}
BENCHMARK(BM_LoadEveryStage)->Arg(PlainTree)->Arg(Archive)->Unit(benchmark::kMicrosecond);

// Opening and closing the map file alone: what of a load is the lookup rather than the reading.
void BM_OpenCloseMap(benchmark::State& state) {
    const int source = int(state.range(0));
    InBuildFolder folder;
    const DensestStage densest = densestFrom(state, folder, source);
    if (!densest.map) return;
    char path[32];
    std::snprintf(path, sizeof path, "Data\\Map\\%d.map", densest.map);
    int failed = 0;
    for (auto _ : state) {
        const int handle = openTextFile(path);
        failed += handle <= 0;
        closeTextFile(handle);
    }
    if (failed) state.SkipWithError("the map did not open");
    state.SetLabel(sourceName(source));
}
BENCHMARK(BM_OpenCloseMap)->Arg(PlainTree)->Arg(Archive)->Unit(benchmark::kMicrosecond);

}  // namespace
