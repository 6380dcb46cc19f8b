// The first music cue of a run, which loads the whole music table (eleven tracks) from the build's
// Data.dat on the headless kit: sounds:memory decodes every track into memory as the kit did before
// its music streamed; sounds:stream is the kit as it is (the long tracks stay in the archive and
// stream as they play). Both in one run, so that their ratio holds on a busy machine.
#include <benchmark/benchmark.h>

#include <climits>

#include "archive/file_layer.h"
#include "bench/bench_stages.h"
#include "kit/kit.h"
#include "kit/kit_internal.h"
#include "kit/sound_mixer.h"
#include "common/sound_cues.h"

namespace {

void BM_FirstMusicCue(benchmark::State& state) {
    InBuildFolder folder;
    if (!folder.entered) {
        state.SkipWithError("no build folder");
        return;
    }
    const bool streamed = state.range(0) != 0;
    setArchiveLookup(true);
    setArchiveExtension("dat");
    kitSetLogFile(false);
    kitSelectBackend(KitBackend::Headless);
    kitSetSoundStreamFrom(streamed ? KitSoundStreamFromDefault : SIZE_MAX);
    int16_t mixed[1024];
    for (auto _ : state) {
        state.PauseTiming();
        kitShutdown();
        resetSoundTables();
        kitStart();
        state.ResumeTiming();
        musicCue(MusicTitle, MusicPlay);
        mixSounds(mixed, 1024);   // the first samples the device would ask for
        benchmark::DoNotOptimize(mixed[512]);
    }
    kitTakeSoundEvents();
    takeSoundCueLog();
    kitShutdown();
    resetSoundTables();
    kitSetSoundStreamFrom(KitSoundStreamFromDefault);
    state.SetLabel(streamed ? "music streamed" : "music decoded into memory");
}
BENCHMARK(BM_FirstMusicCue)->ArgName("sounds")->Arg(0)->Arg(1)->Iterations(8)->Unit(benchmark::kMillisecond);

}  // namespace
