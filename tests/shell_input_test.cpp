// Input sampling: the edge rule, and the press/hold/release cases as frame sequences on the
// headless kit.
#include "common/input.h"
#include "kit_test_support.h"

#include <functional>

namespace {

// Checks how sampled buttons and keys become press, hold and release states. The edge rule is
// tested first on its own, then through sequences that set the headless kit's input, call
// sampleInput and read the global `input`. That global carries the previous state from one sample
// to the next, so the sequence cases start from a fresh InputState, and the input must be set
// before the sample meant to see it.
TEST(EdgeRule, NewStateFromDownNowAndThePreviousState) {
    // The six rows pair both values of `down` with all three previous states. Only a control that
    // was Released can become JustPressed; one that is up becomes Released whatever came before.
    struct Case { bool down; EdgeState previous, next; } cases[] = {
        {true, Released, JustPressed}, {true, JustPressed, Held}, {true, Held, Held},
        {false, Released, Released}, {false, JustPressed, Released}, {false, Held, Released},
    };
    for (const Case& c : cases) EXPECT_EQ(nextEdgeState(c.down, c.previous), c.next) << c.down << " " << c.previous;
}

// One bit per key, so several held keys combine with |. The key's value must be smaller than the
// number of bits in unsigned.
constexpr unsigned key(KitKey k) { return 1u << k; }

// One frame of a case: the input held at the sample, and what the case expects afterwards.
struct Frame {
    int buttons;
    unsigned keys;
    // An int, so that it can hold either an EdgeState or the 0 or 1 of a walking flag.
    int expected;
};
struct SequenceCase {
    const char* name;
    // Reads the global `input` when called, not when the table is built, so one loop can check any
    // control after each sample.
    std::function<int()> observe;
    std::vector<Frame> frames;
};

class InputSequenceTest : public kittest::HeadlessKit {};

TEST_F(InputSequenceTest, EdgeCasesFrameByFrame) {
    const auto left = [] { return int(input.leftButton); };
    const auto right = [] { return int(input.rightButton); };
    const auto up = [] { return int(input.upKey); };
    const auto down = [] { return int(input.downKey); };
    // The walking flags tell only whether a key is down: they stay 1 while it is held and have no
    // separate value for the first frame.
    const auto walkLeft = [] { return int(input.leftKeyHeld); };
    const auto walkRight = [] { return int(input.rightKeyHeld); };
    const auto undo = [] { return int(input.undoKey); };
    const auto demo = [] { return int(input.demoKey); };
    // A fresh InputState counts its edge controls as already down. A button down on frame 0
    // therefore gives Held, and only after a Released frame does the next press give JustPressed.
    // This is why many cases begin with an empty frame.
    const SequenceCase cases[] = {
        {"a button held at start is no fresh press", left,
         {{KitMouseLeft, 0, Held}, {KitMouseLeft, 0, Held}, {0, 0, Released}, {KitMouseLeft, 0, JustPressed}}},
        {"a key held at start is no fresh press", up,
         {{0, key(KitKeyUp), Held}, {0, 0, Released}, {0, key(KitKeyW), JustPressed}}},
        {"a press of exactly one frame", left,
         {{0, 0, Released}, {KitMouseLeft, 0, JustPressed}, {0, 0, Released}}},
        {"holding clicks once", right,
         {{0, 0, Released}, {KitMouseRight, 0, JustPressed}, {KitMouseRight, 0, Held}, {KitMouseRight | KitMouseLeft, 0, Held}}},
        {"buttons are told apart", left,
         {{0, 0, Released}, {KitMouseRight, 0, Released}, {KitMouseLeft | KitMouseRight, 0, JustPressed}}},
        {"up arrow pressed while W is held: no new press", up,
         {{0, 0, Released}, {0, key(KitKeyW), JustPressed}, {0, key(KitKeyW) | key(KitKeyUp), Held},
          {0, key(KitKeyUp), Held}, {0, 0, Released}}},
        {"down arrow or S", down,
         {{0, 0, Released}, {0, key(KitKeyS), JustPressed}, {0, 0, Released}, {0, key(KitKeyDown), JustPressed}}},
        {"left arrow and A, then A released: still walking", walkLeft,
         {{0, key(KitKeyLeft) | key(KitKeyA), 1}, {0, key(KitKeyLeft), 1}, {0, 0, 0}, {0, key(KitKeyA), 1}}},
        {"right arrow or D", walkRight,
         {{0, key(KitKeyD), 1}, {0, key(KitKeyRight), 1}, {0, key(KitKeyLeft), 0}}},
        {"undo: Z or Backspace, one press while either is held", undo,
         {{0, key(KitKeyZ), Held}, {0, 0, Released}, {0, key(KitKeyZ), JustPressed},
          {0, key(KitKeyZ) | key(KitKeyBackspace), Held}, {0, key(KitKeyBackspace), Held}, {0, 0, Released},
          {0, key(KitKeyBackspace), JustPressed}}},
        {"demo: H, not the other keys", demo,
         {{0, 0, Released}, {0, key(KitKeyZ) | key(KitKeyS), Released}, {0, key(KitKeyH), JustPressed},
          {0, key(KitKeyH), Held}}},
    };
    for (const SequenceCase& c : cases) {
        // Without this, the last state of one case would be the previous state for the first frame
        // of the next.
        input = InputState{};
        for (size_t i = 0; i < c.frames.size(); ++i) {
            kitHeadlessSetInput(10, 10, c.frames[i].buttons, c.frames[i].keys, 0);
            sampleInput();
            EXPECT_EQ(c.observe(), c.frames[i].expected) << c.name << ", frame " << i;
        }
    }
}

// A tap or click that begins and ends between two samples (a touchpad tap, a remote desktop)
// counts as down for one frame: JustPressed (or walking) at the sample after it, Released at the next.
TEST_F(InputSequenceTest, APressReleasedBetweenTwoSamplesCountsForOneFrame) {
    const struct Case {
        const char* name;
        int buttons;
        unsigned keys;
        std::function<int()> observe;
        // JustPressed for the controls with edges, 1 for the walking flags.
        int seen;
    } cases[] = {
        {"left button", KitMouseLeft, 0, [] { return int(input.leftButton); }, JustPressed},
        {"right button", KitMouseRight, 0, [] { return int(input.rightButton); }, JustPressed},
        {"up arrow", 0, key(KitKeyUp), [] { return int(input.upKey); }, JustPressed},
        {"W", 0, key(KitKeyW), [] { return int(input.upKey); }, JustPressed},
        {"down arrow", 0, key(KitKeyDown), [] { return int(input.downKey); }, JustPressed},
        {"S", 0, key(KitKeyS), [] { return int(input.downKey); }, JustPressed},
        {"left arrow", 0, key(KitKeyLeft), [] { return int(input.leftKeyHeld); }, 1},
        {"A", 0, key(KitKeyA), [] { return int(input.leftKeyHeld); }, 1},
        {"right arrow", 0, key(KitKeyRight), [] { return int(input.rightKeyHeld); }, 1},
        {"D", 0, key(KitKeyD), [] { return int(input.rightKeyHeld); }, 1},
    };
    for (const Case& c : cases) {
        input = InputState{};
        // This empty sample takes the control from its fresh, already down state to Released.
        // Without it the tap would come out as Held, not JustPressed.
        kitHeadlessSetInput(0, 0, 0, 0, 0);
        sampleInput();
        // Released and a walking flag that is off both compare equal to 0, so one check serves
        // both kinds of control.
        ASSERT_EQ(c.observe(), 0) << c.name;
        kitHeadlessSetInput(0, 0, c.buttons, c.keys, 0);
        kitHeadlessSetInput(0, 0, 0, 0, 0);   // released before the next sample
        sampleInput();
        EXPECT_EQ(c.observe(), c.seen) << c.name << ": the tap is lost";
        // No input is set in between, so this sample shows whether the previous one used up the
        // tap. A tap still pending would count as down again.
        sampleInput();
        EXPECT_EQ(c.observe(), 0) << c.name << ": the tap lasts more than one frame";
        sampleInput();
        EXPECT_EQ(c.observe(), 0) << c.name;
    }
}

// Two taps between the same two samples are one press; a tap while another control is held
// leaves the held one as it was.
TEST_F(InputSequenceTest, TapsBetweenSamplesAndHeldControls) {
    input = InputState{};
    kitHeadlessSetInput(0, 0, 0, 0, 0);
    sampleInput();
    // Both taps end before the sample, so they must merge into one JustPressed; the second must
    // not move the button on to Held.
    for (int i = 0; i < 2; ++i) {
        kitHeadlessSetInput(0, 0, KitMouseLeft, 0, 0);
        kitHeadlessSetInput(0, 0, 0, 0, 0);
    }
    kitHeadlessSetInput(0, 0, KitMouseRight, 0, 0);   // pressed and still held at the sample
    sampleInput();
    EXPECT_EQ(input.leftButton, JustPressed);
    EXPECT_EQ(input.rightButton, JustPressed);
    // The right button stays in both calls, so only the up key is tapped. Leaving it out of either
    // call would also test a release of the button.
    kitHeadlessSetInput(0, 0, KitMouseRight, key(KitKeyUp), 0);
    kitHeadlessSetInput(0, 0, KitMouseRight, 0, 0);
    sampleInput();
    EXPECT_EQ(input.leftButton, Released);
    EXPECT_EQ(input.rightButton, Held);
    EXPECT_EQ(input.upKey, JustPressed);
    // The kit's input is unchanged since the last sample: the right button is still down and stays
    // Held, while the tapped key falls back to Released.
    sampleInput();
    EXPECT_EQ(input.rightButton, Held);
    EXPECT_EQ(input.upKey, Released);
}

TEST_F(InputSequenceTest, MouseOutsideTheWindowStillUpdatesThePosition) {
    // The picture is 800 by 640, so (799, 639) is its last pixel and (800, 640) lies just outside.
    // Negative and too large positions must arrive unclamped.
    struct Case { int x, y; } cases[] = {{-40, 12}, {800, 640}, {1200, -3}, {799, 639}};
    for (const Case& c : cases) {
        kitHeadlessSetInput(c.x, c.y, 0, 0, 0);
        sampleInput();
        EXPECT_EQ(input.mouseX, c.x);
        EXPECT_EQ(input.mouseY, c.y);
    }
}

}  // namespace
