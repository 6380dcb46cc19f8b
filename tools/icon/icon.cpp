// Draws the application icon (an awake piece of ground on its legs) at the hicolor sizes.
#include <cairo.h>
#include <cmath>
#include <cstdio>
#include <string>
#include <sys/stat.h>

#include "tools/artgen/rounded_rect.h"

struct Rgb { double r, g, b; };

// Fills the current path with a top-to-bottom gradient; keepPath leaves the path for a stroke.
static void fillVertical(cairo_t* cr, double top, double bottom, Rgb from, Rgb to, bool keepPath) {
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, top, 0, bottom);
    cairo_pattern_add_color_stop_rgb(gradient, 0, from.r, from.g, from.b);
    cairo_pattern_add_color_stop_rgb(gradient, 1, to.r, to.g, to.b);
    cairo_set_source(cr, gradient);
    if (keepPath) cairo_fill_preserve(cr);
    else cairo_fill(cr);
    cairo_pattern_destroy(gradient);
}

static void drawIcon(cairo_t* cr, double s) {
    cairo_scale(cr, s / 256.0, s / 256.0);
    // Ground it stands on.
    roundedRect(cr, 20, 196, 216, 44, 14);
    fillVertical(cr, 196, 240, {0.45, 0.75, 0.35}, {0.30, 0.55, 0.25}, false);
    // Legs.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, 16);
    cairo_set_source_rgb(cr, 0.25, 0.18, 0.12);
    cairo_move_to(cr, 88, 170); cairo_line_to(cr, 84, 196);
    cairo_move_to(cr, 168, 170); cairo_line_to(cr, 176, 196);
    cairo_stroke(cr);
    // Body.
    roundedRect(cr, 40, 28, 176, 150, 36);
    fillVertical(cr, 28, 178, {1.0, 0.72, 0.30}, {0.93, 0.45, 0.18}, true);
    cairo_set_source_rgb(cr, 0.85, 0.12, 0.10);
    cairo_set_line_width(cr, 10);
    cairo_stroke(cr);
    // Highlight.
    roundedRect(cr, 62, 44, 100, 26, 13);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.35);
    cairo_fill(cr);
    // Eyes and smile.
    cairo_set_source_rgb(cr, 0.15, 0.10, 0.08);
    cairo_arc(cr, 98, 104, 13, 0, 2 * M_PI); cairo_fill(cr);
    cairo_arc(cr, 158, 104, 13, 0, 2 * M_PI); cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_arc(cr, 102, 99, 4.5, 0, 2 * M_PI); cairo_fill(cr);
    cairo_arc(cr, 162, 99, 4.5, 0, 2 * M_PI); cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.15, 0.10, 0.08);
    cairo_set_line_width(cr, 8);
    cairo_arc(cr, 128, 122, 24, 0.2 * M_PI, 0.8 * M_PI);
    cairo_stroke(cr);
}

// Draws one size of the icon into a PNG file.
static bool writeIcon(int size, const std::string& path) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(surface);
    drawIcon(cr, size);
    cairo_destroy(cr);
    const bool written = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    if (!written) std::fprintf(stderr, "pebblor-icon: cannot write %s\n", path.c_str());
    return written;
}

// The window's own icon: one size, read by the game through its file layer (so also from Data.dat).
constexpr int WindowIconSize = 64;

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: pebblor-icon OUTDIR [WINDOW-ICON.png]\n");
        return 2;
    }
    const std::string out = argv[1];
    mkdir(out.c_str(), 0755);
    for (int size : {32, 48, 64, 128, 256}) {
        const std::string dir = out + "/" + std::to_string(size) + "x" + std::to_string(size);
        mkdir(dir.c_str(), 0755);
        if (!writeIcon(size, dir + "/org.pebblor.Pebblor.png")) return 1;
    }
    if (argc == 3 && !writeIcon(WindowIconSize, argv[2])) return 1;
    return 0;
}
