// Sounds on the headless kit: loading checks the file, plays take the voices in turn, calls are
// recorded; and the volume curve.
#include "kit_test_support.h"
#include "kit/sound_volume.h"

#include <cmath>

namespace {

class SoundTest : public kittest::HeadlessKitInFolder {};

TEST_F(SoundTest, LoadingReadsAndChecksTheFileEvenWithoutADevice) {
    kittest::writeFile(folder / "Data" / "SE" / "Good.wav", kittest::wavBytes());
    kittest::writeFile(folder / "Data" / "SE" / "Bad.wav", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'});
    EXPECT_GT(kitLoadSound("Data\\SE\\Good.wav", 3), 0);
    EXPECT_EQ(kitLoadSound("Data\\SE\\Bad.wav", 3), -1);
    EXPECT_EQ(kitLoadSound("Data\\SE\\Missing.wav", 3), -1);
    EXPECT_EQ(kitLoadSound("Data\\SE\\Good.wav", 0), -1);
}

TEST_F(SoundTest, EveryPlayTakesTheNextVoiceInTurn) {
    kittest::writeFile(folder / "a.wav", kittest::wavBytes());
    const int a = kitLoadSound("a.wav", 3), b = kitLoadSound("a.wav", 3);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, a);
    kitPlaySound(a, false);
    kitPlaySound(a, false);
    kitPlaySound(b, true);    // another sound has voices of its own
    kitPlaySound(a, false);
    kitPlaySound(a, true);    // the fourth play of a: its first voice again
    const std::vector<KitSoundEvent> events = kitTakeSoundEvents();
    ASSERT_EQ(events.size(), 5u);
    struct Expected { int handle; KitSoundOp op; int voice; } expected[] = {
        {a, KitSoundOp::Play, 0}, {a, KitSoundOp::Play, 1}, {b, KitSoundOp::PlayLoop, 0},
        {a, KitSoundOp::Play, 2}, {a, KitSoundOp::PlayLoop, 0},
    };
    for (size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].handle, expected[i].handle) << i;
        EXPECT_EQ(events[i].op, expected[i].op) << i;
        EXPECT_EQ(events[i].value, expected[i].voice) << i;
    }
    EXPECT_TRUE(kitTakeSoundEvents().empty());   // taken means gone
}

TEST_F(SoundTest, StopAndVolumeAreRecordedAndInvalidHandlesDoNothing) {
    kittest::writeFile(folder / "a.wav", kittest::wavBytes());
    const int a = kitLoadSound("a.wav", 3);
    kitSetSoundVolume(128, a);
    kitStopSound(a);
    for (int bad : {-1, 0, 999}) {
        kitPlaySound(bad, false);
        kitStopSound(bad);
        kitSetSoundVolume(10, bad);
    }
    const std::vector<KitSoundEvent> events = kitTakeSoundEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].op, KitSoundOp::Volume);
    EXPECT_EQ(events[0].value, 128);
    EXPECT_EQ(events[1].op, KitSoundOp::Stop);
}

TEST(SoundVolume, GainIsFiftyTimesTheLogOfTheVolumeShare) {
    for (int v : {1, 10, 64, 128, 200, 254}) {
        const double decibels = 20.0 * std::log10(soundAmplitude(v));
        EXPECT_NEAR(decibels, 50.0 * std::log10(v / 255.0), 1e-9) << v;
    }
    EXPECT_NEAR(20.0 * std::log10(soundAmplitude(128)), -14.97, 0.01);   // "about 15 dB quieter"
    struct Case { int volume; double amplitude; } edges[] = {
        {255, 1.0}, {256, 1.0}, {1000, 1.0}, {0, 0.0}, {-1, 0.0}, {-300, 0.0},
    };
    for (const Case& c : edges) EXPECT_EQ(soundAmplitude(c.volume), c.amplitude) << c.volume;
    EXPECT_EQ(soundGainQ16(255), 65536);
    EXPECT_EQ(soundGainQ16(0), 0);
    EXPECT_NEAR(soundGainQ16(128), soundAmplitude(128) * 65536.0, 0.5);
    // The curve only rises.
    for (int v = 1; v <= 255; ++v) EXPECT_GT(soundAmplitude(v), soundAmplitude(v - 1)) << v;
}

}  // namespace
