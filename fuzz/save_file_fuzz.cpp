// libFuzzer target: the save file read at start-up from arbitrary bytes.
#include <unistd.h>

#include <string>

#include "fuzz/game_fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string scratch = "/tmp/pebblor-fuzz-save-" + std::to_string(getpid()) + ".dat";
    return game_fuzz::fuzzSaveFile(data, size, scratch.c_str());
}
