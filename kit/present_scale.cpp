// Nearest-pixel scaling of the canvas into a window surface, with black bars.
#include "kit/present_scale.h"

#include <algorithm>
#include <cstring>

// Copies a picture row by row into a clipped box on a surface and paints the rest black.
// presentScaled has buildScaleMap fill one lookup table per axis, then reads source positions from
// them instead of dividing per pixel. The caller owns both tables, and they are rebuilt only when
// a source or box size changes, so moving the box keeps them.
void buildScaleMap(ScaleMap& map, int sourceSize, int targetSize) {
    if (map.sourceSize == sourceSize && map.targetSize == targetSize) return;
    map.sourceSize = sourceSize;
    map.targetSize = targetSize;
    map.index.resize(size_t(std::max(targetSize, 0)));
    // For a positive sourceSize each entry stays below it, as 2 * i + 1 is less than 2 *
    // targetSize. Scaling 2 to 4 gives 0, 0, 1, 1.
    for (int i = 0; i < targetSize; ++i)
        map.index[size_t(i)] = int(((2LL * i + 1) * sourceSize) / (2LL * targetSize));   // under the centre
}

void presentScaled(const uint32_t* source, int sourceWidth, int sourceHeight, uint32_t* surface, int pitch,
                   int surfaceWidth, int surfaceHeight, const Letterbox& box, ScaleMap& columns, ScaleMap& rows) {
    constexpr uint32_t Black = 0xFF000000u;
    const auto rowOf = [&](int y) { return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(surface) + size_t(y) * pitch); };
    // The part of the box that lies on the surface.
    const int left = std::clamp(box.x, 0, surfaceWidth), right = std::clamp(box.x + box.width, 0, surfaceWidth);
    const int top = std::clamp(box.y, 0, surfaceHeight), bottom = std::clamp(box.y + box.height, 0, surfaceHeight);
    if (left >= right || top >= bottom || sourceWidth <= 0 || sourceHeight <= 0) {
        for (int y = 0; y < surfaceHeight; ++y) std::fill_n(rowOf(y), surfaceWidth, Black);
        return;
    }
    // The tables span the whole box, not just its visible part: with box.x at -10, surface column
    // 0 uses entry 10.
    buildScaleMap(columns, sourceWidth, box.width);
    buildScaleMap(rows, sourceHeight, box.height);
    const bool sameWidth = box.width == sourceWidth;
    for (int y = 0; y < surfaceHeight; ++y) {
        uint32_t* out = rowOf(y);
        if (y < top || y >= bottom) {
            std::fill_n(out, surfaceWidth, Black);
            continue;
        }
        std::fill_n(out, left, Black);
        std::fill_n(out + right, surfaceWidth - right, Black);
        const int sourceRow = rows.index[size_t(y - box.y)];
        // The top visible row has no picture row above it to copy, and with box.y at 0 or more the
        // lookup would be at -1.
        if (y > top && rows.index[size_t(y - 1 - box.y)] == sourceRow) {
            // The row above shows the same canvas row (scaled up): copy it.
            std::memcpy(out + left, rowOf(y - 1) + left, size_t(right - left) * 4);
            continue;
        }
        const uint32_t* in = source + size_t(sourceRow) * sourceWidth;
        if (sameWidth) {
            std::memcpy(out + left, in + (left - box.x), size_t(right - left) * 4);   // the usual 1:1 window
        } else {
            const int* map = columns.index.data() - box.x;
            for (int x = left; x < right; ++x) out[x] = in[map[x]];
        }
    }
}
