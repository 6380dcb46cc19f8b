// The web backend's window: the canvas shown in the page's <canvas>, input from DOM events in
// game pixels, and the frames paced at 60 per second whatever the display's refresh. It takes
// the window backend's place in the browser build; the browser side is kit/web/host.js.
#include "kit/frame_pacer.h"
#include "kit/kit_internal.h"

#include <emscripten.h>

#include <cstdint>
#include <string>
#include <vector>

// clang-format off
EM_JS(int, webStart, (const char* caption, const char* keyCodes),
      { return Module.pebblorHost.start(UTF8ToString(caption), UTF8ToString(keyCodes).split(' ')); });
EM_JS(void, webSetCaption, (const char* caption), { Module.pebblorHost.setCaption(UTF8ToString(caption)); });
EM_JS(void, webShowPointer, (int show), { Module.pebblorHost.showPointer(show); });
EM_JS(void, webTakeInput, (int* values), { Module.pebblorHost.takeInput(values); });
EM_JS(void, webPresent, (const uint8_t* rgba), { Module.pebblorHost.present(rgba); });
EM_JS(void, webSetIcon, (const uint8_t* rgba, int width, int height), { Module.pebblorHost.setIcon(rgba, width, height); });
// The one call that hands control back to the browser: the game's loop goes on when it resolves.
EM_ASYNC_JS(void, webWaitFrame, (double waitMs), { await Module.pebblorHost.waitFrame(waitMs); });
// clang-format on

namespace {

// Web window state. Owner: this file; from kitWindowStart to kitWindowShutdown.
struct WebWindow {
    bool open = false;
    FramePacer pacer;
    // This frame's input, taken once when the frame begins: x, y, buttons held, keys held,
    // wheel units, the buttons and keys that went down since the last frame, any key pressed.
    int input[8] = {-100000, -100000, 0, 0, 0, 0, 0, 0};
};
WebWindow web;

// The canvas as the page's ImageData wants it: bytes R, G, B, A.
uint32_t pageRgba[KitScreenWidth * KitScreenHeight];

int64_t nowNanos() { return int64_t(emscripten_get_now() * 1e6); }

// The key's place on the keyboard as the page names it (KeyboardEvent.code), whatever the layout.
// No default: a key added to KitKey and not here is a compiler warning.
const char* domCodeOf(KitKey key) {
    switch (key) {
        case KitKeyLeft: return "ArrowLeft";
        case KitKeyRight: return "ArrowRight";
        case KitKeyUp: return "ArrowUp";
        case KitKeyDown: return "ArrowDown";
        case KitKeyW: return "KeyW";
        case KitKeyA: return "KeyA";
        case KitKeyS: return "KeyS";
        case KitKeyD: return "KeyD";
        case KitKeyZ: return "KeyZ";
        case KitKeyBackspace: return "Backspace";
        case KitKeyH: return "KeyH";
        case KitKeyCount: break;
    }
    return "";
}

}  // namespace

int kitWindowStart() {
    web = {};
    std::string codes;   // in KitKey order, one space between
    for (int key = 0; key < KitKeyCount; ++key) codes += std::string(key ? " " : "") + domCodeOf(KitKey(key));
    if (webStart(kit.caption.c_str(), codes.c_str()) != 0) {
        kitLog("kit: the page has no canvas to draw into\n");
        return -1;
    }
    web.pacer.framesPerSecond = kit.refreshHz;
    web.open = true;
    return 0;
}

void kitWindowShutdown() { web.open = false; }

int kitWindowProcessMessages() {
    // A page is never closed from inside: the loop ends with the tab.
    if (!web.open) return 0;
    webTakeInput(web.input);
    if (web.input[4] != 0) kitWheelAddUnits(web.input[4]);
    // Latched until the frame's sample, as the window's press events: a tap is not lost.
    kit.latchedButtons |= web.input[5] & (KitMouseLeft | KitMouseRight);
    kit.latchedKeys |= unsigned(web.input[6]) & ((1u << KitKeyCount) - 1);
    if (web.input[7]) kit.anyKeyPressed = true;
    return 0;
}

void kitWindowPresent() {
    if (!web.open) return;
    for (int i = 0; i < KitScreenWidth * KitScreenHeight; ++i) {
        const uint32_t p = kitCanvas[i];   // 0xAARRGGBB
        pageRgba[i] = 0xFF000000u | ((p & 0xFFu) << 16) | (p & 0xFF00u) | ((p >> 16) & 0xFFu);
    }
    webPresent(reinterpret_cast<const uint8_t*>(pageRgba));
    const int64_t wait = framePacerWait(web.pacer, nowNanos());
    webWaitFrame(double(wait) / 1e6);
}

// The page shows the canvas one way only; the desktop's present figures do not apply.
void kitWindowPresentTotals(int64_t* frames, int64_t* nanos, bool* surface) {
    *frames = 0;
    *nanos = 0;
    *surface = false;
}

void kitWindowShowCaption() {
    if (web.open) webSetCaption(kit.caption.c_str());
}

void kitWindowSetIcon(const KitImage& icon) {
    // The window's icon is the tab's icon in the browser.
    if (!web.open || icon.width <= 0 || icon.height <= 0) return;
    std::vector<uint32_t> rgba(icon.pixels.size());
    for (size_t i = 0; i < rgba.size(); ++i) {
        const uint32_t p = icon.pixels[i];
        rgba[i] = (p & 0xFF000000u) | ((p & 0xFFu) << 16) | (p & 0xFF00u) | ((p >> 16) & 0xFFu);
    }
    webSetIcon(reinterpret_cast<const uint8_t*>(rgba.data()), icon.width, icon.height);
}

void kitWindowShowPointer(bool show) {
    if (web.open) webShowPointer(show ? 1 : 0);
}

void kitWindowMouse(int* x, int* y, int* buttons) {
    // The page reports the pointer in canvas pixels already (it undoes the page's scaling).
    *x = web.input[0];
    *y = web.input[1];
    *buttons = web.input[2] & (KitMouseLeft | KitMouseRight);
}

bool kitWindowKeyDown(KitKey key) { return key >= 0 && key < KitKeyCount && ((web.input[3] >> key) & 1); }
