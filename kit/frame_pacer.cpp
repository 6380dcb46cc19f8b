// The frame schedule and the vsync check, on an injected clock.
#include "kit/frame_pacer.h"

static constexpr int64_t NanosPerSecond = 1000000000;

int64_t framePacerDue(const FramePacer& pacer, int64_t frame) {
    // Exact multiples of 1/60 s, so that rounding never drifts the schedule.
    return pacer.origin + frame * NanosPerSecond / pacer.framesPerSecond;
}

int64_t framePacerWait(FramePacer& pacer, int64_t now) {
    if (!pacer.started) {
        pacer.started = true;
        pacer.origin = now;
        pacer.frames = 0;
        return 0;
    }
    const int64_t due = framePacerDue(pacer, pacer.frames + 1);
    if (now < due) {
        pacer.frames++;
        return due - now;
    }
    const int64_t period = NanosPerSecond / pacer.framesPerSecond;
    if (now - due > pacer.maxLateFrames * period) {
        // A stall (a loading frame, a dragged window): begin again from now rather than
        // running the missed frames at full speed.
        pacer.origin = now;
        pacer.frames = 0;
        return 0;
    }
    pacer.frames++;   // slightly late: show now, the next frames catch up with the schedule
    return 0;
}

bool vsyncWatchFlip(VsyncWatch& watch, int64_t now) {
    constexpr int WindowFlips = 30;
    if (!watch.trusted) return false;
    watch.lastFlip = now;
    if (watch.flips < 0) {
        watch.flips = 0;
        watch.windowStart = now;
        return true;
    }
    if (++watch.flips < WindowFlips) return true;
    // 30 flips at 60 Hz take 500 ms; anything under 425 ms (above about 70 Hz) is not 60 Hz vsync.
    const int64_t expected = WindowFlips * NanosPerSecond / 60;
    const bool tooFast = (now - watch.windowStart) * 100 < expected * 85;
    watch.shortWindows = tooFast ? watch.shortWindows + 1 : 0;
    if (watch.shortWindows >= 2) watch.trusted = false;
    watch.flips = 0;
    watch.windowStart = now;
    return watch.trusted;
}

int64_t vsyncWatchFloorWait(const VsyncWatch& watch, int64_t now) {
    constexpr int64_t Floor = NanosPerSecond / 75;
    if (watch.flips < 0) return 0;
    const int64_t since = now - watch.lastFlip;
    return since < Floor ? Floor - since : 0;
}
