// libFuzzer target: the formatted reader over arbitrary bytes with the program's formats.
#include "fuzz/archive_fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return archive_fuzz::fuzzFormatReader(data, size);
}
