// Screenshots as PNG files, through SDL_image.
#include "tests/e2e/rgb_image.h"

#include <SDL.h>
#include <SDL_image.h>

// Moves RgbImage pixels to and from PNG files through temporary SDL surfaces. The writer's surface
// borrows the vector's memory instead of copying it, so the pixels must stay in place until the
// surface is freed. The reader converts whatever IMG_Load returns to RGB24, so both directions
// share one byte layout, and it changes `image` only once loading and conversion have succeeded.
bool writePngFile(const std::string& path, const RgbImage& image, std::string& error) {
    if (image.width <= 0 || image.height <= 0 || image.rgb.size() != size_t(image.width) * image.height * 3) {
        error = "no pixels to write";
        return false;
    }
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(image.rgb.data()), image.width,
                                                              image.height, 24, image.width * 3, SDL_PIXELFORMAT_RGB24);
    if (!surface) {
        error = SDL_GetError();
        return false;
    }
    const bool written = IMG_SavePNG(surface, path.c_str()) == 0;
    if (!written) error = IMG_GetError();
    SDL_FreeSurface(surface);
    return written;
}

bool readPngFile(const std::string& path, RgbImage& image, std::string& error) {
    SDL_Surface* loaded = IMG_Load(path.c_str());
    if (!loaded) {
        error = IMG_GetError();
        return false;
    }
    SDL_Surface* rgb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB24, 0);
    SDL_FreeSurface(loaded);
    if (!rgb) {
        error = SDL_GetError();
        return false;
    }
    image.width = rgb->w;
    image.height = rgb->h;
    image.rgb.resize(size_t(rgb->w) * rgb->h * 3);
    // Copies row by row because a surface row may be padded to `pitch` bytes, while the rows in
    // `image.rgb` follow one another without gaps.
    for (int y = 0; y < rgb->h; ++y)
        SDL_memcpy(&image.rgb[size_t(y) * rgb->w * 3], static_cast<const uint8_t*>(rgb->pixels) + size_t(y) * rgb->pitch,
                   size_t(rgb->w) * 3);
    SDL_FreeSurface(rgb);
    return true;
}
