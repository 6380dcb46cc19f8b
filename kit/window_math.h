// Pure arithmetic of the window: where the letterboxed picture lies, the mouse in game pixels,
// and the mouse wheel counter. No SDL, so that tests can check it without a window.
#pragma once

// The 800 x 640 picture scaled into a window of any size with its aspect ratio kept.
struct Letterbox {
    int x = 0, y = 0;            // top-left of the picture inside the window
    int width = 0, height = 0;   // its size in window units
};

// The largest picture of aspect 800:640 that fits, centred. A window of 0 size gives an empty box.
Letterbox letterboxFor(int windowWidth, int windowHeight);

// A window position (same units as the box) in game pixels, rounding down. Positions on the bars
// or outside the window come out below 0 or above 799 / 639, as the game expects.
void windowToGame(const Letterbox& box, int windowX, int windowY, int* gameX, int* gameY);

// The mouse wheel in units of 1/120 notch. Reading takes the whole notches (toward zero) and
// keeps the rest, so that slow precise scrolling adds up to notches.
struct WheelCounter {
    int units = 0;
};
void wheelAdd(WheelCounter& wheel, int units);
int wheelTakeNotches(WheelCounter& wheel);

// Whether an OpenGL renderer string (GL_RENDERER) names a software rasterizer rather than a GPU.
bool isSoftwareGlRenderer(const char* glRenderer);

// How the window shows the canvas. Accelerated: an SDL renderer (a GPU) with vsync. Surface: the
// window's own pixel buffer, scaled by the kit, where a renderer would only be software GL.
enum class PresentPath { Accelerated, Surface };
// The path PEBBLOR_PRESENT asks for ("surface", "accelerated"); nothing (or anything else) leaves the choice to the kit.
bool forcedPresentPath(const char* setting, PresentPath* path);
