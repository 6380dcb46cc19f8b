// libFuzzer target: open an archive from memory and from a file, read every member.
#include <unistd.h>

#include <string>

#include "fuzz/archive_fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string scratch = "/tmp/pebblor-fuzz-archive-" + std::to_string(getpid()) + ".dat";
    return archive_fuzz::fuzzArchiveOpen(data, size, scratch.c_str());
}
