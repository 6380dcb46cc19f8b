// Takes the pixels of a window from the X server (XGetImage), as a screenshot.
#pragma once
#include <string>

#include "tests/e2e/rgb_image.h"

bool captureWindow(unsigned long window, RgbImage& image, std::string& error);
