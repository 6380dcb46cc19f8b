// Reads a window dump in the X Window Dump format (as xwd writes it) into plain RGB pixels.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;   // row by row, three bytes a pixel

    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    const uint8_t* at(int x, int y) const { return &rgb[(size_t(y) * width + x) * 3]; }
};

// Decodes a ZPixmap dump of a true-colour or direct-colour visual (8 to 32 bits a pixel).
// On failure returns false and says why in `error`.
bool decodeXwd(const std::vector<uint8_t>& bytes, RgbImage& image, std::string& error);
bool readXwdFile(const std::string& path, RgbImage& image, std::string& error);
