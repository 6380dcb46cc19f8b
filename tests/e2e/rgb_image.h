// Plain RGB pixels of a screenshot of the game's window, and their PNG files (SDL_image).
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

// Writes the pixels as a PNG with IMG_SavePNG. On failure returns false and says why in `error`.
bool writePngFile(const std::string& path, const RgbImage& image, std::string& error);
// Reads any PNG with IMG_Load, its alpha ignored. On failure returns false and says why.
bool readPngFile(const std::string& path, RgbImage& image, std::string& error);
