// The platform layer: window, frame pacing, drawing, images, sound, input, random numbers.
// Only kit/ includes SDL. Game code sees this header and nothing of the platform.
//
// Two backends share one software canvas (800 x 640, 0xAARRGGBB), so a frame drawn in a
// window and a frame drawn headless are the same pixels:
//   - KitBackend::Window: an SDL2 window; the canvas is shown scaled and letterboxed.
//   - KitBackend::Headless: no window, no audio device; input is injected, sound is recorded.
#pragma once
#include <cstdint>
#include <vector>

enum class KitBackend { Window, Headless };

// Keys the game tests. Bound by scan code (physical position), not by layout.
enum KitKey {
    KitKeyLeft, KitKeyRight, KitKeyUp, KitKeyDown, KitKeyW, KitKeyA, KitKeyS, KitKeyD,
    KitKeyZ, KitKeyBackspace, KitKeyH,   // undo, undo, demo of the solution
    KitKeyCount
};

// Mouse button bits as the game reads them.
constexpr int KitMouseLeft = 1;
constexpr int KitMouseRight = 2;

constexpr int KitScreenWidth = 800;
constexpr int KitScreenHeight = 640;

// ---- set-up and frame -------------------------------------------------------------------
void kitSelectBackend(KitBackend backend);          // before kitStart; default Window
void kitSetWindowed(bool windowed);
void kitSetCaption(const char* caption);
void kitSetScreenMode(int width, int height, int bitsPerPixel, int refreshHz);
void kitSetLogFile(bool on);                         // the kit's log (standard error); off = silent
void kitLog(const char* format, ...);                // writes to the log when it is on
int kitStart();                                      // 0, or -1 on failure
void kitUseBackBuffer();                             // drawing goes to the canvas, which the flip shows
void kitShowPointer(bool show);
// The picture docks and task switchers show for the window (read through the file layer like
// every picture). Does nothing headless, or when the picture cannot be read.
void kitSetWindowIcon(const char* path);
int kitProcessMessages();                            // 0, or -1 once the window is closed
void kitClear();                                     // clears the drawing target (the canvas) to black
void kitFlip();                                      // shows the canvas, paced to 60 frames per second
void kitShutdown();
// For the performance probe: frames shown by the window so far and the time spent showing them
// (upload, scaling and present; not the wait for the frame's slot), and whether the window shows
// them through its own pixel buffer (true) or a GPU renderer (false). Zeros headless.
void kitPresentTotals(int64_t* frames, int64_t* nanos, bool* surface);

// ---- images -----------------------------------------------------------------------------
// Handles are positive; -1 means the load failed. Drawing an invalid handle does nothing.
int kitLoadImage(const char* path);
// Cuts a sheet row by row: cell i lies in column i % columns, row i / columns.
// Writes `total` handles into `handles` (each -1 on failure); returns 0 or -1.
int kitLoadImageSheet(const char* path, int total, int columns, int rows, int cellWidth, int cellHeight,
                      int* handles);
int kitImageWidth(int handle);                       // 0 for an invalid handle
int kitImageHeight(int handle);
// transparent: 1 honours the picture's alpha, 0 draws it opaque. The blend mode's opacity applies to both.
void kitDrawImage(int x, int y, int handle, bool transparent);
void kitDrawImageMirrored(int x, int y, int handle, bool transparent);
void kitDrawImageStretched(int x1, int y1, int x2, int y2, int handle, bool transparent);
// Centre (cx, cy), scale factor, angle in radians, clockwise on screen.
void kitDrawImageRotated(int cx, int cy, double scale, double angle, int handle, bool transparent);

// ---- primitives -------------------------------------------------------------------------
constexpr int KitBlendNone = 0;
constexpr int KitBlendAlpha = 1;
void kitSetBlendMode(int mode, int opacity);         // KitBlendNone, or KitBlendAlpha with opacity clamped to 0..255
uint32_t kitColour(int r, int g, int b);             // 0xRRGGBB
// Right and bottom edges exclusive; unfilled = one-pixel outline along the edges of the area.
void kitDrawBox(int x1, int y1, int x2, int y2, uint32_t colour, bool filled);
void kitDrawLine(int x1, int y1, int x2, int y2, uint32_t colour);

// ---- off-screen layers ------------------------------------------------------------------
// A layer is an off-screen picture of the canvas's size (black at first) for drawing that stays the
// same over many frames. Handles are positive, -1 when there is no memory; kitShutdown frees them.
int kitCreateLayer();
// Drawing (and kitClear) goes into the layer until kitUseBackBuffer. False for an invalid handle.
bool kitUseLayer(int layer);
// Copies the whole layer onto the drawing target as it is, whatever the blend mode. False for an
// invalid handle (nothing is drawn).
bool kitDrawLayer(int layer);

// ---- input ------------------------------------------------------------------------------
void kitGetMousePosition(int* x, int* y);            // game pixels; outside 0..799 / 0..639 when outside
int kitGetMouseButtons();                            // bit set of KitMouseLeft, KitMouseRight
int kitReadMouseWheel();                             // whole notches since the last read, remainder kept
bool kitKeyDown(KitKey key);
// A button or key that went down since the last sample reads as down, even when it is up again
// by now (a quick tap or click between two frames). Called once the frame's input has been read:
// from here on the reads show what is down and what goes down next.
void kitInputSampled();
// Whether any key at all (not only the game's, but not F11 or Alt+Enter) went down since the last
// sample, in the window. The headless backend knows only the game's keys, which the edge states show.
bool kitAnyKeyPressed();

// ---- sound ------------------------------------------------------------------------------
int kitLoadSound(const char* path, int voices);      // handle, or -1
void kitPlaySound(int handle, bool loop);            // restarts the handle's next voice in turn
void kitStopSound(int handle);                       // stops every voice of the handle
void kitSetSoundVolume(int volume, int handle);      // 0..255; gain 50 * log10(v / 255) dB; <= 0 silent

// ---- random numbers ---------------------------------------------------------------------
void kitSeedRandom(uint32_t seed);                   // the kit seeds from the clock at start
int kitRandom(int n);                                // uniform 0..n inclusive

// ---- headless backend -------------------------------------------------------------------
// The input that the next reads will see (buttons: bit set; keys: bit (1 << KitKey) per key held;
// wheel: whole notches to add to the wheel counter).
void kitHeadlessSetInput(int mouseX, int mouseY, int buttons, unsigned keys, int wheelNotches);
// Asks the next kitProcessMessages to report the window as closed.
void kitHeadlessRequestQuit();

enum class KitSoundOp { Play, PlayLoop, Stop, Volume };
struct KitSoundEvent {
    int handle;
    KitSoundOp op;
    int value;   // volume for Volume, the voice used for Play / PlayLoop
};
// Sound calls recorded by the headless backend since the last take (and every backend's voice choice).
std::vector<KitSoundEvent> kitTakeSoundEvents();

// The canvas: 800 x 640 pixels, 0xAARRGGBB, row by row.
const uint32_t* kitCanvasPixels();
bool kitSaveCanvasPng(const char* path);             // true on success
