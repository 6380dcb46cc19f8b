// Placeholder kit until the SDL and headless backends land. Delete when kit/ is implemented.
#include "kit/kit.h"
#include <cstdarg>
// Answers the kit's calls without a window, sound or kept state: settings and drawing do nothing,
// loads and start-up report failure, and input reads as idle.
void kitSelectBackend(KitBackend) {}
void kitSetWindowed(bool) {}
void kitSetCaption(const char*) {}
void kitSetScreenMode(int, int, int, int) {}
void kitSetLogFile(bool) {}
void kitLog(const char*, ...) {}
int kitStart() { return -1; }
void kitUseBackBuffer() {}
void kitShowPointer(bool) {}
// -1 means the window is closed, so a loop that runs while this returns 0 ends on its first check.
int kitProcessMessages() { return -1; }
void kitClear() {}
void kitFlip() {}
void kitShutdown() {}
int kitLoadImage(const char*) { return -1; }
int kitLoadImageSheet(const char*, int total, int, int, int, int, int* handles) {
    // Every entry gets the invalid handle -1, so the caller's array never keeps stale values; it
    // must have room for total entries.
    for (int i = 0; i < total; ++i) handles[i] = -1;
    return -1;
}
int kitImageWidth(int) { return 0; }
int kitImageHeight(int) { return 0; }
void kitDrawImage(int, int, int, bool) {}
void kitDrawImageMirrored(int, int, int, bool) {}
void kitDrawImageStretched(int, int, int, int, int, bool) {}
void kitDrawImageRotated(int, int, double, double, int, bool) {}
void kitSetBlendMode(int, int) {}
// Packs without masking, so each part must be within 0..255: (255, 128, 0) gives 0xFF8000, but g =
// 256 would spill into red.
uint32_t kitColour(int r, int g, int b) { return (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b); }
void kitDrawBox(int, int, int, int, uint32_t, bool) {}
void kitDrawLine(int, int, int, int, uint32_t) {}
void kitGetMousePosition(int* x, int* y) { *x = 0; *y = 0; }
int kitGetMouseButtons() { return 0; }
int kitReadMouseWheel() { return 0; }
bool kitKeyDown(KitKey) { return false; }
int kitLoadSound(const char*, int) { return -1; }
void kitPlaySound(int, bool) {}
void kitStopSound(int) {}
void kitSetSoundVolume(int, int) {}
void kitSeedRandom(uint32_t) {}
int kitRandom(int) { return 0; }
void kitHeadlessSetInput(int, int, int, unsigned, int) {}
void kitHeadlessRequestQuit() {}
std::vector<KitSoundEvent> kitTakeSoundEvents() { return {}; }
// One static zero pixel keeps the pointer non-null and valid after return; only index 0 may be
// read.
const uint32_t* kitCanvasPixels() { static uint32_t none[1]; return none; }
bool kitSaveCanvasPng(const char*) { return false; }
