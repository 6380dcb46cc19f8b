// What the kit's own files share: the canvas, the blend state, the image table, the backend.
// Not for game code (it sees kit/kit.h only). No SDL or browser headers here either: those parts
// stay in their .cpp files.
#pragma once
#include "kit/kit.h"

#include <cstdint>
#include <string>
#include <vector>

// The desktop entry's id, which the window's class names (packaging/org.pebblor.Pebblor.desktop).
constexpr const char* KitDesktopId = "org.pebblor.Pebblor";

// One decoded picture, 0xAARRGGBB with straight (not premultiplied) alpha.
struct KitImage {
    int width = 0;
    int height = 0;
    bool opaque = false;              // every pixel has alpha 255: the transparency flag changes nothing
    std::vector<uint32_t> pixels;     // row by row
};

// The kit's whole state. Owner: kit/; lives from kitStart to kitShutdown (the settings before it).
struct KitState {
    KitBackend backend = KitBackend::Window;
    bool started = false;
    bool logOn = true;
    bool windowed = true;
    std::string caption;
    int refreshHz = 60;

    // Blend mode: 0 none, 1 alpha with opacity 0..255.
    int blendMode = KitBlendNone;
    int opacity = 255;

    // Headless input.
    int headlessMouseX = 0, headlessMouseY = 0, headlessButtons = 0;
    unsigned headlessKeys = 0;
    bool quitRequested = false;

    // Buttons (bit set) and keys (bit 1 << KitKey) that went down since the last sample, in
    // either backend. The reads report them as down, so that a press released again before
    // the frame's sample still counts for one frame.
    int latchedButtons = 0;
    unsigned latchedKeys = 0;
    bool anyKeyPressed = false;     // some key went down since the last sample (any key at all)
};
extern KitState kit;

extern uint32_t kitCanvas[KitScreenWidth * KitScreenHeight];
// Carries out a clear of the canvas that kitClear left due; call before reading kitCanvas.
void kitFinishCanvas();

// Image table: handle h is images[h - 1]. Null for an invalid handle.
const KitImage* kitImageOf(int handle);
int kitAddImage(KitImage&& image);
void kitForgetImages();
// Decodes a PNG file's bytes to 0xAARRGGBB (the backend's decoder: SDL_image on the desktop,
// stb_image in the browser). False when the bytes are no picture.
bool kitDecodePng(const uint8_t* bytes, size_t size, KitImage& out);
// Frees every layer and sends drawing back to the canvas (kitShutdown).
void kitForgetLayers();

// Library chatter on standard error (sound servers, display probes) hidden while a subsystem
// starts, so that the player sees the kit's one line about it. Returns the saved descriptor.
int kitSilenceStderr();
void kitRestoreStderr(int saved);

// Sound set-up and shut-down (kit/sound.cpp), called by kitStart / kitShutdown.
void kitStartSound(bool openDevice);
void kitStopAllSound();
// Sounds in the mixer's own format whose samples take at least this many bytes stay in their file
// and stream as they play; shorter ones, and every other format, are decoded into memory whole.
// For tests and benchmarks (0: stream every such sound; SIZE_MAX: none). Applies to later loads.
constexpr size_t KitSoundStreamFromDefault = 256 * 1024;
void kitSetSoundStreamFrom(size_t bytes);

// The window backend (kit/window.cpp on the desktop, kit/web/web_window.cpp in the browser).
int kitWindowStart();
int kitWindowProcessMessages();
void kitWindowPresent();
void kitWindowPresentTotals(int64_t* frames, int64_t* nanos, bool* surface);
void kitWindowShutdown();
void kitWindowShowPointer(bool show);
void kitWindowShowCaption();           // the caption set after start-up
void kitWindowSetIcon(const KitImage& icon);
void kitWindowMouse(int* x, int* y, int* buttons);
bool kitWindowKeyDown(KitKey key);
void kitWheelAddUnits(int units);     // the wheel counter (1/120 notch units) that kitReadMouseWheel reads
