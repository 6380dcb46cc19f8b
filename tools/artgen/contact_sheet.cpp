// The contact sheet: every picture of a data folder on one page, over a checkerboard, with its cell grid.
#include "art.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

constexpr int sheetWidth = 1680;
constexpr int margin = 16;
constexpr int labelHeight = 22;

// The first test wins, so a wide picture is halved whatever its height. A 640x480 picture is shown
// at 320x240, a 96x128 sheet at 192x256, and a 400x300 one keeps its size.
double scaleOf(const Picture& p) {
    if (p.width > 600) return 0.5;                       // the full-screen pictures
    if (p.width <= 240 && p.height <= 400) return 2.0;   // the small sheets, enlarged pixel for pixel
    return 1.0;
}

// Layout result for one picture: x and y are the top-left corner of the image itself, below its
// label, and w and h are already scaled. `picture` points into the picture table, which must stay
// in place while these are used.
struct Placed {
    const Picture* picture;
    double x, y, w, h, scale;
};

void checkerboard(cairo_t* cr, double x, double y, double w, double h) {
    cairo_save(cr);
    cairo_rectangle(cr, x, y, w, h);
    cairo_clip(cr);
    setSource(cr, hex(0xC8C8C8));
    cairo_paint(cr);
    setSource(cr, hex(0x8C8C8C));
    // Odd rows start one square further right, which gives the alternating pattern. Squares at the
    // right and bottom edges may run over the area; the clip cuts them off.
    for (int j = 0; j * 8 < h; ++j)
        for (int i = (j % 2); i * 8 < w; i += 2) cairo_rectangle(cr, x + i * 8, y + j * 8, 8, 8);
    cairo_fill(cr);
    cairo_restore(cr);
}

}  // namespace

int renderContactSheet(const std::string& outPath, const std::string& dataDir) {
    // Shelf layout: pictures left to right, a new shelf when the row is full.
    std::vector<Placed> placed;
    // The extra 40 pixels at the top leave room for the page title. `shelf` is the height of the
    // tallest entry in the current row.
    double x = margin, y = margin + 40, shelf = 0;
    for (const Picture& p : pictureTable()) {
        const double s = scaleOf(p), w = p.width * s, h = p.height * s;
        // A narrow picture still takes 250 pixels of the row, leaving space for its two lines of
        // text. Without this the label of a 64-pixel sheet would run into its neighbour's.
        const double boxW = std::max(w, 250.0);
        if (x + boxW > sheetWidth - margin) {
            x = margin;
            y += shelf + margin;
            shelf = 0;
        }
        // The image starts 22 pixels below the top of the shelf, which leaves the label's baseline
        // 9 pixels above it. The extra 16 in the shelf height below hold the line under the image.
        placed.push_back({&p, x, y + labelHeight, w, h, s});
        x += boxW + margin;
        shelf = std::max(shelf, h + labelHeight + 16);
    }
    // Placement comes before drawing because the surface needs its final height when it is
    // created.
    const int sheetHeight = static_cast<int>(y + shelf + margin);

    cairo_surface_t* sheet = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, sheetWidth, sheetHeight);
    cairo_t* cr = cairo_create(sheet);
    setSource(cr, hex(0x2B2340));
    cairo_paint(cr);
    TextStyle title;
    title.size = 24;
    title.fill = palette::goldLight;
    drawText(cr, "Pebblor - every picture (sheets with their cell grid; small sheets at 2x, full screens at 1/2)",
             margin, 34, 0, title);
    int missing = 0;
    for (const Placed& item : placed) {
        const Picture& p = *item.picture;
        const std::string path = dataDir + "/" + p.path;
        char label[200];
        std::snprintf(label, sizeof label, "%s  %dx%d", p.path, p.width, p.height);
        TextStyle about;
        about.face = Face::Regular;
        about.size = 11;
        about.fill = withAlpha(palette::cream, 0.7);
        TextStyle t;
        t.face = Face::Regular;
        t.size = 13;
        t.fill = palette::cream;
        drawText(cr, label, item.x, item.y - 9, 0, t);
        drawText(cr, p.about, item.x, item.y + item.h + 13, 0, about);
        checkerboard(cr, item.x, item.y, item.w, item.h);
        // On failure cairo returns an error surface, not null, so the status has to be checked;
        // destroying that surface below is still correct. A missing picture leaves its bare
        // checkerboard, frame and text on the sheet.
        cairo_surface_t* image = cairo_image_surface_create_from_png(path.c_str());
        if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
            std::fprintf(stderr, "pebblor-artgen: cannot read %s\n", path.c_str());
            ++missing;
        } else {
            cairo_save(cr);
            cairo_translate(cr, item.x, item.y);
            cairo_scale(cr, item.scale, item.scale);
            cairo_set_source_surface(cr, image, 0, 0);
            // The filter belongs to the source pattern, so it is set after the surface has become
            // the source. Nearest keeps enlarged pixels sharp; halved pictures are smoothed.
            cairo_pattern_set_filter(cairo_get_source(cr), item.scale >= 1 ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
            cairo_paint(cr);
            cairo_restore(cr);
        }
        cairo_surface_destroy(image);
        // The cell grid of a sheet.
        if (p.cellWidth != p.width || p.cellHeight != p.height) {
            // Starts at the first inner cell edge and stops before the picture's own edge, which
            // the frame below draws. The cell size must be positive or the loop would not advance.
            // The half pixel centres the thin line on one pixel column instead of spreading it
            // over two.
            for (int cx = p.cellWidth; cx < p.width; cx += p.cellWidth) {
                cairo_move_to(cr, item.x + cx * item.scale + 0.5, item.y);
                cairo_line_to(cr, item.x + cx * item.scale + 0.5, item.y + item.h);
            }
            for (int cy = p.cellHeight; cy < p.height; cy += p.cellHeight) {
                cairo_move_to(cr, item.x, item.y + cy * item.scale + 0.5);
                cairo_line_to(cr, item.x + item.w, item.y + cy * item.scale + 0.5);
            }
            strokeWith(cr, hex(0xFF00FF, 0.8), 1);
        }
        cairo_rectangle(cr, item.x - 0.5, item.y - 0.5, item.w + 1, item.h + 1);
        strokeWith(cr, hex(0xFF00FF, 0.8), 1);
    }
    cairo_destroy(cr);
    // Drawing is finished by releasing the context, but the surface has its own reference and must
    // live until it is written.
    const cairo_status_t written = cairo_surface_write_to_png(sheet, outPath.c_str());
    cairo_surface_destroy(sheet);
    if (written != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "pebblor-artgen: cannot write %s\n", outPath.c_str());
        return 1;
    }
    // A missing picture makes the result 1 even though the sheet was written, so a calling script
    // notices the gap.
    return missing == 0 ? 0 : 1;
}
