// The window's pixels with XGetImage, each turned into 8-bit red, green and blue by the visual's
// channel masks (whatever the server's depth and byte order).
#include "tests/e2e/x_capture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// The 8-bit level of the channel under `mask` in `pixel`.
uint8_t channel(unsigned long pixel, unsigned long mask) {
    if (mask == 0) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    const unsigned long max = mask >> shift;
    return uint8_t(((pixel & mask) >> shift) * 255 / max);
}

}  // namespace

bool captureWindow(unsigned long window, RgbImage& image, std::string& error) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        error = "cannot open the display";
        return false;
    }
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes)) {
        XCloseDisplay(display);
        error = "no such window";
        return false;
    }
    XImage* shot = XGetImage(display, window, 0, 0, unsigned(attributes.width), unsigned(attributes.height),
                             AllPlanes, ZPixmap);
    if (!shot) {
        XCloseDisplay(display);
        error = "XGetImage failed (is the window mapped and on the screen?)";
        return false;
    }
    image.width = shot->width;
    image.height = shot->height;
    image.rgb.resize(size_t(image.width) * image.height * 3);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const unsigned long pixel = XGetPixel(shot, x, y);
            uint8_t* out = &image.rgb[(size_t(y) * image.width + x) * 3];
            out[0] = channel(pixel, shot->red_mask);
            out[1] = channel(pixel, shot->green_mask);
            out[2] = channel(pixel, shot->blue_mask);
        }
    XDestroyImage(shot);
    XCloseDisplay(display);
    return true;
}
