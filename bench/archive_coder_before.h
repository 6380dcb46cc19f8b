// The archive coder as it was before the word-wide unpacker and the row match finder: the
// baseline of the archive benchmark (bench/archive_coder_before.cpp). Same format, same results.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace coder_before {
bool packBlockBefore(const uint8_t* data, size_t size, std::vector<uint8_t>& block);
long long unpackBefore(const uint8_t* block, size_t blockLength, uint8_t* destination, size_t capacity);
}  // namespace coder_before
