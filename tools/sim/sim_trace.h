// The runner's trace: every 30th frame (and the last) as "FRAME DUMP-HASH PIXEL-HASH", so that a
// whole replay fits in a few hundred short lines that a review can read as a diff.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr long long TraceInterval = 30;

// FNV-1a, 64 bits: byte order fixed, no platform hash, so every machine and build agrees.
uint64_t fnv1a64(const void* bytes, size_t size, uint64_t hash = 0xcbf29ce484222325ull);
// The canvas's pixels hashed as little-endian 32-bit values, row by row.
uint64_t hashPixels(const uint32_t* pixels, size_t count);

struct TraceLine {
    long long frame = 0;
    uint64_t dumpHash = 0, pixelHash = 0;
};

// "FRAME DUMP PIXELS\n", the hashes as 16 lower-case hex digits.
std::string formatTraceLine(const TraceLine& line);
// Reads a trace file's text; on a malformed line returns false with "LINE: what is wrong".
bool parseTrace(const std::string& text, std::vector<TraceLine>& lines, std::string& error);
// Compares a run's trace with the expected one. Empty when they agree, else one sentence naming
// the first frame and the field that differ (or the frame where one trace ends early).
std::string compareTraces(const std::vector<TraceLine>& expected, const std::vector<TraceLine>& actual);
