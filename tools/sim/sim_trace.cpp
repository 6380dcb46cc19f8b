// Hashing and comparing the runner's traces.
#include "tools/sim/sim_trace.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <sstream>

// Reduces a frame to two 64-bit hashes, one of its dump line and one of its canvas, and formats,
// reads back and compares lists of such entries. The hash state goes in and comes out as a plain
// value, so a long input can be hashed in pieces by passing each result into the next call.
// formatTraceLine and parseTrace must agree on the text form, or a written trace could not be read
// back. No state is kept between calls.
uint64_t fnv1a64(const void* bytes, size_t size, uint64_t hash) {
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < size; ++i) {
        hash ^= p[i];
        hash *= 0x100000001b3ull;
    }
    return hash;
}

uint64_t hashPixels(const uint32_t* pixels, size_t count) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < count; ++i) {
        // Splits the pixel by shifts so the result does not depend on the machine's byte order:
        // 0x11223344 is hashed as 44, 33, 22, 11. Chaining the calls equals hashing all these
        // bytes in one go.
        const unsigned char bytes[4] = {uint8_t(pixels[i]), uint8_t(pixels[i] >> 8), uint8_t(pixels[i] >> 16),
                                        uint8_t(pixels[i] >> 24)};
        hash = fnv1a64(bytes, 4, hash);
    }
    return hash;
}

std::string formatTraceLine(const TraceLine& line) {
    // Large enough for the longest line: up to 20 characters of frame number, two hashes of 16
    // digits, two spaces, the newline and the terminator make 56.
    char text[64];
    std::snprintf(text, sizeof text, "%lld %016" PRIx64 " %016" PRIx64 "\n", line.frame, line.dumpHash,
                  line.pixelHash);
    return text;
}

namespace {

// Checks length and digits itself because strtoull would also accept a sign, a 0x prefix or
// upper-case letters. Sixteen hex digits fit 64 bits, so the conversion cannot overflow.
bool parseHash(const std::string& field, uint64_t& out) {
    if (field.size() != 16) return false;
    for (char c : field)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    out = std::strtoull(field.c_str(), nullptr, 16);
    return true;
}

}  // namespace

// Appends to lines without clearing it, and entries read before a malformed line stay there when
// it returns false.
bool parseTrace(const std::string& text, std::vector<TraceLine>& lines, std::string& error) {
    std::istringstream in(text);
    std::string raw;
    // Counts blank lines as well, although they are skipped, so the number in an error matches the
    // line in the file.
    for (int number = 1; std::getline(in, raw); ++number) {
        std::istringstream fields(raw);
        std::vector<std::string> parts;
        for (std::string part; fields >> part;) parts.push_back(part);
        if (parts.empty()) continue;
        TraceLine line;
        char* end = nullptr;
        errno = 0;
        line.frame = parts[0].empty() ? -1 : std::strtoll(parts[0].c_str(), &end, 10);
        if (parts.size() != 3 || errno != 0 || !end || *end != '\0' || line.frame < 0 ||
            !parseHash(parts[1], line.dumpHash) || !parseHash(parts[2], line.pixelHash)) {
            error = std::to_string(number) + ": expected FRAME DUMP-HASH PIXEL-HASH (hashes of 16 hex digits)";
            return false;
        }
        lines.push_back(line);
    }
    return true;
}

// Walks both lists in step and checks frame, then dump hash, then pixel hash. A frame whose state
// and picture both differ is therefore reported as a dump difference.
std::string compareTraces(const std::vector<TraceLine>& expected, const std::vector<TraceLine>& actual) {
    char hashes[96];
    for (size_t i = 0; i < expected.size() && i < actual.size(); ++i) {
        const TraceLine& want = expected[i];
        const TraceLine& got = actual[i];
        if (want.frame != got.frame)
            return "line " + std::to_string(i + 1) + ": the trace holds frame " + std::to_string(want.frame) +
                   " where the run wrote frame " + std::to_string(got.frame);
        if (want.dumpHash != got.dumpHash) {
            std::snprintf(hashes, sizeof hashes, " (expected %016" PRIx64 ", got %016" PRIx64 ")", want.dumpHash,
                          got.dumpHash);
            return "frame " + std::to_string(got.frame) + ": the dump line differs" + hashes;
        }
        if (want.pixelHash != got.pixelHash) {
            std::snprintf(hashes, sizeof hashes, " (expected %016" PRIx64 ", got %016" PRIx64 ")", want.pixelHash,
                          got.pixelHash);
            return "frame " + std::to_string(got.frame) + ": the canvas pixels differ" + hashes;
        }
    }
    // Reached only when the shared beginning agrees, so a difference in length is the last thing
    // reported. The longer list cannot be empty here; the shorter one can, and then counts as
    // ending at frame 0.
    if (expected.size() > actual.size())
        return "the run ended after frame " + std::to_string(actual.empty() ? 0 : actual.back().frame) +
               "; the trace goes on to frame " + std::to_string(expected.back().frame);
    if (actual.size() > expected.size())
        return "the trace ends at frame " + std::to_string(expected.empty() ? 0 : expected.back().frame) +
               "; the run went on to frame " + std::to_string(actual.back().frame);
    return "";
}
