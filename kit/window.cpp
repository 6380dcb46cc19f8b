// The window backend: an SDL window that shows the canvas scaled with its aspect kept,
// 60 frames per second by vsync on a 60 Hz display and by the kit's own pacing elsewhere,
// the mouse in game pixels, and Alt+Enter / F11 for desktop fullscreen.
#include "kit/frame_pacer.h"
#include "kit/kit_internal.h"
#include "kit/window_math.h"

#include <SDL.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

// Window state. Owner: this file; from kitWindowStart to kitWindowShutdown.
struct WindowState {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    bool vsync = false;          // presenting waits for the display's 60 Hz refresh
    bool ownPacing = true;       // kitFlip waits for the next 1/60 s itself
    FramePacer pacer;
    VsyncWatch watch;
    SDL_ScaleMode scaleMode = SDL_ScaleModeLinear;
    bool scaleModeSet = false;
};
WindowState win;

int64_t nowNanos() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Sleeps until just before the deadline (the kernel's timers are precise to tens of
// microseconds) and spins only the last fraction of a millisecond.
void waitNanos(int64_t wait) {
    if (wait <= 0) return;
    const int64_t until = nowNanos() + wait;
    constexpr int64_t SpinNanos = 300000;
    if (wait > SpinNanos) std::this_thread::sleep_for(std::chrono::nanoseconds(wait - SpinNanos));
    while (nowNanos() < until) {
    }
}

void toggleFullscreen() {
    const Uint32 flags = SDL_GetWindowFlags(win.window);
    const bool full = (flags & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
    // Desktop fullscreen never changes the player's display mode.
    SDL_SetWindowFullscreen(win.window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

SDL_Scancode scancodeOf(KitKey key) {
    switch (key) {
        case KitKeyLeft: return SDL_SCANCODE_LEFT;
        case KitKeyRight: return SDL_SCANCODE_RIGHT;
        case KitKeyUp: return SDL_SCANCODE_UP;
        case KitKeyDown: return SDL_SCANCODE_DOWN;
        case KitKeyW: return SDL_SCANCODE_W;
        case KitKeyA: return SDL_SCANCODE_A;
        case KitKeyS: return SDL_SCANCODE_S;
        case KitKeyD: return SDL_SCANCODE_D;
        case KitKeyZ: return SDL_SCANCODE_Z;
        case KitKeyBackspace: return SDL_SCANCODE_BACKSPACE;
        case KitKeyH: return SDL_SCANCODE_H;
        default: return SDL_SCANCODE_UNKNOWN;
    }
}

}  // namespace

int kitWindowStart() {
    // The window's class (X11 WM_CLASS) and app id (Wayland) name the desktop entry, so that
    // docks and task switchers match the running window to it. A value the user set wins.
    setenv("SDL_VIDEO_X11_WMCLASS", KitDesktopId, 0);
    setenv("SDL_VIDEO_WAYLAND_WMCLASS", KitDesktopId, 0);
    const int saved = kitSilenceStderr();
    const int failed = SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    kitRestoreStderr(saved);
    if (failed != 0) {
        std::fprintf(stderr, "pebblor: cannot open a window: %s\n", SDL_GetError());
        return -1;
    }
    // Without a display SDL falls back to drawing nowhere; a game nobody can see is no start.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (driver && (!std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy")) &&
        !(asked && std::strstr(asked, driver))) {
        std::fprintf(stderr, "pebblor: cannot open a window: no display found (is DISPLAY set?)\n");
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return -1;
    }
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (!kit.windowed) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    win = {};
    win.window = SDL_CreateWindow(kit.caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, KitScreenWidth,
                                  KitScreenHeight, flags);
    if (!win.window) {
        std::fprintf(stderr, "pebblor: cannot open a window: %s\n", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return -1;
    }
    // Vsync paces the game only where the display really runs at the game's 60 Hz.
    SDL_DisplayMode mode{};
    const int display = SDL_GetWindowDisplayIndex(win.window);
    const bool sixtyHz = display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 &&
                         mode.refresh_rate >= 59 && mode.refresh_rate <= 61 && kit.refreshHz == 60;
    win.renderer = SDL_CreateRenderer(win.window, -1,
                                      SDL_RENDERER_ACCELERATED | (sixtyHz ? SDL_RENDERER_PRESENTVSYNC : 0));
    if (!win.renderer) win.renderer = SDL_CreateRenderer(win.window, -1, SDL_RENDERER_SOFTWARE);
    if (win.renderer) {
        win.texture = SDL_CreateTexture(win.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                        KitScreenWidth, KitScreenHeight);
    }
    if (!win.renderer || !win.texture) {
        std::fprintf(stderr, "pebblor: cannot draw into the window: %s\n", SDL_GetError());
        kitWindowShutdown();
        return -1;
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(win.renderer, &info);
    win.vsync = sixtyHz && (info.flags & SDL_RENDERER_PRESENTVSYNC);
    win.ownPacing = !win.vsync;
    win.pacer.framesPerSecond = kit.refreshHz;
    kitLog("kit: display %d Hz, %s\n", mode.refresh_rate, win.vsync ? "vsync" : "own pacing");
    SDL_SetWindowMinimumSize(win.window, KitScreenWidth / 4, KitScreenHeight / 4);
    return 0;
}

void kitWindowShutdown() {
    if (win.texture) SDL_DestroyTexture(win.texture);
    if (win.renderer) SDL_DestroyRenderer(win.renderer);
    if (win.window) SDL_DestroyWindow(win.window);
    win = {};
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

int kitWindowProcessMessages() {
    int quit = 0;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
            case SDL_QUIT: quit = 1; break;
            case SDL_MOUSEWHEEL: {
                // Precise wheels send fractions of a notch: count them in 1/120 units.
                float notches = event.wheel.preciseY;
                if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
                kitWheelAddUnits(int(std::lround(notches * 120.0f)));
                break;
            }
            case SDL_MOUSEBUTTONDOWN:
                // Latched until the frame's sample: a click shorter than a frame is not lost.
                if (event.button.button == SDL_BUTTON_LEFT) kit.latchedButtons |= KitMouseLeft;
                if (event.button.button == SDL_BUTTON_RIGHT) kit.latchedButtons |= KitMouseRight;
                break;
            case SDL_KEYDOWN: {
                const SDL_Scancode code = event.key.keysym.scancode;
                for (int key = 0; key < KitKeyCount; ++key)
                    if (scancodeOf(KitKey(key)) == code) kit.latchedKeys |= 1u << key;
                const bool altEnter = (code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER) &&
                                      (event.key.keysym.mod & KMOD_ALT);
                if (!event.key.repeat && (code == SDL_SCANCODE_F11 || altEnter)) toggleFullscreen();
                // Any other fresh key press (a demo ends on any key, not only the game's own).
                else if (!event.key.repeat) kit.anyKeyPressed = true;
                break;
            }
            default: break;
        }
    }
    return quit;
}

void kitWindowPresent() {
    if (!win.renderer) return;
    SDL_UpdateTexture(win.texture, nullptr, kitCanvas, KitScreenWidth * 4);
    int outW = 0, outH = 0;
    SDL_GetRendererOutputSize(win.renderer, &outW, &outH);   // real pixels: sharp on HiDPI
    const Letterbox box = letterboxFor(outW, outH);
    // Whole multiples stay crisp; other sizes are smoothed rather than unevenly doubled.
    const SDL_ScaleMode wanted = (box.width % KitScreenWidth == 0) ? SDL_ScaleModeNearest : SDL_ScaleModeLinear;
    if (wanted != win.scaleMode || !win.scaleModeSet) {
        win.scaleModeSet = true;
        SDL_SetTextureScaleMode(win.texture, wanted);
        win.scaleMode = wanted;
    }
    SDL_SetRenderDrawColor(win.renderer, 0, 0, 0, 255);
    SDL_RenderClear(win.renderer);
    const SDL_Rect target{box.x, box.y, box.width, box.height};
    SDL_RenderCopy(win.renderer, win.texture, nullptr, &target);
    if (win.ownPacing) waitNanos(framePacerWait(win.pacer, nowNanos()));
    else waitNanos(vsyncWatchFloorWait(win.watch, nowNanos()));
    SDL_RenderPresent(win.renderer);
    if (win.vsync && !vsyncWatchFlip(win.watch, nowNanos())) {
        // Flips come faster than 60 Hz: this vsync does not pace the game. Pace it ourselves.
        win.vsync = false;
        win.ownPacing = true;
        SDL_RenderSetVSync(win.renderer, 0);
        kitLog("kit: vsync runs faster than 60 Hz, pacing the frames instead\n");
    }
}

void kitWindowShowCaption() {
    if (win.window) SDL_SetWindowTitle(win.window, kit.caption.c_str());
}

void kitWindowSetIcon(const KitImage& icon) {
    if (!win.window || icon.width <= 0 || icon.height <= 0) return;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(icon.pixels.data()), icon.width,
                                                              icon.height, 32, icon.width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!surface) return;
    SDL_SetWindowIcon(win.window, surface);   // SDL copies the pixels
    SDL_FreeSurface(surface);
}

void kitWindowShowPointer(bool show) { SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE); }

void kitWindowMouse(int* x, int* y, int* buttons) {
    int wx = 0, wy = 0;
    const Uint32 state = SDL_GetMouseState(&wx, &wy);
    if (SDL_GetMouseFocus() != win.window) {
        // Outside the window SDL keeps the last position inside: ask the desktop instead.
        int gx = 0, gy = 0, left = 0, top = 0;
        SDL_GetGlobalMouseState(&gx, &gy);
        SDL_GetWindowPosition(win.window, &left, &top);
        wx = gx - left;
        wy = gy - top;
    }
    // The polled state is in window units, not in the picture's pixels: undo the letterbox.
    int winW = 0, winH = 0;
    SDL_GetWindowSize(win.window, &winW, &winH);
    windowToGame(letterboxFor(winW, winH), wx, wy, x, y);
    *buttons = ((state & SDL_BUTTON_LMASK) ? KitMouseLeft : 0) | ((state & SDL_BUTTON_RMASK) ? KitMouseRight : 0);
}

bool kitWindowKeyDown(KitKey key) {
    const Uint8* keys = SDL_GetKeyboardState(nullptr);
    const SDL_Scancode code = scancodeOf(key);
    return keys && code != SDL_SCANCODE_UNKNOWN && keys[code];
}
