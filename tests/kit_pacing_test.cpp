// Frame pacing against a fake clock: the schedule of 1/60 s, catching up after a late frame,
// starting afresh after a stall, and the check that vsync really runs at 60 Hz.
#include "kit/frame_pacer.h"

#include <gtest/gtest.h>

namespace {

constexpr int64_t Ms = 1000000;
constexpr int64_t Second = 1000 * Ms;

// Runs `frames` frames whose work takes `work` ns each on a fake clock that the pacer's waits
// advance; returns the clock at the end.
int64_t runFrames(FramePacer& pacer, int64_t start, int frames, int64_t work) {
    int64_t now = start;
    for (int i = 0; i < frames; ++i) {
        now += work;
        now += framePacerWait(pacer, now);
    }
    return now;
}

TEST(FramePacer, SixtyFramesTakeExactlyOneSecondWhateverTheWork) {
    for (int64_t work : {int64_t(0), 1 * Ms, 9 * Ms, 16 * Ms}) {
        FramePacer pacer;
        const int64_t start = 12345;
        // The first frame shows at once and starts the schedule; 60 more take one second.
        const int64_t first = runFrames(pacer, start, 1, work);
        const int64_t end = runFrames(pacer, first, 60, work);
        EXPECT_EQ(end - first, Second) << "work " << work;
    }
}

TEST(FramePacer, WaitsUntilTheNextSixtiethOfASecond) {
    FramePacer pacer;
    EXPECT_EQ(framePacerWait(pacer, 1000), 0);
    EXPECT_EQ(framePacerWait(pacer, 1000 + 5 * Ms), Second / 60 - 5 * Ms);
    // Frame 2 is due at 2/60 s: the rounding of 1/60 never accumulates.
    EXPECT_EQ(framePacerWait(pacer, 1000 + Second / 60), framePacerDue(pacer, 2) - (1000 + Second / 60));
    EXPECT_EQ(framePacerDue(pacer, 60) - pacer.origin, Second);
    EXPECT_EQ(framePacerDue(pacer, 6000) - pacer.origin, 100 * Second);
}

TEST(FramePacer, ALateFrameIsCaughtUpByTheFollowingOnes) {
    FramePacer pacer;
    framePacerWait(pacer, 0);
    EXPECT_EQ(framePacerWait(pacer, 0), Second / 60);   // frame 1 due at 16.67 ms
    int64_t now = framePacerDue(pacer, 1) + 25 * Ms;    // frame 2 (due 33.3 ms) is ready 8.3 ms late
    EXPECT_EQ(framePacerWait(pacer, now), 0);
    // Frame 3 keeps its place on the original schedule (50 ms), not 16.7 ms after the late one.
    now += 1 * Ms;
    EXPECT_EQ(framePacerWait(pacer, now), framePacerDue(pacer, 3) - now);
    EXPECT_EQ(framePacerDue(pacer, 3), 50 * Ms);
}

TEST(FramePacer, AStallStartsAFreshScheduleInsteadOfRacing) {
    FramePacer pacer;
    int64_t now = runFrames(pacer, 0, 10, 1 * Ms);
    now += Second;   // a one-second stall (loading, a dragged window)
    EXPECT_EQ(framePacerWait(pacer, now), 0);
    // The frames after it are paced at 60 Hz again from the stall, none of them run at once.
    for (int i = 0; i < 5; ++i) {
        now += 1 * Ms;
        const int64_t wait = framePacerWait(pacer, now);
        EXPECT_GT(wait, 14 * Ms) << i;
        now += wait;
    }
}

TEST(FramePacer, LatenessUpToTheLimitIsCaughtUpBeyondItForgiven) {
    struct Case { int64_t late; bool caughtUp; } cases[] = {
        {10 * Ms, true}, {49 * Ms, true}, {51 * Ms, false}, {500 * Ms, false},
    };
    for (const Case& c : cases) {
        FramePacer pacer;
        framePacerWait(pacer, 0);
        const int64_t now = framePacerDue(pacer, 1) + c.late;
        EXPECT_EQ(framePacerWait(pacer, now), 0);
        // Caught up: the next frame is due on the old grid (soon); forgiven: a full frame later.
        const int64_t next = framePacerWait(pacer, now);
        if (c.caughtUp) EXPECT_LT(next, Second / 60) << c.late;
        else EXPECT_EQ(next, Second / 60) << c.late;
    }
}

// Feeds a vsync watch flips at a given rate for a time; returns whether vsync is still trusted.
bool watchAt(int hz, int64_t duration, VsyncWatch& watch, int64_t& now) {
    const int64_t end = now + duration;
    bool trusted = true;
    for (; now < end; now += Second / hz) trusted = vsyncWatchFlip(watch, now);
    return trusted;
}

TEST(VsyncWatch, SixtyHertzIsTrustedFasterDisplaysAreNot) {
    struct Case { int hz; bool trusted; } cases[] = {{60, true}, {59, true}, {75, false}, {120, false}, {144, false}, {1000, false}};
    for (const Case& c : cases) {
        VsyncWatch watch;
        int64_t now = 0;
        EXPECT_EQ(watchAt(c.hz, 3 * Second, watch, now), c.trusted) << c.hz << " Hz";
    }
}

TEST(VsyncWatch, OneFastBurstIsNotEnoughAndDistrustIsFinal) {
    VsyncWatch watch;
    int64_t now = 0;
    EXPECT_TRUE(watchAt(60, Second, watch, now));
    EXPECT_TRUE(watchAt(240, Second / 24, watch, now));   // ten quick flips: a hiccup
    EXPECT_TRUE(watchAt(60, Second, watch, now));
    EXPECT_FALSE(watchAt(240, Second, watch, now));
    EXPECT_FALSE(watchAt(60, Second, watch, now));
}

TEST(VsyncWatch, FlipsThatDoNotWaitAreHeldToSeventyFivePerSecond) {
    VsyncWatch watch;
    EXPECT_EQ(vsyncWatchFloorWait(watch, 0), 0);   // the first flip goes at once
    vsyncWatchFlip(watch, 0);
    struct Case { int64_t at, wait; } cases[] = {
        {1 * Ms, Second / 75 - 1 * Ms}, {Second / 75, 0}, {Second / 60, 0}, {0, Second / 75},
    };
    for (const Case& c : cases) EXPECT_EQ(vsyncWatchFloorWait(watch, c.at), c.wait) << c.at;
    // A runaway present loop held by the floor runs at 75 Hz, which the watch then distrusts.
    int64_t now = 0;
    bool trusted = true;
    for (int i = 0; i < 100 && trusted; ++i) {
        now += 100000;   // the frame's work: 0.1 ms, the flip returns at once
        now += vsyncWatchFloorWait(watch, now);
        trusted = vsyncWatchFlip(watch, now);
    }
    EXPECT_FALSE(trusted);
    EXPECT_LT(now, Second);
}

}  // namespace
