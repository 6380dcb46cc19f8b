// The window-surface present's own scaling: the 800 x 640 canvas into the letterbox of a window
// surface, nearest pixel, and the bars around it black. Pure, so that tests check it without a window.
#pragma once
#include <cstdint>
#include <vector>

#include "kit/window_math.h"

// Which source column (or row) each destination column (or row) shows: the source pixel under the
// destination pixel's centre. Kept between frames; rebuilt when the sizes change.
struct ScaleMap {
    int sourceSize = 0, targetSize = 0;
    std::vector<int> index;
};
void buildScaleMap(ScaleMap& map, int sourceSize, int targetSize);

// Draws `source` (sourceWidth x sourceHeight, 0xAARRGGBB) into the surface's pixels (32 bits a pixel,
// `pitch` bytes a row, surfaceWidth x surfaceHeight) at `box`, scaled; everything outside the box is
// set to black (0xFF000000). The box may reach past the surface: only the surface is written.
void presentScaled(const uint32_t* source, int sourceWidth, int sourceHeight, uint32_t* surface, int pitch,
                   int surfaceWidth, int surfaceHeight, const Letterbox& box, ScaleMap& columns, ScaleMap& rows);
