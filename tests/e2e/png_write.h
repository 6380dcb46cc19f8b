// Writes RGB pixels as an uncompressed PNG file (stored deflate blocks), for screenshots kept
// after a failed run.
#pragma once
#include <string>

struct RgbImage;

bool writePngFile(const std::string& path, const RgbImage& image);
