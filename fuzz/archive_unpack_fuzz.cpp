// libFuzzer target: unpack, checked against the byte-by-byte rule; and the input packed as a
// member's content, which must unpack to it again.
#include "fuzz/archive_fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return archive_fuzz::fuzzUnpack(data, size);
}
