// Writes mono 16-bit PCM WAV files at 44.1 kHz.
#include "tools/synth/synth.h"

#include <cmath>
#include <cstdio>

namespace {

// Shifts put the low byte first, as WAV requires, whatever the host's byte order.
void put32(std::FILE* f, uint32_t v) {
    const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    std::fwrite(b, 1, 4, f);
}

void put16(std::FILE* f, uint16_t v) {
    const unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
    std::fwrite(b, 1, 2, f);
}

}  // namespace

// Opening with "wb" empties an existing file before anything is written.
bool writeWav(const std::string& path, const std::vector<float>& samples) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    std::fwrite("RIFF", 1, 4, f);
    // Counts the bytes after this field: 4 for "WAVE", 24 for the format chunk, 8 for the data
    // header, then the samples. 44100 samples give 88200 + 36 = 88236.
    put32(f, 36 + dataBytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    // Size of the six format fields that follow, which must keep this order.
    put32(f, 16);
    put16(f, 1);                  // PCM
    put16(f, 1);                  // mono
    put32(f, SampleRate);
    put32(f, SampleRate * 2);     // bytes per second
    put16(f, 2);                  // bytes per frame
    put16(f, 16);                 // bits per sample
    std::fwrite("data", 1, 4, f);
    put32(f, dataBytes);
    std::vector<unsigned char> bytes(samples.size() * 2);
    for (size_t i = 0; i < samples.size(); i++) {
        long v = std::lround(static_cast<double>(samples[i]) * 32767.0);
        // Clamping must come before the narrowing cast, or loud mixes would wrap around: 1.5
        // becomes 49151 and is held at 32767. The lower limit of -32767 keeps the range symmetric.
        v = std::max(-32767L, std::min(32767L, v));
        const uint16_t u = static_cast<uint16_t>(static_cast<int16_t>(v));
        bytes[2 * i] = static_cast<unsigned char>(u);
        bytes[2 * i + 1] = static_cast<unsigned char>(u >> 8);
    }
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    return std::fclose(f) == 0;
}
