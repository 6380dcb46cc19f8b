// PNG pictures in the browser: decoded by stb_image (a header-only decoder, since the desktop's
// SDL_image is not there) to 0xAARRGGBB; the canvas saved as a PNG file by stb_image_write.
#include "kit/kit_internal.h"

#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <climits>

bool kitDecodePng(const uint8_t* bytes, size_t size, KitImage& out) {
    if (!bytes || size == 0 || size > size_t(INT_MAX)) return false;
    int width = 0, height = 0, channels = 0;
    // Four channels whatever the file holds: a palette's or a colour key's transparency included.
    stbi_uc* rgba = stbi_load_from_memory(bytes, int(size), &width, &height, &channels, 4);
    if (!rgba) return false;
    out.width = width;
    out.height = height;
    out.pixels.resize(size_t(width) * height);
    for (size_t i = 0; i < out.pixels.size(); ++i) {
        const stbi_uc* p = rgba + 4 * i;
        out.pixels[i] = (uint32_t(p[3]) << 24) | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
    }
    stbi_image_free(rgba);
    return true;
}

bool kitSaveCanvasPng(const char* path) {
    if (!path) return false;
    kitFinishCanvas();
    std::vector<uint8_t> rgba(size_t(KitScreenWidth) * KitScreenHeight * 4);
    for (size_t i = 0; i < size_t(KitScreenWidth) * KitScreenHeight; ++i) {
        const uint32_t p = kitCanvas[i];
        rgba[4 * i] = uint8_t(p >> 16);
        rgba[4 * i + 1] = uint8_t(p >> 8);
        rgba[4 * i + 2] = uint8_t(p);
        rgba[4 * i + 3] = 0xFF;
    }
    return stbi_write_png(path, KitScreenWidth, KitScreenHeight, 4, rgba.data(), KitScreenWidth * 4) != 0;
}
