// libFuzzer target: the save file read at start-up from arbitrary bytes.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/game_fuzz_targets.h"

namespace {
const std::string scratch = "/tmp/pebblor-fuzz-save-" + std::to_string(getpid()) + ".dat";
void removeScratch() { std::remove(scratch.c_str()); }
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::atexit(removeScratch);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return game_fuzz::fuzzSaveFile(data, size, scratch.c_str());
}
