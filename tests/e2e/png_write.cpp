// A PNG writer without a compression library: the zlib stream holds stored blocks only.
#include "tests/e2e/png_write.h"

#include "tests/e2e/xwd_image.h"

#include <cstdint>
#include <fstream>
#include <vector>

namespace {

// Builds a whole PNG in memory and writes it out in one go. writePngFile lays out the rows, wraps
// them in a zlib stream and passes header, stream and end mark to putChunk, which frames each with
// putWord and crc32. The first crc32 call fills a static table that later calls reuse; the value
// is inverted on entry and exit, so an earlier result passed as `crc` continues the same checksum.
uint32_t crc32(const uint8_t* data, size_t size, uint32_t crc = 0) {
    static uint32_t table[256];
    static bool ready = false;
    if (!ready) {
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
        ready = true;
    }
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void putWord(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

// The checksum covers the four type letters and the body but not the length, so those two are
// joined in `typed` first. An empty body still gets a length of 0 and a checksum.
void putChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& body) {
    putWord(out, uint32_t(body.size()));
    std::vector<uint8_t> typed(type, type + 4);
    typed.insert(typed.end(), body.begin(), body.end());
    out.insert(out.end(), typed.begin(), typed.end());
    putWord(out, crc32(typed.data(), typed.size()));
}

}  // namespace

bool writePngFile(const std::string& path, const RgbImage& image) {
    // Filter byte 0 before every row, then the row's RGB bytes.
    std::vector<uint8_t> raw;
    const size_t rowBytes = size_t(image.width) * 3;
    raw.reserve((rowBytes + 1) * image.height);
    for (int y = 0; y < image.height; ++y) {
        raw.push_back(0);
        raw.insert(raw.end(), image.rgb.begin() + y * rowBytes, image.rgb.begin() + (y + 1) * rowBytes);
    }
    std::vector<uint8_t> zlib = {0x78, 0x01};
    // The closing Adler-32 checksum is taken over the unpacked bytes in `raw`, not over the blocks
    // that carry them.
    uint32_t a = 1, b = 0;
    for (uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    // A stored block holds at most 65535 bytes: 70000 raw bytes become blocks of 65535 and 4465,
    // the second marked as last. With no bytes at all, `at == 0` still lets one empty last block
    // through.
    for (size_t at = 0; at < raw.size() || at == 0; at += 65535) {
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        const bool last = at + n >= raw.size();
        zlib.push_back(last ? 1 : 0);
        // The length and its complement go low byte first, unlike the big-endian words of putWord.
        zlib.push_back(uint8_t(n));
        zlib.push_back(uint8_t(n >> 8));
        zlib.push_back(uint8_t(~n));
        zlib.push_back(uint8_t(~n >> 8));
        zlib.insert(zlib.end(), raw.begin() + at, raw.begin() + at + n);
        if (last) break;
    }
    putWord(zlib, b << 16 | a);

    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    putWord(header, uint32_t(image.width));
    putWord(header, uint32_t(image.height));
    header.insert(header.end(), {8, 2, 0, 0, 0});   // 8 bits, RGB, deflate, no filter choice, no interlace
    putChunk(file, "IHDR", header);
    putChunk(file, "IDAT", zlib);
    putChunk(file, "IEND", {});
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    return bool(out);
}
