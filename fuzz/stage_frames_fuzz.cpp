// libFuzzer target: a map from the fuzz bytes, loaded and played for a few hundred frames of input
// from the fuzz bytes, with the frame invariants checked after every frame.
#include "fuzz/game_fuzz_targets.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    game_fuzz::startHeadlessKit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return game_fuzz::fuzzStageFrames(data, size);
}
