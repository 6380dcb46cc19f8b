// What only the X server knows about the game's window, where SDL's own idea can be wrong: after
// a fullscreen request that no window manager carries out, SDL takes the window for the display's
// size while it keeps its old one. Both answer "unknown" off X11 (Wayland, other systems, a build
// without Xlib), where the kit trusts SDL.
#pragma once

struct SDL_Window;

// The window's size in pixels as the X server has it. False when unknown.
bool x11WindowSize(SDL_Window* window, int* width, int* height);

// 1 when a window manager runs that carries out fullscreen requests (_NET_WM_STATE_FULLSCREEN),
// 0 when none does (a bare X server), -1 when unknown.
int x11FullscreenSupported(SDL_Window* window);
