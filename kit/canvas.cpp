// The software canvas: boxes, lines and images drawn into 800 x 640 pixels with the blend mode.
// Both backends draw through this file, so a window and a headless run give the same pixels.
#include "kit/kit_internal.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

uint32_t kitCanvas[KitScreenWidth * KitScreenHeight];

namespace {
// Where drawing goes: the canvas (the back buffer), or a layer between kitUseLayer and
// kitUseBackBuffer.
uint32_t* target = kitCanvas;

// kitClear on the canvas only notes that it is due: a frame whose first drawing is a layer copy
// (the play scene's terrain) then writes the canvas once instead of twice. Every other drawing,
// and every read of the canvas, does the clear first.
bool canvasClearDue = false;

// Off-screen layers of the canvas's size. Handles count up for the whole process, so a handle
// kept past a kit restart never names a new layer. `version` counts the times the layer was made
// the drawing target (every change to it happens in such a time).
struct KitLayer {
    int handle = 0;
    std::unique_ptr<uint32_t[]> pixels;
    unsigned version = 0;
};
std::vector<KitLayer> layers;
int lastLayerHandle = 0;

KitLayer* layerOf(int handle) {
    for (KitLayer& layer : layers)
        if (layer.handle == handle) return &layer;
    return nullptr;
}

// What the canvas holds since the last layer copy onto it: that layer as it was then, with the
// parts drawn over since, in bands of eight rows (a band's columns from..to, to <= from: none).
// A copy of the same unchanged layer then only puts back what was drawn over it: the canvas
// changes little from one frame to the next.
constexpr int BandRows = 8;
constexpr int Bands = KitScreenHeight / BandRows;
int shownLayer = 0;                 // 0: the canvas is not known to hold a layer
unsigned shownVersion = 0;
int16_t drawnFrom[Bands], drawnTo[Bands];

void forgetShownLayer() { shownLayer = 0; }

// A drawing into the clipped area x1..x2, y1..y2 (exclusive) of the drawing target.
inline void noteDrawn(int x1, int y1, int x2, int y2) {
    if (target != kitCanvas || shownLayer == 0 || x1 >= x2 || y1 >= y2) return;
    for (int b = y1 / BandRows; b <= (y2 - 1) / BandRows; ++b) {
        if (drawnTo[b] <= drawnFrom[b]) {
            drawnFrom[b] = int16_t(x1);
            drawnTo[b] = int16_t(x2);
        } else {
            if (x1 < drawnFrom[b]) drawnFrom[b] = int16_t(x1);
            if (x2 > drawnTo[b]) drawnTo[b] = int16_t(x2);
        }
    }
}

inline void clearDueCanvas() {
    if (canvasClearDue && target == kitCanvas) {
        std::fill(kitCanvas, kitCanvas + KitScreenWidth * KitScreenHeight, 0xFF000000u);
        canvasClearDue = false;
        forgetShownLayer();
    }
}
}  // namespace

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
inline uint32_t currentOpacity() { return kit.blendMode == KitBlendAlpha ? uint32_t(kit.opacity) : 255u; }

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
inline void fillSpan(int y, int x1, int x2, uint32_t colour, uint32_t a);

inline void plot(int x, int y, uint32_t colour, uint32_t a) {
    if (unsigned(x) >= unsigned(W) || unsigned(y) >= unsigned(H)) return;
    uint32_t& d = target[y * W + x];
    d = a == 255 ? (colour | 0xFF000000u) : blend(d, colour, a);
}

inline int clampInt(long long v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : int(v)); }


// ---- four pixels at a time ----------------------------------------------------------------
// Compiler vector types (GCC and clang, any target): the same arithmetic as blend() above,
// on four pixels' 16 channels at once, so the results are identical to the pixel.
typedef uint8_t U8x16 __attribute__((vector_size(16)));
typedef uint16_t U16x16 __attribute__((vector_size(32)));
typedef uint32_t U32x4 __attribute__((vector_size(16)));

inline U32x4 load4(const uint32_t* p) {
    U32x4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void store4(uint32_t* p, U32x4 v) { std::memcpy(p, &v, sizeof v); }

// Each pixel's alpha byte repeated into all four of its bytes.
inline U32x4 alphaSpread(U32x4 s) {
    U32x4 a = s >> 24;
    a |= a << 8;
    return a | (a << 16);
}

// dst = src * a + dst * (255 - a) per channel with rounding; a holds each pixel's alpha in
// every byte. The canvas stays opaque.
inline U32x4 blend4(U32x4 d, U32x4 s, U32x4 a) {
    const U16x16 a16 = __builtin_convertvector((U8x16)a, U16x16);
    const U16x16 s16 = __builtin_convertvector((U8x16)s, U16x16);
    const U16x16 d16 = __builtin_convertvector((U8x16)d, U16x16);
    U16x16 t = s16 * a16 + d16 * (255 - a16) + 128;
    t = (t + (t >> 8)) >> 8;
    return (U32x4)__builtin_convertvector(t, U8x16) | 0xFF000000u;
}

enum class RowMode { Copy, Const, Alpha, AlphaScaled };

// Draws n source pixels onto n canvas pixels in a row.
void drawRow(uint32_t* dst, const uint32_t* src, int n, RowMode mode, uint32_t o) {
    int i = 0;
    switch (mode) {
        case RowMode::Copy:
            for (; i + 4 <= n; i += 4) store4(dst + i, load4(src + i) | 0xFF000000u);
            for (; i < n; ++i) OpCopy{}(dst[i], src[i]);
            break;
        case RowMode::Const: {
            const U32x4 a = {o * 0x01010101u, o * 0x01010101u, o * 0x01010101u, o * 0x01010101u};
            for (; i + 4 <= n; i += 4) store4(dst + i, blend4(load4(dst + i), load4(src + i), a));
            for (; i < n; ++i) OpConst{o}(dst[i], src[i]);
            break;
        }
        case RowMode::Alpha:
            for (; i + 4 <= n; i += 4) {
                // Most of a picture is fully clear or fully solid: skip or copy those quads.
                // (Two 64-bit words show the four alpha bytes without unpacking the vector.)
                uint64_t pair[2];
                std::memcpy(pair, src + i, sizeof pair);
                constexpr uint64_t AlphaBytes = 0xFF000000FF000000ull;
                if (((pair[0] | pair[1]) & AlphaBytes) == 0) continue;
                const U32x4 s = load4(src + i);
                if ((pair[0] & pair[1] & AlphaBytes) == AlphaBytes) {
                    store4(dst + i, s);
                    continue;
                }
                store4(dst + i, blend4(load4(dst + i), s, alphaSpread(s)));
            }
            for (; i < n; ++i) OpAlpha{}(dst[i], src[i]);
            break;
        case RowMode::AlphaScaled:
            for (; i + 4 <= n; i += 4) {
                const U32x4 s = load4(src + i);
                U32x4 a = (s >> 24) * o + 128;
                a = (a + (a >> 8)) >> 8;
                if ((a[0] | a[1] | a[2] | a[3]) == 0) continue;
                a |= a << 8;
                a |= a << 16;
                store4(dst + i, blend4(load4(dst + i), s, a));
            }
            for (; i < n; ++i) OpAlphaScaled{o}(dst[i], src[i]);
            break;
    }
}

// The row mode for this image, flag and blend mode; false when nothing would be drawn.
bool rowModeFor(const KitImage& image, bool transparent, RowMode* mode, uint32_t* o) {
    *o = currentOpacity();
    if (*o == 0) return false;
    const bool useAlpha = transparent && !image.opaque;
    if (!useAlpha) *mode = *o == 255 ? RowMode::Copy : RowMode::Const;
    else *mode = *o == 255 ? RowMode::Alpha : RowMode::AlphaScaled;
    return true;
}


inline void fillSpan(int y, int x1, int x2, uint32_t colour, uint32_t a) {
    uint32_t* row = target + y * W;
    int x = x1;
    if (a == 255) {
        const uint32_t c = colour | 0xFF000000u;
        const U32x4 c4 = {c, c, c, c};
        for (; x + 4 <= x2; x += 4) store4(row + x, c4);
        for (; x < x2; ++x) row[x] = c;
        return;
    }
    // The source's share is the same for every pixel: work it out once.
    const U32x4 c4 = {colour, colour, colour, colour};
    const U16x16 a16 = __builtin_convertvector((U8x16)(U32x4{a, a, a, a} * 0x01010101u), U16x16);
    const U16x16 share = __builtin_convertvector((U8x16)c4, U16x16) * a16 + 128;
    const U16x16 rest = 255 - a16;
    for (; x + 4 <= x2; x += 4) {
        U16x16 t = share + __builtin_convertvector((U8x16)load4(row + x), U16x16) * rest;
        t = (t + (t >> 8)) >> 8;
        store4(row + x, (U32x4)__builtin_convertvector(t, U8x16) | 0xFF000000u);
    }
    for (; x < x2; ++x) row[x] = blend(row[x], colour, a);
}

}  // namespace

void kitClear() {
    if (target == kitCanvas) canvasClearDue = true;
    else std::fill(target, target + W * H, 0xFF000000u);
}

void kitFinishCanvas() {
    uint32_t* const saved = target;
    target = kitCanvas;
    clearDueCanvas();
    target = saved;
}

const uint32_t* kitCanvasPixels() {
    kitFinishCanvas();
    return kitCanvas;
}

int kitCreateLayer() {
    std::unique_ptr<uint32_t[]> pixels(new (std::nothrow) uint32_t[W * H]);
    if (!pixels) return -1;
    std::fill(pixels.get(), pixels.get() + W * H, 0xFF000000u);
    layers.push_back(KitLayer{++lastLayerHandle, std::move(pixels), 0});
    return lastLayerHandle;
}

bool kitUseLayer(int handle) {
    KitLayer* layer = layerOf(handle);
    if (!layer) return false;
    ++layer->version;
    target = layer->pixels.get();
    return true;
}

void kitUseBackBuffer() { target = kitCanvas; }

namespace {
// Copies pixels [from, to) of a row, sixteen a step in vector registers where it can: the
// library's copy of the whole picture goes around the cache (non-temporal stores), so the frame's
// further drawing would find the canvas in memory, and the compiler's inlined string copy is
// slower on some processors.
inline void copyPixels(uint32_t* to, const uint32_t* from, int count) {
    int i = 0;
    for (; i + 16 <= count; i += 16) {
        const U32x4 a = load4(from + i), b = load4(from + i + 4);
        const U32x4 c = load4(from + i + 8), d = load4(from + i + 12);
        store4(to + i, a);
        store4(to + i + 4, b);
        store4(to + i + 8, c);
        store4(to + i + 12, d);
    }
    for (; i < count; ++i) to[i] = from[i];
}
}  // namespace

bool kitDrawLayer(int handle) {
    KitLayer* layer = layerOf(handle);
    if (!layer) return false;
    const uint32_t* pixels = layer->pixels.get();
    if (pixels == target) return true;
    if (target != kitCanvas) {
        copyPixels(target, pixels, W * H);
        return true;
    }
    if (shownLayer == handle && shownVersion == layer->version) {
        // The canvas holds this layer but for what was drawn over it: put that back.
        for (int b = 0; b < Bands; ++b) {
            if (drawnTo[b] <= drawnFrom[b]) continue;
            for (int y = b * BandRows; y < (b + 1) * BandRows; ++y)
                copyPixels(kitCanvas + y * W + drawnFrom[b], pixels + y * W + drawnFrom[b], drawnTo[b] - drawnFrom[b]);
        }
    } else {
        copyPixels(kitCanvas, pixels, W * H);
    }
    canvasClearDue = false;   // every pixel is written: no clear needed
    shownLayer = handle;
    shownVersion = layer->version;
    std::fill(drawnFrom, drawnFrom + Bands, int16_t(0));
    std::fill(drawnTo, drawnTo + Bands, int16_t(0));
    return true;
}

void kitForgetLayers() {
    kitFinishCanvas();
    target = kitCanvas;
    layers.clear();
    forgetShownLayer();
}

void kitSetBlendMode(int mode, int opacity) {
    kit.blendMode = mode == KitBlendAlpha ? KitBlendAlpha : KitBlendNone;
    kit.opacity = opacity < 0 ? 0 : (opacity > 255 ? 255 : opacity);
}

uint32_t kitColour(int r, int g, int b) {
    return (uint32_t(r & 0xFF) << 16) | (uint32_t(g & 0xFF) << 8) | uint32_t(b & 0xFF);
}

void kitDrawBox(int x1, int y1, int x2, int y2, uint32_t colour, bool filled) {
    clearDueCanvas();
    const uint32_t a = currentOpacity();
    if (a == 0 || x2 <= x1 || y2 <= y1) return;
    colour &= 0xFFFFFFu;
    const int cx1 = clampInt(x1, 0, W), cx2 = clampInt(x2, 0, W);
    const int cy1 = clampInt(y1, 0, H), cy2 = clampInt(y2, 0, H);
    noteDrawn(cx1, cy1, cx2, cy2);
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
    clearDueCanvas();
    const uint32_t a = currentOpacity();
    if (a == 0) return;
    colour &= 0xFFFFFFu;
    // Entirely beside the canvas: nothing to walk through.
    if ((x1 < 0 && x2 < 0) || (y1 < 0 && y2 < 0) || (x1 >= W && x2 >= W) || (y1 >= H && y2 >= H)) return;
    noteDrawn(clampInt(std::min(x1, x2), 0, W), clampInt(std::min(y1, y2), 0, H),
              clampInt((long long)std::max(x1, x2) + 1, 0, W), clampInt((long long)std::max(y1, y2) + 1, 0, H));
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
    clearDueCanvas();
    const KitImage* image = kitImageOf(handle);
    if (!image) return;
    const int x1 = clampInt(x, 0, W), x2 = clampInt((long long)x + image->width, 0, W);
    const int y1 = clampInt(y, 0, H), y2 = clampInt((long long)y + image->height, 0, H);
    RowMode mode;
    uint32_t o;
    if (x1 >= x2 || y1 >= y2 || !rowModeFor(*image, transparent, &mode, &o)) return;
    noteDrawn(x1, y1, x2, y2);
    uint32_t flipped[W];   // a mirrored row, turned round before drawing
    for (int cy = y1; cy < y2; ++cy) {
        const uint32_t* src = image->pixels.data() + size_t(cy - y) * image->width;
        if (mirrored) {
            const uint32_t* s = src + (image->width - 1 - (x1 - x));
            for (int i = 0; i < x2 - x1; ++i) flipped[i] = *s--;
            src = flipped;
        } else {
            src += x1 - x;
        }
        drawRow(target + cy * W + x1, src, x2 - x1, mode, o);
    }
}

void kitDrawImage(int x, int y, int handle, bool transparent) { drawImageAt(x, y, handle, transparent, false); }

void kitDrawImageMirrored(int x, int y, int handle, bool transparent) {
    drawImageAt(x, y, handle, transparent, true);
}

void kitDrawImageStretched(int x1, int y1, int x2, int y2, int handle, bool transparent) {
    clearDueCanvas();
    const KitImage* image = kitImageOf(handle);
    if (!image || x2 <= x1 || y2 <= y1) return;
    const long long w = (long long)x2 - x1, h = (long long)y2 - y1;
    const int cx1 = clampInt(x1, 0, W), cx2 = clampInt(x2, 0, W);
    const int cy1 = clampInt(y1, 0, H), cy2 = clampInt(y2, 0, H);
    if (cx1 >= cx2 || cy1 >= cy2) return;
    RowMode mode;
    uint32_t o;
    if (!rowModeFor(*image, transparent, &mode, &o)) return;
    noteDrawn(cx1, cy1, cx2, cy2);
    // Each canvas pixel takes the source pixel under its centre.
    int columns[W];
    for (int cx = cx1; cx < cx2; ++cx) columns[cx] = int((2 * (cx - (long long)x1) + 1) * image->width / (2 * w));
    uint32_t sampled[W];
    int sampledRow = -1;
    for (int cy = cy1; cy < cy2; ++cy) {
        const int v = int((2 * (cy - (long long)y1) + 1) * image->height / (2 * h));
        if (v != sampledRow) {   // rows stretched taller repeat the same samples
            const uint32_t* src = image->pixels.data() + size_t(v) * image->width;
            for (int cx = cx1; cx < cx2; ++cx) sampled[cx - cx1] = src[columns[cx]];
            sampledRow = v;
        }
        drawRow(target + cy * W + cx1, sampled, cx2 - cx1, mode, o);
    }
}

void kitDrawImageRotated(int cx, int cy, double scale, double angle, int handle, bool transparent) {
    clearDueCanvas();
    const KitImage* image = kitImageOf(handle);
    // Below 1/65536 a picture covers no pixel centre; the bound also keeps the fixed-point
    // steps far from overflowing.
    if (!image || !(scale >= 1.0 / 65536) || !std::isfinite(scale) || !std::isfinite(angle)) return;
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
    noteDrawn(bx1, by1, bx2, by2);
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
            uint32_t* dst = target + py * W;
            for (int px = bx1; px < bx2; ++px, u += stepU, v += stepV) {
                const long long iu = u >> 32, iv = v >> 32;
                if (iu < 0 || iu >= w || iv < 0 || iv >= h) continue;
                op(dst[px], image->pixels[size_t(iv * w + iu)]);
            }
        }
    });
}
