// Writes a cairo picture as an 8-bit RGBA PNG, always with its alpha channel (cairo's own writer
// drops the channel from fully opaque pictures).
#include "art.h"

#include <png.h>

#include <cstdio>
#include <vector>

// Returns false if the surface has no pixels, the file can't be opened, libpng reports an error or
// the final close fails. The pixels are read as 32-bit words, so the surface must have cairo's
// ARGB32 layout.
bool writeRgbaPng(cairo_surface_t* surface, const std::string& path) {
    // Finishes pending drawing, because the pixels are read straight from memory below.
    cairo_surface_flush(surface);
    const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    if (!data || w <= 0 || h <= 0) return false;
    // Cairo keeps premultiplied 0xAARRGGBB words; PNG wants straight R, G, B, A bytes.
    std::vector<png_byte> rgba(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        // Rows lie stride bytes apart, which may be more than w * 4.
        const uint32_t* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride);
        for (int x = 0; x < w; ++x) {
            const uint32_t p = row[x];
            const unsigned a = p >> 24;
            png_byte* out = &rgba[(size_t(y) * w + x) * 4];
            for (int c = 0; c < 3; ++c) {
                const unsigned v = (p >> (16 - 8 * c)) & 255;
                // Divides the alpha back out, rounding to nearest: a = 128 and v = 64 give (16320
                // + 64) / 128 = 128. Zero alpha is caught first because it would divide by zero.
                out[c] = a == 0 ? 0 : png_byte((v * 255 + a / 2) / a);
            }
            out[3] = png_byte(a);
        }
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // On a later write error libpng jumps back here, so this branch cleans up after failed
    // creation and failed writing alike.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_bytep> rows(static_cast<size_t>(h));
    for (int y = 0; y < h; ++y) rows[size_t(y)] = &rgba[size_t(y) * w * 4];
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing writes out what is still buffered, so its failure counts as a failed write.
    return std::fclose(file) == 0;
}
