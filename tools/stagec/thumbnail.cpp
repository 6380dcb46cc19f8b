// pebblor-thumbnail: shrinks a screenshot (the runner's 800 x 640 PNG) to a stage-table thumbnail.
#include <cairo.h>

#include <cstdio>
#include <cstdlib>

// Loads a PNG through cairo, repaints it scaled onto a new surface of the requested width and
// writes that out as a PNG, ending with 0 on success and 2 on failure.
int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: pebblor-thumbnail SCREENSHOT.png THUMBNAIL.png WIDTH\n");
        return 2;
    }
    const int width = std::atoi(argv[3]);
    cairo_surface_t* shot = cairo_image_surface_create_from_png(argv[1]);
    // A failed load shows in the surface's status, and atoi turns text that is no number into 0,
    // which the width range refuses.
    if (cairo_surface_status(shot) != CAIRO_STATUS_SUCCESS || width < 8 || width > 800) {
        std::fprintf(stderr, "pebblor-thumbnail: %s cannot be read\n", argv[1]);
        return 2;
    }
    const int w = cairo_image_surface_get_width(shot), h = cairo_image_surface_get_height(shot);
    // Keeps the proportions, rounding down: 800 x 640 at width 200 gives 640 * 200 / 800 = 160.
    const int height = h * width / w;
    cairo_surface_t* thumb = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(thumb);
    cairo_scale(cr, static_cast<double>(width) / w, static_cast<double>(height) / h);
    cairo_set_source_surface(cr, shot, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_destroy(cr);
    const bool ok = cairo_surface_write_to_png(thumb, argv[2]) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(thumb);
    cairo_surface_destroy(shot);
    if (!ok) std::fprintf(stderr, "pebblor-thumbnail: %s cannot be written\n", argv[2]);
    return ok ? 0 : 2;
}
