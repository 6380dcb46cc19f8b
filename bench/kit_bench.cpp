// Frame cost of the software canvas on the headless kit: an empty frame, and the terrain pass's
// worst case (1000 filled cells, 1000 outlines at opacity 128, 1000 blend switches and 1000
// 32 x 32 pictures with alpha), plus each kind of drawing on its own.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

#include "kit/kit.h"
#include "kit/kit_internal.h"

namespace {

// A 32 x 32 picture like the game's pieces: opaque body, transparent corners, soft edge.
int pieceImage() {
    KitImage image;
    image.width = image.height = 32;
    image.pixels.resize(32 * 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const double dx = x - 15.5, dy = y - 15.5;
            const double r = std::sqrt(dx * dx + dy * dy);
            const uint32_t alpha = r < 14 ? 255 : (r < 16 ? uint32_t((16 - r) * 127) : 0);
            image.pixels[size_t(y) * 32 + x] = (alpha << 24) | kitColour(40 + x * 6, 90 + y * 4, 200);
        }
    return kitAddImage(std::move(image));
}

// Starts the headless kit for a benchmark, and shuts it down after only if it started it: other
// benchmarks of this program may keep the kit (and their pictures) up.
struct HeadlessKit {
    bool started = false;
    HeadlessKit() {
        if (kit.started) return;
        kitSelectBackend(KitBackend::Headless);
        started = kitStart() == 0;
    }
    ~HeadlessKit() {
        kitSetBlendMode(KitBlendNone, 0);
        if (started) kitShutdown();
    }
};

void cellAt(int i, int* x, int* y) {
    *x = (i % 25) * 32;
    *y = ((i / 25) % 20) * 32;
}

void BM_EmptyFrame(benchmark::State& state) {
    HeadlessKit headless;
    for (auto _ : state) {
        kitClear();
        kitFlip();
        benchmark::DoNotOptimize(kitCanvasPixels()[0]);
    }
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMicrosecond);

void BM_TerrainWorstCaseFrame(benchmark::State& state) {
    HeadlessKit headless;
    const int image = pieceImage();
    for (auto _ : state) {
        kitClear();
        for (int i = 0; i < 1000; ++i) {
            int x, y;
            cellAt(i, &x, &y);
            kitDrawBox(x, y, x + 32, y + 32, kitColour(i & 255, 128, 255 - (i & 255)), true);
        }
        for (int i = 0; i < 1000; ++i) {
            int x, y;
            cellAt(i, &x, &y);
            kitSetBlendMode(KitBlendAlpha, 128);   // each outline switches blending on and off again
            kitDrawBox(x, y, x + 32, y + 32, kitColour(255, 255, 255), false);
            kitSetBlendMode(KitBlendNone, 0);
        }
        for (int i = 0; i < 1000; ++i) {
            int x, y;
            cellAt(i, &x, &y);
            kitDrawImage(x, y, image, true);
        }
        kitFlip();
        benchmark::DoNotOptimize(kitCanvasPixels()[0]);
    }
}
BENCHMARK(BM_TerrainWorstCaseFrame)->Unit(benchmark::kMicrosecond);

void BM_FilledBoxes1000(benchmark::State& state) {
    HeadlessKit headless;
    const int opacity = int(state.range(0));
    for (auto _ : state) {
        kitSetBlendMode(opacity == 255 ? KitBlendNone : KitBlendAlpha, opacity);
        for (int i = 0; i < 1000; ++i) {
            int x, y;
            cellAt(i, &x, &y);
            kitDrawBox(x, y, x + 32, y + 32, kitColour(i & 255, 90, 30), true);
        }
        kitSetBlendMode(KitBlendNone, 0);
        benchmark::DoNotOptimize(kitCanvasPixels()[0]);
    }
}
BENCHMARK(BM_FilledBoxes1000)->Arg(255)->Arg(128)->Unit(benchmark::kMicrosecond);

void BM_Images1000(benchmark::State& state) {
    HeadlessKit headless;
    const int image = pieceImage();
    const bool transparent = state.range(0) != 0;
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            int x, y;
            cellAt(i, &x, &y);
            kitDrawImage(x, y, image, transparent);
        }
        benchmark::DoNotOptimize(kitCanvasPixels()[0]);
    }
}
BENCHMARK(BM_Images1000)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_FullScreenFade(benchmark::State& state) {
    HeadlessKit headless;
    for (auto _ : state) {
        kitSetBlendMode(KitBlendAlpha, 80);
        kitDrawBox(0, 0, 800, 640, 0, true);
        kitSetBlendMode(KitBlendNone, 0);
        benchmark::DoNotOptimize(kitCanvasPixels()[0]);
    }
}
BENCHMARK(BM_FullScreenFade)->Unit(benchmark::kMicrosecond);

void BM_RotatedScaledImages100(benchmark::State& state) {
    HeadlessKit headless;
    const int image = pieceImage();
    double angle = 0;
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i) {
            int x, y;
            cellAt(i * 5, &x, &y);
            kitDrawImageRotated(x + 16, y + 16, 1.5, angle + i * 0.1, image, true);
        }
        angle += std::numbers::pi / 90;
        benchmark::DoNotOptimize(kitCanvasPixels()[0]);
    }
}
BENCHMARK(BM_RotatedScaledImages100)->Unit(benchmark::kMicrosecond);

void BM_StretchedFullScreen(benchmark::State& state) {
    HeadlessKit headless;
    const int image = pieceImage();
    for (auto _ : state) {
        kitDrawImageStretched(0, 0, 800, 640, image, false);
        benchmark::DoNotOptimize(kitCanvasPixels()[0]);
    }
}
BENCHMARK(BM_StretchedFullScreen)->Unit(benchmark::kMicrosecond);

}  // namespace
