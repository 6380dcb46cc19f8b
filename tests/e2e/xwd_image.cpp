// The X Window Dump reader: a big-endian header of 25 words, the window name, the colour map,
// then the pixel rows in the byte order the header gives.
#include "tests/e2e/xwd_image.h"

#include <fstream>
#include <iterator>

namespace {

// Turns the bytes of a window dump into RGB rows. readXwdFile loads the whole file and hands it to
// decodeXwd, which unpacks the header words, refuses formats it does not handle, and checks the
// sizes against the bytes present before it touches a pixel. Each pixel is then assembled into one
// integer and split by the header's colour masks through `channel`. The image is changed only
// after all the checks have passed.
constexpr uint32_t ZPixmap = 2;
constexpr uint32_t TrueColor = 4;
constexpr uint32_t DirectColor = 5;
constexpr size_t HeaderWords = 25;
constexpr size_t ColourEntryBytes = 12;

uint32_t bigEndianWord(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// Scales the bits of `mask` in `pixel` to 0..255.
uint8_t channel(uint32_t pixel, uint32_t mask) {
    if (mask == 0) return 0;
    int shift = 0;
    while (!(mask >> shift & 1)) ++shift;
    const uint32_t max = mask >> shift;
    const uint32_t value = (pixel & mask) >> shift;
    // Adding half of `max` rounds to the nearest level: 16 out of 31 gives (4080 + 15) / 31 = 132,
    // where plain division would give 131.
    return uint8_t((value * 255 + max / 2) / max);
}

}  // namespace

bool decodeXwd(const std::vector<uint8_t>& bytes, RgbImage& image, std::string& error) {
    if (bytes.size() < HeaderWords * 4) {
        error = "shorter than an xwd header";
        return false;
    }
    uint32_t h[HeaderWords];
    for (size_t i = 0; i < HeaderWords; ++i) h[i] = bigEndianWord(&bytes[i * 4]);
    const uint32_t headerSize = h[0], version = h[1], format = h[2], width = h[4], height = h[5];
    const uint32_t byteOrder = h[7], bitsPerPixel = h[11], bytesPerLine = h[12], visualClass = h[13];
    const uint32_t redMask = h[14], greenMask = h[15], blueMask = h[16], colourCount = h[19];
    if (version != 7) { error = "not an xwd file of version 7"; return false; }
    if (format != ZPixmap) { error = "only ZPixmap dumps are read"; return false; }
    if (visualClass != TrueColor && visualClass != DirectColor) {
        error = "only true-colour and direct-colour visuals are read";
        return false;
    }
    if (bitsPerPixel % 8 != 0 || bitsPerPixel < 8 || bitsPerPixel > 32) {
        error = "unsupported bits per pixel: " + std::to_string(bitsPerPixel);
        return false;
    }
    if (width == 0 || height == 0 || width > 16384 || height > 16384) {
        error = "implausible size";
        return false;
    }
    const size_t pixelBytes = bitsPerPixel / 8;
    // Rows may be longer than their pixels need, but not shorter. As width and pixel size are at
    // least 1 here, this also keeps bytesPerLine above zero for the division below.
    if (bytesPerLine < width * pixelBytes) { error = "rows shorter than the width"; return false; }
    // The colour map is skipped, not read: its entries lie between the header and the first row.
    const size_t dataStart = size_t(headerSize) + size_t(colourCount) * ColourEntryBytes;
    // The start is compared with the file size first, so the subtraction cannot wrap; dividing by
    // the row length avoids a product that could overflow.
    if (headerSize < HeaderWords * 4 || dataStart > bytes.size() ||
        (bytes.size() - dataStart) / bytesPerLine < height) {
        error = "truncated xwd file";
        return false;
    }
    image.width = int(width);
    image.height = int(height);
    image.rgb.assign(size_t(width) * height * 3, 0);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = &bytes[dataStart + size_t(y) * bytesPerLine];
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* p = row + x * pixelBytes;
            uint32_t pixel = 0;
            // The most significant byte is taken first: with byte order 0, the bytes 11 22 33
            // (hexadecimal) are read from the last to the first and give 0x332211.
            for (size_t b = 0; b < pixelBytes; ++b) {
                // byte order 0: least significant byte first.
                const size_t index = byteOrder == 0 ? pixelBytes - 1 - b : b;
                pixel = pixel << 8 | p[index];
            }
            uint8_t* out = &image.rgb[(size_t(y) * width + x) * 3];
            out[0] = channel(pixel, redMask);
            out[1] = channel(pixel, greenMask);
            out[2] = channel(pixel, blueMask);
        }
    }
    return true;
}

bool readXwdFile(const std::string& path, RgbImage& image, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return decodeXwd(bytes, image, error);
}
