// The X server's answers about the window, through the Xlib connection SDL opened.
#include "kit/window_x11.h"

#include <SDL.h>
#include <SDL_syswm.h>

#if defined(PEBBLOR_KIT_X11) && defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// Succeeds only when SDL runs this window on X11. On any other video driver it returns false,
// which the callers below turn into "cannot tell".
bool x11Handles(SDL_Window* window, Display** display, Window* handle) {
    if (!window) return false;
    SDL_SysWMinfo info;
    // SDL reads this version to learn which struct layout the caller was built with, so it must be
    // set before the query.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    *display = info.info.x11.display;
    *handle = info.info.x11.window;
    return *display && *handle;
}

// The WINDOW-typed property of `on`, or 0.
Window windowProperty(Display* display, Window on, Atom property) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    Window value = 0;
    // Reads at most one 32-bit item. Xlib hands format 32 data over as C longs, 8 bytes each on
    // 64-bit Linux, hence the unsigned long read.
    if (XGetWindowProperty(display, on, property, 0, 1, False, XA_WINDOW, &type, &format, &count, &left, &data) ==
            Success &&
        type == XA_WINDOW && format == 32 && count == 1 && data)
        value = Window(*reinterpret_cast<unsigned long*>(data));
    // Xlib may allocate data even when the type or count did not match, so it is freed on every
    // path.
    if (data) XFree(data);
    return value;
}

}  // namespace

// Asks the server itself, not SDL's cached size. On false, width and height are left untouched.
bool x11WindowSize(SDL_Window* window, int* width, int* height) {
    Display* display = nullptr;
    Window handle = 0;
    if (!x11Handles(window, &display, &handle)) return false;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, handle, &attributes)) return false;
    *width = attributes.width;
    *height = attributes.height;
    return true;
}

// Returns 1 for supported, 0 for not, -1 when X11 cannot be asked; toggleFullscreen refuses only
// on 0.
int x11FullscreenSupported(SDL_Window* window) {
    Display* display = nullptr;
    Window handle = 0;
    if (!x11Handles(window, &display, &handle)) return -1;
    // A running window manager names its own check window on the root (and on that window).
    const Window root = DefaultRootWindow(display);
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    const Window manager = windowProperty(display, root, check);
    // The root's property can outlive the manager that set it, so the named window must also name
    // itself.
    if (!manager || windowProperty(display, manager, check) != manager) return 0;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    const Atom fullscreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
    int supported = 0;
    // The length counts 32-bit units, so up to 4096 atoms are examined.
    if (XGetWindowProperty(display, root, XInternAtom(display, "_NET_SUPPORTED", False), 0, 4096, False, XA_ATOM,
                           &type, &format, &count, &left, &data) == Success &&
        type == XA_ATOM && format == 32 && data) {
        const unsigned long* atoms = reinterpret_cast<const unsigned long*>(data);
        for (unsigned long i = 0; i < count; ++i)
            if (Atom(atoms[i]) == fullscreen) supported = 1;
    }
    if (data) XFree(data);
    return supported;
}

#else

// Without X11 support, these answers make window.cpp rely on SDL's size and let fullscreen go
// ahead.
bool x11WindowSize(SDL_Window*, int*, int*) { return false; }
int x11FullscreenSupported(SDL_Window*) { return -1; }

#endif
