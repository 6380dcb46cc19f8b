// The kit's set-up, frame, input and random numbers, and the switch between the window and the
// headless backend. The SDL window itself lives in kit/window.cpp.
#include "kit/kit_internal.h"
#include "kit/window_math.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <random>

#include <fcntl.h>
#include <unistd.h>

KitState kit;

namespace {
std::mt19937 randomEngine;
WheelCounter wheel;
}  // namespace

void kitSelectBackend(KitBackend backend) {
    if (!kit.started) kit.backend = backend;
}
void kitSetWindowed(bool windowed) { kit.windowed = windowed; }
void kitSetCaption(const char* caption) {
    kit.caption = caption ? caption : "";   // a copy: the caller's text may not last
    if (kit.started && kit.backend == KitBackend::Window) kitWindowShowCaption();
}
void kitSetScreenMode(int, int, int, int refreshHz) {
    // The canvas is always 800 x 640 x 32; only the refresh rate is the game's to choose.
    kit.refreshHz = refreshHz > 0 ? refreshHz : 60;
}
void kitSetLogFile(bool on) { kit.logOn = on; }

void kitLog(const char* format, ...) {
    if (!kit.logOn || !format) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}

int kitSilenceStderr() {
    std::fflush(stderr);
    const int saved = dup(2);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved >= 0 && null >= 0) dup2(null, 2);
    if (null >= 0) close(null);
    return saved;
}

void kitRestoreStderr(int saved) {
    if (saved < 0) return;
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
}

int kitStart() {
    if (kit.started) return 0;
    kit.blendMode = KitBlendNone;
    kit.opacity = 255;
    kit.quitRequested = false;
    kit.headlessMouseX = kit.headlessMouseY = kit.headlessButtons = 0;
    kit.headlessKeys = 0;
    kit.latchedButtons = 0;
    kit.latchedKeys = 0;
    kit.anyKeyPressed = false;
    wheel = {};
    kitClear();
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    kitSeedRandom(uint32_t(millis.count()));
    if (kit.backend == KitBackend::Window) {
        if (kitWindowStart() != 0) return -1;
        kitStartSound(true);
    } else {
        kitStartSound(false);
    }
    kit.started = true;
    return 0;
}

void kitShowPointer(bool show) {
    if (kit.started && kit.backend == KitBackend::Window) kitWindowShowPointer(show);
}

int kitProcessMessages() {
    if (!kit.started) return -1;
    if (kit.backend == KitBackend::Window) {
        if (kitWindowProcessMessages() != 0) kit.quitRequested = true;
    }
    return kit.quitRequested ? -1 : 0;
}

void kitFlip() {
    kitFinishCanvas();   // a frame with nothing drawn after its clear shows black
    if (kit.started && kit.backend == KitBackend::Window) kitWindowPresent();
}

void kitPresentTotals(int64_t* frames, int64_t* nanos, bool* surface) {
    int64_t f = 0, n = 0;
    bool s = false;
    if (kit.started && kit.backend == KitBackend::Window) kitWindowPresentTotals(&f, &n, &s);
    if (frames) *frames = f;
    if (nanos) *nanos = n;
    if (surface) *surface = s;
}

void kitShutdown() {
    if (!kit.started) return;
    kitStopAllSound();
    kitForgetImages();
    kitForgetLayers();
    if (kit.backend == KitBackend::Window) kitWindowShutdown();
    kit.started = false;
}

// ---- input ------------------------------------------------------------------------------

void kitGetMousePosition(int* x, int* y) {
    int mx = 0, my = 0, buttons = 0;
    if (kit.backend == KitBackend::Headless) {
        mx = kit.headlessMouseX;
        my = kit.headlessMouseY;
    } else if (kit.started) {
        kitWindowMouse(&mx, &my, &buttons);
    }
    if (x) *x = mx;
    if (y) *y = my;
}

int kitGetMouseButtons() {
    if (kit.backend == KitBackend::Headless) return kit.headlessButtons | kit.latchedButtons;
    if (!kit.started) return 0;
    int mx, my, buttons = 0;
    kitWindowMouse(&mx, &my, &buttons);
    return buttons | kit.latchedButtons;
}

int kitReadMouseWheel() { return wheelTakeNotches(wheel); }
void kitWheelAddUnits(int units) { wheelAdd(wheel, units); }

bool kitKeyDown(KitKey key) {
    if (key < 0 || key >= KitKeyCount) return false;
    if ((kit.latchedKeys >> key) & 1u) return true;
    if (kit.backend == KitBackend::Headless) return (kit.headlessKeys >> key) & 1u;
    return kit.started && kitWindowKeyDown(key);
}

bool kitAnyKeyPressed() { return kit.anyKeyPressed; }

void kitInputSampled() {
    kit.latchedButtons = 0;
    kit.latchedKeys = 0;
    kit.anyKeyPressed = false;
}

void kitHeadlessSetInput(int mouseX, int mouseY, int buttons, unsigned keys, int wheelNotches) {
    kit.headlessMouseX = mouseX;
    kit.headlessMouseY = mouseY;
    kit.headlessButtons = buttons;
    kit.headlessKeys = keys;
    // As the window's press events do: what goes down counts until the next sample.
    kit.latchedButtons |= buttons & (KitMouseLeft | KitMouseRight);
    kit.latchedKeys |= keys & ((1u << KitKeyCount) - 1);
    if (wheelNotches) wheelAdd(wheel, wheelNotches * 120);
}

void kitHeadlessRequestQuit() { kit.quitRequested = true; }

// ---- random numbers ---------------------------------------------------------------------

void kitSeedRandom(uint32_t seed) { randomEngine.seed(seed); }

int kitRandom(int n) {
    if (n <= 0) return 0;
    // Rejection sampling on the raw 32-bit output: the engine's numbers are the same in every
    // standard library, and this mapping is ours, so a seed gives the same values everywhere.
    const uint64_t range = uint64_t(n) + 1;
    const uint64_t limit = (uint64_t(1) << 32) - ((uint64_t(1) << 32) % range);
    for (;;) {
        const uint64_t x = randomEngine();
        if (x < limit) return int(x % range);
    }
}
