// Letterbox placement, window-to-game mouse conversion, and the wheel counter.
#include "kit/window_math.h"

#include "kit/kit.h"

#include <cctype>
#include <climits>
#include <cstring>
#include <string>

Letterbox letterboxFor(int windowWidth, int windowHeight) {
    Letterbox box;
    if (windowWidth <= 0 || windowHeight <= 0) return box;
    // Compare windowWidth / 800 with windowHeight / 640 without division.
    if ((long long)windowWidth * KitScreenHeight <= (long long)windowHeight * KitScreenWidth) {
        box.width = windowWidth;   // width limits: bars above and below
        box.height = int((long long)windowWidth * KitScreenHeight / KitScreenWidth);
    } else {
        box.height = windowHeight;   // height limits: bars left and right
        box.width = int((long long)windowHeight * KitScreenWidth / KitScreenHeight);
    }
    box.x = (windowWidth - box.width) / 2;
    box.y = (windowHeight - box.height) / 2;
    return box;
}

// floor(a / b) for b > 0, also for negative a (positions left of or above the picture).
static int floorDiv(long long a, long long b) {
    long long q = a / b;
    if ((a % b != 0) && (a < 0)) --q;
    if (q < INT_MIN) return INT_MIN;
    if (q > INT_MAX) return INT_MAX;
    return int(q);
}

void windowToGame(const Letterbox& box, int windowX, int windowY, int* gameX, int* gameY) {
    if (box.width <= 0 || box.height <= 0) {
        *gameX = -1;
        *gameY = -1;
        return;
    }
    *gameX = floorDiv((long long)(windowX - box.x) * KitScreenWidth, box.width);
    *gameY = floorDiv((long long)(windowY - box.y) * KitScreenHeight, box.height);
}

void wheelAdd(WheelCounter& wheel, int units) {
    long long sum = (long long)wheel.units + units;
    if (sum > INT_MAX / 2) sum = INT_MAX / 2;
    if (sum < INT_MIN / 2) sum = INT_MIN / 2;
    wheel.units = int(sum);
}

int wheelTakeNotches(WheelCounter& wheel) {
    const int notches = wheel.units / 120;   // toward zero: the rest keeps its sign
    wheel.units -= notches * 120;
    return notches;
}

bool isSoftwareGlRenderer(const char* glRenderer) {
    if (!glRenderer) return false;
    std::string name(glRenderer);
    for (char& c : name) c = char(std::tolower((unsigned char)c));
    // Mesa's llvmpipe, softpipe and swrast, its older "Software Rasterizer", OpenSWR, and the
    // software adapters of other systems.
    for (const char* word : {"llvmpipe", "softpipe", "swrast", "software", "swr ", "basic render driver"})
        if (name.find(word) != std::string::npos) return true;
    return name == "swr";
}

bool forcedPresentPath(const char* setting, PresentPath* path) {
    if (!setting) return false;
    if (!std::strcmp(setting, "surface")) *path = PresentPath::Surface;
    else if (!std::strcmp(setting, "accelerated")) *path = PresentPath::Accelerated;
    else return false;
    return true;
}
