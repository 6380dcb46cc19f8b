// The window arithmetic (letterbox, mouse in game pixels, wheel notches), the random numbers and
// the headless input.
#include "kit/window_math.h"
#include "kit_test_support.h"

#include <set>

namespace {

TEST(Letterbox, KeepsTheAspectAndCentresThePicture) {
    struct Case { int w, h; Letterbox box; } cases[] = {
        {800, 640, {0, 0, 800, 640}},
        {1600, 1280, {0, 0, 1600, 1280}},
        {1920, 1080, {285, 0, 1350, 1080}},     // bars left and right
        {800, 1000, {0, 180, 800, 640}},        // bars above and below
        {1000, 640, {100, 0, 800, 640}},
        {401, 320, {0, 0, 400, 320}},          // one column of bar, rounded down
        {0, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const Letterbox box = letterboxFor(c.w, c.h);
        EXPECT_EQ(box.x, c.box.x) << c.w << "x" << c.h;
        EXPECT_EQ(box.y, c.box.y) << c.w << "x" << c.h;
        EXPECT_EQ(box.width, c.box.width) << c.w << "x" << c.h;
        EXPECT_EQ(box.height, c.box.height) << c.w << "x" << c.h;
    }
}

TEST(Letterbox, WindowPositionsBecomeGamePixels) {
    const Letterbox wide = letterboxFor(1920, 1080);   // scale 1.6875, picture at x 285..1634
    const Letterbox same = letterboxFor(800, 640);
    struct Case { const Letterbox* box; int wx, wy, gx, gy; } cases[] = {
        {&same, 0, 0, 0, 0}, {&same, 799, 639, 799, 639}, {&same, 800, 640, 800, 640},
        {&same, -1, -7, -1, -7},                          // left of and above the window
        {&wide, 285, 0, 0, 0}, {&wide, 1634, 1079, 799, 639},
        {&wide, 284, 540, -1, 320},                       // on the left bar: outside the picture
        {&wide, 1635, 540, 800, 320},                     // on the right bar
        {&wide, 0, 0, -169, 0},
        {&wide, 960, 540, 400, 320},
    };
    for (const Case& c : cases) {
        int gx = 0, gy = 0;
        windowToGame(*c.box, c.wx, c.wy, &gx, &gy);
        EXPECT_EQ(gx, c.gx) << c.wx << "," << c.wy;
        EXPECT_EQ(gy, c.gy) << c.wx << "," << c.wy;
    }
}

TEST(WheelCounter, WholeNotchesAreTakenAndTheRestKept) {
    WheelCounter wheel;
    struct Step { int add; int notches; } steps[] = {
        {120, 1}, {360, 3}, {60, 0}, {60, 1},     // two half notches make one
        {-130, -1}, {-110, -1},                   // -10 left over, then -120 in all
        {119, 0}, {1, 1}, {0, 0},
    };
    for (const Step& s : steps) {
        wheelAdd(wheel, s.add);
        EXPECT_EQ(wheelTakeNotches(wheel), s.notches) << "after adding " << s.add;
    }
}

TEST(KitRandom, SameSeedSameNumbersAlwaysInRange) {
    // The engine's first output for seed 5489 is 3499211612; our mapping of it is fixed too.
    kitSeedRandom(5489);
    EXPECT_EQ(kitRandom(9), 2);
    kitSeedRandom(42);
    std::vector<int> first;
    for (int i = 0; i < 200; ++i) first.push_back(kitRandom(i % 7));
    kitSeedRandom(42);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(kitRandom(i % 7), first[size_t(i)]);
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
        const int r = kitRandom(5);
        ASSERT_GE(r, 0);
        ASSERT_LE(r, 5);   // inclusive
        seen.insert(r);
    }
    EXPECT_EQ(seen.size(), 6u);
    EXPECT_EQ(kitRandom(0), 0);
    EXPECT_EQ(kitRandom(-3), 0);
    const int big = kitRandom(2147483647);
    EXPECT_GE(big, 0);
}

class HeadlessInputTest : public kittest::HeadlessKit {};

TEST_F(HeadlessInputTest, InjectedInputIsWhatTheKitReports) {
    kitHeadlessSetInput(-5, 700, KitMouseRight, (1u << KitKeyW) | (1u << KitKeyRight), 2);
    int x = 0, y = 0;
    kitGetMousePosition(&x, &y);
    EXPECT_EQ(x, -5);
    EXPECT_EQ(y, 700);
    EXPECT_EQ(kitGetMouseButtons(), KitMouseRight);
    for (int key = 0; key < KitKeyCount; ++key)
        EXPECT_EQ(kitKeyDown(KitKey(key)), key == KitKeyW || key == KitKeyRight) << key;
    EXPECT_FALSE(kitKeyDown(KitKeyCount));
    kitHeadlessSetInput(0, 0, 0, 0, -1);
    EXPECT_EQ(kitReadMouseWheel(), 1);   // 2 - 1
    EXPECT_EQ(kitReadMouseWheel(), 0);   // read with reset
}

TEST_F(HeadlessInputTest, WhatWentDownReadsAsDownUntilTheSampleIsTaken) {
    kitHeadlessSetInput(0, 0, KitMouseLeft | KitMouseRight, 1u << KitKeyS, 0);
    kitHeadlessSetInput(0, 0, 0, 0, 0);
    // Every read until the sample is taken sees the same latched controls.
    for (int read = 0; read < 2; ++read) {
        EXPECT_EQ(kitGetMouseButtons(), KitMouseLeft | KitMouseRight) << read;
        for (int key = 0; key < KitKeyCount; ++key) EXPECT_EQ(kitKeyDown(KitKey(key)), key == KitKeyS) << key;
    }
    kitInputSampled();
    EXPECT_EQ(kitGetMouseButtons(), 0);
    EXPECT_FALSE(kitKeyDown(KitKeyS));
    // A control still down after the sample keeps reading as down.
    kitHeadlessSetInput(0, 0, KitMouseLeft, 1u << KitKeyA, 0);
    kitInputSampled();
    EXPECT_EQ(kitGetMouseButtons(), KitMouseLeft);
    EXPECT_TRUE(kitKeyDown(KitKeyA));
}

TEST_F(HeadlessInputTest, QuitRequestEndsMessageProcessing) {
    EXPECT_EQ(kitProcessMessages(), 0);
    kitHeadlessRequestQuit();
    EXPECT_EQ(kitProcessMessages(), -1);
    EXPECT_EQ(kitProcessMessages(), -1);
}

}  // namespace
