// WM_CLASS and _NET_WM_ICON of a window, with Xlib.
#include "tests/e2e/x_properties.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// Reads two properties of a window, and plants window manager hints on the root window, over an X
// connection that each call opens and closes for itself. The readers copy what they need into the
// caller's strings or vector, since the buffers come from Xlib and have to be released with XFree.
// Failure is returned as false with a reason in `error`.
bool readWmClass(unsigned long window, std::string& instance, std::string& className, std::string& error) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        error = "cannot open the display";
        return false;
    }
    XClassHint hint{};
    const bool read = XGetClassHint(display, window, &hint) != 0;
    if (read) {
        instance = hint.res_name ? hint.res_name : "";
        className = hint.res_class ? hint.res_class : "";
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
    } else {
        error = "the window has no WM_CLASS";
    }
    XCloseDisplay(display);
    return read;
}

bool readNetWmIcons(unsigned long window, std::vector<WindowIcon>& icons, std::string& error) {
    icons.clear();
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        error = "cannot open the display";
        return false;
    }
    Atom type = None;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    // Xlib hands 32-bit CARDINALs over as longs; the length asked for is in 32-bit units.
    const int status = XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_ICON", False), 0, 1L << 24,
                                          False, XA_CARDINAL, &type, &format, &count, &left, &data);
    // Xlib also returns Success when the property is missing or has another type, so type and
    // format must be checked before the data is read as longs.
    bool ok = status == Success && type == XA_CARDINAL && format == 32 && data;
    if (!ok) error = "the window has no _NET_WM_ICON";
    const long* values = reinterpret_cast<const long*>(data);
    for (unsigned long i = 0; ok && i + 2 <= count;) {
        const unsigned long width = (unsigned long)values[i], height = (unsigned long)values[i + 1];
        i += 2;
        // The loop condition keeps `i` within `count`, so the subtraction cannot wrap, and the
        // 4096 limit keeps the product small. A 2x2 picture needs two size values and four pixels:
        // with a count of 5, three values remain after the sizes, and 3 < 4 reports the cut.
        if (width == 0 || height == 0 || width > 4096 || height > 4096 || count - i < width * height) {
            error = "_NET_WM_ICON is cut short";
            ok = false;
            break;
        }
        WindowIcon icon;
        icon.width = int(width);
        icon.height = int(height);
        icon.pixels.reserve(width * height);
        // The cast keeps the low 32 bits of each long, which hold the pixel.
        for (unsigned long p = 0; p < width * height; ++p) icon.pixels.push_back(uint32_t(values[i + p]));
        i += width * height;
        icons.push_back(std::move(icon));
    }
    if (ok && icons.empty()) {
        error = "_NET_WM_ICON holds no picture";
        ok = false;
    }
    if (data) XFree(data);
    XCloseDisplay(display);
    return ok;
}

bool pretendFullscreenManager(std::string& error) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        error = "cannot open the display";
        return false;
    }
    const Window root = DefaultRootWindow(display);
    // For format 32 Xlib expects an array of longs, even where a long has 64 bits, hence the type
    // of `self` and `supported`.
    const unsigned long self = root;
    XChangeProperty(display, root, XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False), XA_WINDOW, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&self), 1);
    const unsigned long supported[] = {XInternAtom(display, "_NET_WM_STATE", False),
                                       XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False)};
    XChangeProperty(display, root, XInternAtom(display, "_NET_SUPPORTED", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(supported), 2);
    XSync(display, False);
    XCloseDisplay(display);
    return true;
}
