// Shared pieces of the kit and shell tests: a headless kit per test, a temporary working folder
// with its own Data tree, and tiny PNG / WAV writers so that the tests need no asset files.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "archive/file_layer.h"
#include "kit/kit.h"
#include "kit/kit_internal.h"

namespace kittest {

inline void putBig32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}
inline void putLittle(std::vector<uint8_t>& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

inline uint32_t crc32Of(const std::vector<uint8_t>& data) {
    uint32_t crc = ~0u;
    for (uint8_t byte : data) {
        crc ^= byte;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG of 0xAARRGGBB pixels with stored (uncompressed) deflate blocks.
inline std::vector<uint8_t> pngBytes(int width, int height, const std::vector<uint32_t>& pixels) {
    std::vector<uint8_t> raw;
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        for (int x = 0; x < width; ++x) {
            const uint32_t p = pixels[size_t(y) * width + x];
            raw.insert(raw.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), uint8_t(p >> 24)});
        }
    }
    std::vector<uint8_t> z = {0x78, 0x01};
    for (size_t at = 0; at < raw.size(); at += 65535) {
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        z.push_back(at + n >= raw.size() ? 1 : 0);
        putLittle(z, uint32_t(n), 2);
        putLittle(z, uint32_t(~n & 0xFFFF), 2);
        z.insert(z.end(), raw.begin() + long(at), raw.begin() + long(at + n));
    }
    uint32_t a = 1, b = 0;
    for (uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    putBig32(z, (b << 16) | a);
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto chunk = [&](const char* type, const std::vector<uint8_t>& body) {
        putBig32(png, uint32_t(body.size()));
        std::vector<uint8_t> typed(type, type + 4);
        typed.insert(typed.end(), body.begin(), body.end());
        png.insert(png.end(), typed.begin(), typed.end());
        putBig32(png, crc32Of(typed));
    };
    std::vector<uint8_t> header;
    putBig32(header, uint32_t(width));
    putBig32(header, uint32_t(height));
    header.insert(header.end(), {8, 6, 0, 0, 0});   // 8 bits, RGBA
    chunk("IHDR", header);
    chunk("IDAT", z);
    chunk("IEND", {});
    return png;
}

// A short 16-bit mono WAV of silence.
// The RIFF head and the format chunk of a 16-bit mono WAV at `rate`; `restBytes` counts what
// follows the format chunk (further chunks and the data chunk with its head).
inline std::vector<uint8_t> monoWavHead(uint32_t rate, uint32_t restBytes) {
    std::vector<uint8_t> wav = {'R', 'I', 'F', 'F'};
    putLittle(wav, 4 + 24 + restBytes, 4);
    for (char c : std::string("WAVEfmt ")) wav.push_back(uint8_t(c));
    putLittle(wav, 16, 4);
    putLittle(wav, 1, 2);       // PCM
    putLittle(wav, 1, 2);       // mono
    putLittle(wav, rate, 4);
    putLittle(wav, rate * 2, 4);
    putLittle(wav, 2, 2);
    putLittle(wav, 16, 2);
    return wav;
}

inline std::vector<uint8_t> wavBytes(int samples = 64) {
    std::vector<uint8_t> wav = monoWavHead(22050, uint32_t(8 + samples * 2));
    for (char c : std::string("data")) wav.push_back(uint8_t(c));
    putLittle(wav, uint32_t(samples * 2), 4);
    wav.resize(wav.size() + size_t(samples) * 2, 0);
    return wav;
}

// A 16-bit mono WAV at 44.1 kHz (the mixer's own format) with these samples, and an extra chunk
// before the data as some writers put there.
inline std::vector<uint8_t> pcmWavBytes(const std::vector<int16_t>& samples) {
    std::vector<uint8_t> wav = monoWavHead(44100, uint32_t(12 + 8 + samples.size() * 2));
    for (char c : std::string("LIST")) wav.push_back(uint8_t(c));
    putLittle(wav, 3, 4);       // an odd size: the chunk is padded to 4 bytes
    wav.insert(wav.end(), {'a', 'b', 'c', 0});
    for (char c : std::string("data")) wav.push_back(uint8_t(c));
    putLittle(wav, uint32_t(samples.size() * 2), 4);
    for (int16_t v : samples) putLittle(wav, uint16_t(v), 2);
    return wav;
}

inline void writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
}

// An image in the kit's table straight from pixels (for drawing tests that need exact sources).
inline int addImage(int width, int height, const std::vector<uint32_t>& pixels) {
    KitImage image;
    image.width = width;
    image.height = height;
    image.pixels = pixels;
    return kitAddImage(std::move(image));
}

inline uint32_t canvasAt(int x, int y) { return kitCanvasPixels()[y * KitScreenWidth + x] & 0xFFFFFFu; }

// A headless kit, started for each test and shut down after it.
class HeadlessKit : public ::testing::Test {
protected:
    void SetUp() override {
        kitSelectBackend(KitBackend::Headless);
        ASSERT_EQ(kitStart(), 0);
        kitSetBlendMode(KitBlendNone, 0);
        kitClear();
        kitTakeSoundEvents();
    }
    void TearDown() override { kitShutdown(); }
};

// A headless kit whose working folder is a fresh temporary one with plain files (no archive),
// so that "Data\..." paths resolve to files the test writes.
class HeadlessKitInFolder : public HeadlessKit {
protected:
    std::filesystem::path folder;
    std::filesystem::path previous;
    bool lookupWas = false;
    void SetUp() override {
        previous = std::filesystem::current_path();
        folder = std::filesystem::temp_directory_path() /
                 ("pebblor-kit-" + std::to_string(getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        std::filesystem::current_path(folder);
        lookupWas = archiveLookupOn();
        setArchiveLookup(false);
        HeadlessKit::SetUp();
    }
    void TearDown() override {
        HeadlessKit::TearDown();
        setArchiveLookup(lookupWas);
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(folder);
    }
};

}  // namespace kittest
