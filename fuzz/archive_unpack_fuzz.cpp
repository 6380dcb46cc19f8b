// libFuzzer target: unpack alone, checked against the byte-by-byte rule.
#include "fuzz/archive_fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return archive_fuzz::fuzzUnpack(data, size);
}
