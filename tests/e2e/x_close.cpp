// The WM_DELETE_WINDOW sender, with Xlib.
#include "tests/e2e/x_close.h"

#include <X11/Xlib.h>

// Opens its own connection to the X server, sends the window one WM_PROTOCOLS client message
// naming WM_DELETE_WINDOW, and closes the connection again.
bool sendDeleteWindow(unsigned long window, std::string& error) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        error = "cannot open the display";
        return false;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the X server delivers the event to the client that created the
    // window.
    const Status sent = XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
    XCloseDisplay(display);
    if (!sent) {
        error = "XSendEvent failed";
        return false;
    }
    return true;
}
