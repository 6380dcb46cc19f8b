// Reads what a window tells the desktop about itself: its class (WM_CLASS) and its icon
// (_NET_WM_ICON), as docks and task switchers read them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The two strings of WM_CLASS: the instance name and the class name.
bool readWmClass(unsigned long window, std::string& instance, std::string& className, std::string& error);

// One picture of _NET_WM_ICON: 0xAARRGGBB, straight alpha, row by row.
struct WindowIcon {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
};
// Every picture the property holds, in its order.
bool readNetWmIcons(unsigned long window, std::vector<WindowIcon>& icons, std::string& error);

// Makes the X server look as if a window manager ran that carries out fullscreen requests (the
// root names itself as the manager's check window and lists _NET_WM_STATE_FULLSCREEN as
// supported), while nobody does: the case of a window manager that refuses.
bool pretendFullscreenManager(std::string& error);
