// PNG pictures on the desktop: decoded by SDL_image (no video subsystem needed) and converted to
// 0xAARRGGBB; the canvas saved as a PNG file.
#include "kit/kit_internal.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>

bool kitDecodePng(const uint8_t* bytes, size_t size, KitImage& out) {
    SDL_RWops* rw = SDL_RWFromConstMem(bytes, int(size));
    if (!rw) return false;
    SDL_Surface* decoded = IMG_Load_RW(rw, 1);
    if (!decoded) return false;
    // Palette pictures with a colour key come out with that colour transparent.
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(decoded, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(decoded);
    if (!argb) return false;
    out.width = argb->w;
    out.height = argb->h;
    out.pixels.resize(size_t(argb->w) * argb->h);
    SDL_LockSurface(argb);
    for (int y = 0; y < argb->h; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(argb->pixels) +
                                                                size_t(y) * argb->pitch);
        std::copy(row, row + argb->w, out.pixels.begin() + size_t(y) * argb->w);
    }
    SDL_UnlockSurface(argb);
    SDL_FreeSurface(argb);
    return true;
}

bool kitSaveCanvasPng(const char* path) {
    if (!path) return false;
    kitFinishCanvas();
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(kitCanvas, KitScreenWidth, KitScreenHeight, 32,
                                                              KitScreenWidth * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!surface) return false;
    const bool saved = IMG_SavePNG(surface, path) == 0;
    SDL_FreeSurface(surface);
    return saved;
}
