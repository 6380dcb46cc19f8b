// The window backend: an SDL window that shows the canvas scaled with its aspect kept,
// 60 frames per second by vsync on a 60 Hz display and by the kit's own pacing elsewhere,
// the mouse in game pixels, and Alt+Enter / F11 for desktop fullscreen.
//
// Two ways to the screen: a GPU renderer (streaming texture, vsync), or, where the only renderer
// would be software GL (no GPU, a virtual machine, a remote desktop), the window's own pixel
// buffer with the kit's own scaling, which costs a fraction of it.
#include "kit/frame_pacer.h"
#include "kit/kit_internal.h"
#include "kit/present_scale.h"
#include "kit/window_math.h"
#include "kit/window_x11.h"

#include <SDL.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

namespace {

// Window state. Owner: this file; from kitWindowStart to kitWindowShutdown.
struct WindowState {
    SDL_Window* window = nullptr;
    PresentPath path = PresentPath::Accelerated;
    SDL_Renderer* renderer = nullptr;   // the accelerated path
    SDL_Texture* texture = nullptr;
    ScaleMap columns, rows;             // the surface path's scaling
    std::vector<uint32_t> staging;      // the surface path, for a surface not in the canvas's format
    bool vsync = false;          // presenting waits for the display's 60 Hz refresh
    bool ownPacing = true;       // kitFlip waits for the next 1/60 s itself
    FramePacer pacer;
    VsyncWatch watch;
    SDL_ScaleMode scaleMode = SDL_ScaleModeLinear;
    bool scaleModeSet = false;
    // The window that fullscreen came from, restored when it ends.
    bool haveWindowed = false;
    int windowedX = 0, windowedY = 0, windowedW = 0, windowedH = 0;
    // Frames in a row in which SDL's idea of the window's size was not the real one.
    int sizeMismatchFrames = 0;
    // Time spent showing frames (not waiting for their slot), for the performance probe.
    int64_t presentedFrames = 0, presentNanos = 0;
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

// Alt+Enter / F11. Desktop fullscreen never changes the player's display mode. On a bare X
// server (no window manager) nobody would carry the request out, and SDL would take the window
// for the display's size all the same: the toggle then leaves the window as it is.
void toggleFullscreen() {
    const Uint32 flags = SDL_GetWindowFlags(win.window);
    if (flags & SDL_WINDOW_FULLSCREEN) {
        SDL_SetWindowFullscreen(win.window, 0);
        if (win.haveWindowed) {   // back to the window it came from
            SDL_SetWindowSize(win.window, win.windowedW, win.windowedH);
            SDL_SetWindowPosition(win.window, win.windowedX, win.windowedY);
        }
        return;
    }
    if (x11FullscreenSupported(win.window) == 0) {
        kitLog("kit: no window manager carries out fullscreen here: staying in the window\n");
        return;
    }
    SDL_GetWindowPosition(win.window, &win.windowedX, &win.windowedY);
    SDL_GetWindowSize(win.window, &win.windowedW, &win.windowedH);
    win.haveWindowed = true;
    SDL_SetWindowFullscreen(win.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
}

// Frames a size change may take to arrive before the kit takes the window as it really is.
constexpr int SizeSettleFrames = 30;

// True when SDL's idea of the window's size is the real one, so that a frame drawn for it shows
// whole. A change still on its way (a resize, fullscreen being granted) holds the last picture for
// a few frames; one that never comes (fullscreen refused) is undone, so that SDL, the letterbox and
// the mouse follow the window the player sees.
bool windowSizeSettled() {
    int realW = 0, realH = 0, sdlW = 0, sdlH = 0;
    if (!x11WindowSize(win.window, &realW, &realH)) return true;   // only X11 can tell: trust SDL
    SDL_GetWindowSize(win.window, &sdlW, &sdlH);
    if (realW == sdlW && realH == sdlH) {
        win.sizeMismatchFrames = 0;
        return true;
    }
    if (++win.sizeMismatchFrames < SizeSettleFrames) return false;
    kitLog("kit: the window stays %d x %d (SDL took it for %d x %d)\n", realW, realH, sdlW, sdlH);
    if (SDL_GetWindowFlags(win.window) & SDL_WINDOW_FULLSCREEN) SDL_SetWindowFullscreen(win.window, 0);
    SDL_SetWindowSize(win.window, realW, realH);
    win.sizeMismatchFrames = 0;
    return false;
}

// The window size the mouse position is measured in: the real one where SDL's may lag behind.
void windowUnits(int* width, int* height) {
    if (!x11WindowSize(win.window, width, height)) SDL_GetWindowSize(win.window, width, height);
}

// Whether this machine has a GPU the kernel drives (Linux: a DRM device). Without one, every
// OpenGL renderer is software, and loading it costs start-up time and memory for nothing.
bool gpuDevicePresent() {
#if defined(__linux__)
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("card", 0) == 0 || name.rfind("renderD", 0) == 0) return true;
    }
    return false;
#else
    return true;
#endif
}

// Whether the renderer draws in software: SDL's own software renderer, or OpenGL on a software rasterizer.
bool rendererIsSoftware(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name) return false;
    if (!std::strcmp(info.name, "software")) return true;
    if (std::strncmp(info.name, "opengl", 6) != 0) return false;
    using GetString = const unsigned char* (*)(unsigned int);
    const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    constexpr unsigned int GlRenderer = 0x1F01;
    const unsigned char* name = getString ? getString(GlRenderer) : nullptr;
    kitLog("kit: renderer %s on %s\n", info.name, name ? reinterpret_cast<const char*>(name) : "(unknown)");
    return isSoftwareGlRenderer(reinterpret_cast<const char*>(name));
}

SDL_Window* createWindow() {
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (!kit.windowed) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_Window* window = SDL_CreateWindow(kit.caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          KitScreenWidth, KitScreenHeight, flags);
    if (window) SDL_SetWindowMinimumSize(window, KitScreenWidth / 4, KitScreenHeight / 4);
    return window;
}

void destroyRenderer() {
    if (win.texture) SDL_DestroyTexture(win.texture);
    if (win.renderer) SDL_DestroyRenderer(win.renderer);
    win.texture = nullptr;
    win.renderer = nullptr;
}

bool startRenderer(Uint32 flags) {
    win.renderer = SDL_CreateRenderer(win.window, -1, flags);
    if (win.renderer) {
        win.texture = SDL_CreateTexture(win.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                        KitScreenWidth, KitScreenHeight);
    }
    if (win.renderer && win.texture) return true;
    destroyRenderer();
    return false;
}

// The window's own pixel buffer, filled by the kit and sent to the screen as it is (on X11 through
// shared memory), never through a GL texture.
bool startSurface() {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    return SDL_GetWindowSurface(win.window) != nullptr;
}

// Picks the way to the screen (see the top of the file). PEBBLOR_PRESENT forces either one.
bool startPresenting(bool sixtyHz) {
    PresentPath forced = PresentPath::Accelerated;
    const bool isForced = forcedPresentPath(std::getenv("PEBBLOR_PRESENT"), &forced);
    const Uint32 accelerated = SDL_RENDERER_ACCELERATED | (sixtyHz ? SDL_RENDERER_PRESENTVSYNC : 0);
    if (isForced && forced == PresentPath::Accelerated) {
        win.path = PresentPath::Accelerated;
        return startRenderer(accelerated) || startRenderer(SDL_RENDERER_SOFTWARE);
    }
    const bool trySurface = isForced || !gpuDevicePresent();
    if (!trySurface) {
        if (startRenderer(accelerated) && !rendererIsSoftware(win.renderer)) {
            win.path = PresentPath::Accelerated;
            return true;
        }
        // Software GL, or no accelerated renderer at all: a window without GL keeps the GL
        // libraries out of memory.
        destroyRenderer();
        SDL_DestroyWindow(win.window);
        SDL_GL_UnloadLibrary();
        win.window = createWindow();
        if (!win.window) return false;
    }
    win.path = PresentPath::Surface;
    if (startSurface()) return true;
    // No window surface on this system (some Wayland compositors): any renderer at all.
    win.path = PresentPath::Accelerated;
    return startRenderer(accelerated) || startRenderer(SDL_RENDERER_SOFTWARE);
}

void presentThroughRenderer() {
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
}

// Fills the window surface (re-made by SDL after every resize) with the letterboxed canvas.
// False when there is no surface to show.
bool drawIntoSurface() {
    SDL_Surface* surface = SDL_GetWindowSurface(win.window);
    if (!surface) return false;
    const Letterbox box = letterboxFor(surface->w, surface->h);
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
    // The canvas's own layout (X8R8G8B8 or A8R8G8B8, as X11 gives at 24 and 32 bits): scale straight
    // into the surface. Any other: scale into a staging buffer and let SDL convert.
    const Uint32 format = surface->format->format;
    if (format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888) {
        presentScaled(kitCanvas, KitScreenWidth, KitScreenHeight, static_cast<uint32_t*>(surface->pixels),
                      surface->pitch, surface->w, surface->h, box, win.columns, win.rows);
    } else {
        win.staging.resize(size_t(surface->w) * surface->h);
        presentScaled(kitCanvas, KitScreenWidth, KitScreenHeight, win.staging.data(), surface->w * 4, surface->w,
                      surface->h, box, win.columns, win.rows);
        SDL_ConvertPixels(surface->w, surface->h, SDL_PIXELFORMAT_ARGB8888, win.staging.data(), surface->w * 4,
                          format, surface->pixels, surface->pitch);
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    return true;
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
    win = {};
    win.window = createWindow();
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
    if (!startPresenting(sixtyHz)) {
        std::fprintf(stderr, "pebblor: cannot draw into the window: %s\n", SDL_GetError());
        kitWindowShutdown();
        return -1;
    }
    SDL_RendererInfo info{};
    if (win.renderer) SDL_GetRendererInfo(win.renderer, &info);
    win.vsync = win.renderer && sixtyHz && (info.flags & SDL_RENDERER_PRESENTVSYNC);
    win.ownPacing = !win.vsync;
    win.pacer.framesPerSecond = kit.refreshHz;
    kitLog("kit: display %d Hz, %s, %s\n", mode.refresh_rate, win.vsync ? "vsync" : "own pacing",
           win.path == PresentPath::Surface ? "window surface" : "renderer");
    return 0;
}

void kitWindowShutdown() {
    destroyRenderer();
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
    if (!win.window || (win.path == PresentPath::Accelerated && !win.renderer)) return;
    const int64_t started = nowNanos();
    const bool settled = windowSizeSettled();
    bool drawn = false;
    if (settled && win.path == PresentPath::Accelerated) {
        presentThroughRenderer();
        drawn = true;
    } else if (settled) {
        drawn = drawIntoSurface();
    }
    int64_t shown = nowNanos() - started;
    if (win.ownPacing) waitNanos(framePacerWait(win.pacer, nowNanos()));
    else waitNanos(vsyncWatchFloorWait(win.watch, nowNanos()));
    if (drawn) {
        const int64_t presenting = nowNanos();
        if (win.path == PresentPath::Accelerated) SDL_RenderPresent(win.renderer);
        else SDL_UpdateWindowSurface(win.window);
        shown += nowNanos() - presenting;
        ++win.presentedFrames;
        win.presentNanos += shown;
    }
    if (win.vsync && !vsyncWatchFlip(win.watch, nowNanos())) {
        // Flips come faster than 60 Hz: this vsync does not pace the game. Pace it ourselves.
        win.vsync = false;
        win.ownPacing = true;
        SDL_RenderSetVSync(win.renderer, 0);
        kitLog("kit: vsync runs faster than 60 Hz, pacing the frames instead\n");
    }
}

void kitWindowPresentTotals(int64_t* frames, int64_t* nanos, bool* surface) {
    *frames = win.presentedFrames;
    *nanos = win.presentNanos;
    *surface = win.path == PresentPath::Surface;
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
    windowUnits(&winW, &winH);
    windowToGame(letterboxFor(winW, winH), wx, wy, x, y);
    *buttons = ((state & SDL_BUTTON_LMASK) ? KitMouseLeft : 0) | ((state & SDL_BUTTON_RMASK) ? KitMouseRight : 0);
}

bool kitWindowKeyDown(KitKey key) {
    const Uint8* keys = SDL_GetKeyboardState(nullptr);
    const SDL_Scancode code = scancodeOf(key);
    return keys && code != SDL_SCANCODE_UNKNOWN && keys[code];
}
