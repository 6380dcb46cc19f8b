// Frame pacing as pure arithmetic on a clock the caller passes in (nanoseconds), so that it can
// be tested against a fake clock. The window backend feeds it the real clock inside kitFlip.
#pragma once
#include <cstdint>

// Frames are due at origin + n / 60 s. A frame that is late runs at once (catching up on the
// schedule), but a stall of more than maxLateFrames frames starts a fresh schedule instead of
// racing through the missed frames.
struct FramePacer {
    int64_t origin = 0;          // the time of frame 0 of the current schedule
    int64_t frames = 0;          // frames shown since origin
    bool started = false;
    int framesPerSecond = 60;
    int maxLateFrames = 3;
};

// The time frame n of the schedule is due.
int64_t framePacerDue(const FramePacer& pacer, int64_t frame);
// Called when a frame is ready to be shown at time `now`: how long to wait (0 = show at once),
// and the schedule moves on by one frame.
int64_t framePacerWait(FramePacer& pacer, int64_t now);

// Tells whether vsync really paces the flips at the requested rate. With a 60 Hz display it
// does; an X server without vsync, or a faster display, flips too quickly, and then the kit
// switches to its own pacing. Fed the time of each flip.
struct VsyncWatch {
    int64_t lastFlip = 0;
    int64_t windowStart = 0;
    int flips = -1;              // -1 = no flip seen yet
    int shortWindows = 0;        // consecutive measurement windows that ran too fast
    bool trusted = true;
};
// Returns whether vsync is still trusted after this flip.
bool vsyncWatchFlip(VsyncWatch& watch, int64_t now);
// While vsync is trusted, flips are still held at least 1/75 s apart (the wait before a flip
// at `now`), so that a flip that does not wait (a hidden window, a wrong refresh rate) cannot
// race the game before the watch notices.
int64_t vsyncWatchFloorWait(const VsyncWatch& watch, int64_t now);
