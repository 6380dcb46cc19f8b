// Asks a window to close the way a window manager does: a WM_DELETE_WINDOW client message.
#pragma once
#include <string>

// Sends the message to `window` on the display of $DISPLAY. False (with the reason) on failure.
bool sendDeleteWindow(unsigned long window, std::string& error);
