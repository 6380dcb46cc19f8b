// The software canvas: boxes, lines and images drawn into 800 x 640 pixels with the blend mode.
// Both backends draw through this file, so a window and a headless run give the same pixels.
#include "kit/kit_internal.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

uint32_t kitCanvas[KitScreenWidth * KitScreenHeight];

namespace {

constexpr int W = KitScreenWidth;
constexpr int H = KitScreenHeight;

// round(t / 255) for 0 <= t <= 65025, without a division.
inline uint32_t div255(uint32_t t) {
    t += 128;
    return (t + (t >> 8)) >> 8;
}

// dst = src * a + dst * (255 - a), per channel, rounded; the canvas stays opaque.
// Two channels share one multiply: red and blue sit 16 bits apart.
inline uint32_t blend(uint32_t dst, uint32_t src, uint32_t a) {
    const uint32_t ia = 255 - a;
    uint32_t rb = (src & 0xFF00FFu) * a + (dst & 0xFF00FFu) * ia;
    uint32_t g = ((src >> 8) & 0xFFu) * a + ((dst >> 8) & 0xFFu) * ia;
    rb += 0x00800080u;
    rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    g = div255(g);
    return 0xFF000000u | rb | (g << 8);
}

// The opacity the blend mode gives: 255 without blending.
inline uint32_t currentOpacity() { return kit.blendMode == 1 ? uint32_t(kit.opacity) : 255u; }

// Pixel operations for images. Each writes one source pixel onto one canvas pixel.
struct OpCopy {
    void operator()(uint32_t& d, uint32_t s) const { d = s | 0xFF000000u; }
};
struct OpConst {   // the picture drawn opaque, under the blend mode's opacity
    uint32_t a;
    void operator()(uint32_t& d, uint32_t s) const { d = blend(d, s, a); }
};
struct OpAlpha {   // the picture's own alpha at full opacity
    void operator()(uint32_t& d, uint32_t s) const {
        const uint32_t a = s >> 24;
        if (a == 255) d = s;
        else if (a != 0) d = blend(d, s, a);
    }
};
struct OpAlphaScaled {   // the picture's alpha times the blend mode's opacity
    uint32_t o;
    void operator()(uint32_t& d, uint32_t s) const {
        const uint32_t a = div255((s >> 24) * o);
        if (a != 0) d = blend(d, s, a);
    }
};

// Calls f with the cheapest pixel operation for this image, flag and blend mode.
// False when nothing would be drawn.
template <class F>
bool withImageOp(const KitImage& image, bool transparent, F&& f) {
    const uint32_t o = currentOpacity();
    if (o == 0) return false;
    const bool useAlpha = transparent && !image.opaque;
    if (!useAlpha) {
        if (o == 255) f(OpCopy{});
        else f(OpConst{o});
    } else {
        if (o == 255) f(OpAlpha{});
        else f(OpAlphaScaled{o});
    }
    return true;
}

// Fills canvas pixels [x1, x2) of row y with a colour at opacity a (1..255).
inline void fillSpan(int y, int x1, int x2, uint32_t colour, uint32_t a) {
    uint32_t* row = kitCanvas + y * W;
    if (a == 255) {
        const uint32_t c = colour | 0xFF000000u;
        for (int x = x1; x < x2; ++x) row[x] = c;
        return;
    }
    // The source's share is the same for every pixel: work it out once.
    const uint32_t ia = 255 - a;
    const uint32_t srb = (colour & 0xFF00FFu) * a + 0x00800080u;
    const uint32_t sg = ((colour >> 8) & 0xFFu) * a + 128u;
    for (int x = x1; x < x2; ++x) {
        const uint32_t d = row[x];
        uint32_t rb = srb + (d & 0xFF00FFu) * ia;
        rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
        uint32_t g = sg + ((d >> 8) & 0xFFu) * ia;
        g = (g + (g >> 8)) >> 8;
        row[x] = 0xFF000000u | rb | (g << 8);
    }
}

inline void plot(int x, int y, uint32_t colour, uint32_t a) {
    if (unsigned(x) >= unsigned(W) || unsigned(y) >= unsigned(H)) return;
    uint32_t& d = kitCanvas[y * W + x];
    d = a == 255 ? (colour | 0xFF000000u) : blend(d, colour, a);
}

inline int clampInt(long long v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : int(v)); }

}  // namespace

void kitClear() {
    for (uint32_t& p : kitCanvas) p = 0xFF000000u;
}

const uint32_t* kitCanvasPixels() { return kitCanvas; }

void kitSetBlendMode(int mode, int opacity) {
    kit.blendMode = mode == 1 ? 1 : 0;
    kit.opacity = opacity < 0 ? 0 : (opacity > 255 ? 255 : opacity);
}

uint32_t kitColour(int r, int g, int b) {
    return (uint32_t(r & 0xFF) << 16) | (uint32_t(g & 0xFF) << 8) | uint32_t(b & 0xFF);
}

void kitDrawBox(int x1, int y1, int x2, int y2, uint32_t colour, bool filled) {
    const uint32_t a = currentOpacity();
    if (a == 0 || x2 <= x1 || y2 <= y1) return;
    colour &= 0xFFFFFFu;
    const int cx1 = clampInt(x1, 0, W), cx2 = clampInt(x2, 0, W);
    const int cy1 = clampInt(y1, 0, H), cy2 = clampInt(y2, 0, H);
    if (filled) {
        for (int y = cy1; y < cy2; ++y) fillSpan(y, cx1, cx2, colour, a);
        return;
    }
    // The outline's pixels, each drawn once so that blended corners are not darker:
    // the top and bottom rows whole, the side columns between them.
    const int right = x2 - 1, bottom = y2 - 1;
    if (y1 >= 0 && y1 < H) fillSpan(y1, cx1, cx2, colour, a);
    if (bottom != y1 && bottom >= 0 && bottom < H) fillSpan(bottom, cx1, cx2, colour, a);
    const int sy1 = clampInt((long long)y1 + 1, 0, H), sy2 = clampInt(bottom, 0, H);
    for (int y = sy1; y < sy2; ++y) {
        plot(x1, y, colour, a);
        if (right != x1) plot(right, y, colour, a);
    }
}

void kitDrawLine(int x1, int y1, int x2, int y2, uint32_t colour) {
    const uint32_t a = currentOpacity();
    if (a == 0) return;
    colour &= 0xFFFFFFu;
    // Entirely beside the canvas: nothing to walk through.
    if ((x1 < 0 && x2 < 0) || (y1 < 0 && y2 < 0) || (x1 >= W && x2 >= W) || (y1 >= H && y2 >= H)) return;
    // Bresenham, both end points included.
    long long dx = std::llabs((long long)x2 - x1), dy = -std::llabs((long long)y2 - y1);
    const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    long long err = dx + dy;
    long long x = x1, y = y1;
    for (;;) {
        plot(int(x), int(y), colour, a);
        if (x == x2 && y == y2) break;
        const long long e2 = 2 * err;
        if (e2 >= dy) { err += dy; x += sx; }
        if (e2 <= dx) { err += dx; y += sy; }
    }
}

static void drawImageAt(int x, int y, int handle, bool transparent, bool mirrored) {
    const KitImage* image = kitImageOf(handle);
    if (!image) return;
    const int x1 = clampInt(x, 0, W), x2 = clampInt((long long)x + image->width, 0, W);
    const int y1 = clampInt(y, 0, H), y2 = clampInt((long long)y + image->height, 0, H);
    if (x1 >= x2 || y1 >= y2) return;
    withImageOp(*image, transparent, [&](auto op) {
        for (int cy = y1; cy < y2; ++cy) {
            const uint32_t* src = image->pixels.data() + size_t(cy - y) * image->width;
            uint32_t* dst = kitCanvas + cy * W;
            if (!mirrored) {
                const uint32_t* s = src + (x1 - x);
                for (int cx = x1; cx < x2; ++cx) op(dst[cx], *s++);
            } else {
                const uint32_t* s = src + (image->width - 1 - (x1 - x));
                for (int cx = x1; cx < x2; ++cx) op(dst[cx], *s--);
            }
        }
    });
}

void kitDrawImage(int x, int y, int handle, bool transparent) { drawImageAt(x, y, handle, transparent, false); }

void kitDrawImageMirrored(int x, int y, int handle, bool transparent) {
    drawImageAt(x, y, handle, transparent, true);
}

void kitDrawImageStretched(int x1, int y1, int x2, int y2, int handle, bool transparent) {
    const KitImage* image = kitImageOf(handle);
    if (!image || x2 <= x1 || y2 <= y1) return;
    const long long w = (long long)x2 - x1, h = (long long)y2 - y1;
    const int cx1 = clampInt(x1, 0, W), cx2 = clampInt(x2, 0, W);
    const int cy1 = clampInt(y1, 0, H), cy2 = clampInt(y2, 0, H);
    if (cx1 >= cx2 || cy1 >= cy2) return;
    // Each canvas pixel takes the source pixel under its centre.
    int columns[W];
    for (int cx = cx1; cx < cx2; ++cx) columns[cx] = int((2 * (cx - (long long)x1) + 1) * image->width / (2 * w));
    withImageOp(*image, transparent, [&](auto op) {
        for (int cy = cy1; cy < cy2; ++cy) {
            const int v = int((2 * (cy - (long long)y1) + 1) * image->height / (2 * h));
            const uint32_t* src = image->pixels.data() + size_t(v) * image->width;
            uint32_t* dst = kitCanvas + cy * W;
            for (int cx = cx1; cx < cx2; ++cx) op(dst[cx], src[columns[cx]]);
        }
    });
}

void kitDrawImageRotated(int cx, int cy, double scale, double angle, int handle, bool transparent) {
    const KitImage* image = kitImageOf(handle);
    if (!image || !(scale > 0) || !std::isfinite(scale) || !std::isfinite(angle)) return;
    const double c = std::cos(angle), s = std::sin(angle);
    // The bounding box of the turned picture on the canvas.
    const double halfW = image->width * scale / 2, halfH = image->height * scale / 2;
    const double extentX = std::fabs(c) * halfW + std::fabs(s) * halfH;
    const double extentY = std::fabs(s) * halfW + std::fabs(c) * halfH;
    const int bx1 = clampInt((long long)std::floor(std::fmax(cx - extentX, -1.0)) , 0, W);
    const int bx2 = clampInt((long long)std::ceil(std::fmin(cx + extentX, W + 1.0)) + 1, 0, W);
    const int by1 = clampInt((long long)std::floor(std::fmax(cy - extentY, -1.0)), 0, H);
    const int by2 = clampInt((long long)std::ceil(std::fmin(cy + extentY, H + 1.0)) + 1, 0, H);
    if (bx1 >= bx2 || by1 >= by2) return;
    // Inverse mapping: a canvas pixel's centre turned back by the angle (clockwise on screen,
    // y down) and shrunk by the scale gives the source position. Fixed point 32.32 along a row.
    constexpr double One = 4294967296.0;
    const double du = c / scale, dv = -s / scale;
    const long long stepU = std::llround(du * One), stepV = std::llround(dv * One);
    const long long w = image->width, h = image->height;
    withImageOp(*image, transparent, [&](auto op) {
        for (int py = by1; py < by2; ++py) {
            const double ox = bx1 + 0.5 - cx, oy = py + 0.5 - cy;
            long long u = std::llround(((c * ox + s * oy) / scale + halfW / scale) * One);
            long long v = std::llround(((-s * ox + c * oy) / scale + halfH / scale) * One);
            uint32_t* dst = kitCanvas + py * W;
            for (int px = bx1; px < bx2; ++px, u += stepU, v += stepV) {
                const long long iu = u >> 32, iv = v >> 32;
                if (iu < 0 || iu >= w || iv < 0 || iv >= h) continue;
                op(dst[px], image->pixels[size_t(iv * w + iu)]);
            }
        }
    });
}
