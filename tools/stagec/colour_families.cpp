// pebblor-colour-families: draws the two colour families of the stage colour rule, every terrain
// colour that may be painted as open air (top) and as ground (bottom), for docs/art.md.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "tools/stagec/colour_rule.h"

namespace {

// One candidate colour: the 0-255 components go to cairo, while lab, computed once in main,
// decides family membership and sort order.
struct Swatch {
    int red, green, blue;
    LabColour lab;
};

// Hue in twelve bins (greys first), then lightness: related shades sit together.
bool drawnBefore(const Swatch& x, const Swatch& y) {
    auto bin = [](const Swatch& s) {
        // Below chroma 8 the hue angle says little, so these shades share bin -1 and sort ahead of
        // bins 0-11.
        if (chromaOf(s.lab) < 8) return -1;
        const double hue = std::atan2(s.lab.b, s.lab.a) + M_PI;   // 0 to 2 pi
        // The angle 2 pi itself gives 12, which the remainder folds into bin 0; pi, for example,
        // gives 6.
        return static_cast<int>(hue / (2 * M_PI) * 12) % 12;
    };
    if (bin(x) != bin(y)) return bin(x) < bin(y);
    return x.lab.lightness < y.lab.lightness;
}

void drawRow(cairo_t* cr, const std::vector<Swatch>& swatches, int top, int columns, int cell) {
    for (size_t i = 0; i < swatches.size(); ++i) {
        const Swatch& s = swatches[i];
        // Swatches fill row by row, counted from 0: with 40 columns and cell 14, swatch 41 falls
        // in column 1 of row 1, at x 22 and y top + 14.
        const int x = 8 + static_cast<int>(i % columns) * cell, y = top + static_cast<int>(i / columns) * cell;
        cairo_set_source_rgb(cr, s.red / 255.0, s.green / 255.0, s.blue / 255.0);
        // Two pixels less than the cell leave a line of background between neighbours.
        cairo_rectangle(cr, x, y, cell - 2, cell - 2);
        cairo_fill(cr);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: pebblor-colour-families OUT.png\n");
        return 2;
    }
    std::vector<Swatch> air, ground;
    // Levels stop at 8 because 8 * 32 = 256 is already cut to 255, so level 9 would only repeat
    // it; that leaves 729 candidates.
    for (int r = 0; r <= 8; ++r)
        for (int g = 0; g <= 8; ++g)
            for (int b = 0; b <= 8; ++b) {
                Swatch s{std::min(255, r * 32), std::min(255, g * 32), std::min(255, b * 32), {}};
                s.lab = labOfRgb(s.red, s.green, s.blue);
                if (inBackdropFamily(s.lab)) air.push_back(s);
                if (inGroundFamily(s.lab)) ground.push_back(s);
            }
    std::sort(air.begin(), air.end(), drawnBefore);
    std::sort(ground.begin(), ground.end(), drawnBefore);
    const int columns = 40, cell = 14;
    // Rounds up to whole rows: 41 swatches give (41 + 39) / 40 = 2, and an empty family gives 0.
    auto rowsOf = [&](const std::vector<Swatch>& v) { return static_cast<int>((v.size() + columns - 1) / columns); };
    const int gap = 16;
    const int width = 16 + columns * cell, height = 8 + rowsOf(air) * cell + gap + rowsOf(ground) * cell + 8;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);   // a neutral grey between the families
    cairo_paint(cr);
    drawRow(cr, air, 8, columns, cell);
    drawRow(cr, ground, 8 + rowsOf(air) * cell + gap, columns, cell);
    cairo_destroy(cr);
    const bool ok = cairo_surface_write_to_png(surface, argv[1]) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    if (!ok) std::fprintf(stderr, "pebblor-colour-families: %s cannot be written\n", argv[1]);
    std::printf("%zu open-air colours, %zu ground colours\n", air.size(), ground.size());
    return ok ? 0 : 2;
}
