// Sounds on the headless kit: loading checks the file, plays take the voices in turn, calls are
// recorded; and the volume curve.
#include "kit_test_support.h"
#include "kit/sound_mixer.h"
#include "kit/sound_volume.h"
#include "archive_support_test.h"
#include "archive/file_layer.h"

#include <climits>
#include <cmath>
#include <cstdint>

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

// ---- what the mixer plays ---------------------------------------------------------------------

// Loud, varied samples that clip when three voices add up, and that differ all along, so that a
// voice playing the wrong stretch of its sound shows.
std::vector<int16_t> testSamples(size_t count, int seed) {
    std::vector<int16_t> out(count);
    uint32_t x = uint32_t(seed) * 2654435761u + 1;
    for (size_t i = 0; i < count; ++i) {
        x = x * 1664525u + 1013904223u;
        out[i] = int16_t(int((x >> 16) % 50001) - 25000);
    }
    return out;
}

// A sound command at a sample time.
struct Command {
    int at;          // samples mixed before it
    int sound;       // 0 the long sound, 1 the short one
    enum { Play, Loop, Stop, Volume } op;
    int volume;
};

// The sound's voices as the rule says they play, sample by sample: each play takes the next voice
// and starts it from the beginning, a loop wraps, the gain (v / 255) ^ 2.5 in 16.16 fixed point
// scales each voice, and every voice is added in load order, held to 16 bits at each step.
std::vector<int16_t> ruleMix(const std::vector<std::vector<int16_t>>& pcm, const std::vector<Command>& commands,
                             int total) {
    struct V { bool on = false, loop = false; size_t at = 0; };
    std::vector<std::vector<V>> voices(pcm.size(), std::vector<V>(3));
    std::vector<int> next(pcm.size(), 0), gain(pcm.size(), 65536);
    std::vector<int16_t> out(static_cast<size_t>(total));
    size_t c = 0;
    for (int t = 0; t < total; ++t) {
        for (; c < commands.size() && commands[c].at == t; ++c) {
            const Command& k = commands[c];
            if (k.op == Command::Play || k.op == Command::Loop) {
                voices[k.sound][next[k.sound]] = V{true, k.op == Command::Loop, 0};
                next[k.sound] = (next[k.sound] + 1) % 3;
            } else if (k.op == Command::Stop) {
                for (V& v : voices[k.sound]) v.on = false;
            } else {
                gain[k.sound] = soundGainQ16(k.volume);
            }
        }
        int sum = 0;
        for (size_t s = 0; s < pcm.size(); ++s) {
            for (V& v : voices[s]) {
                if (!v.on) continue;
                int sample = pcm[s][v.at];
                if (gain[s] < 65536) sample = (sample * gain[s]) >> 16;
                sum = std::clamp(sum + sample, -32768, 32767);
                if (++v.at == pcm[s].size()) {
                    v.at = 0;
                    v.on = v.loop;
                }
            }
        }
        out[size_t(t)] = int16_t(sum);
    }
    return out;
}

// Loads the two sounds through the kit, runs the commands with the mixer called in uneven slices
// between them (as an audio device would), and returns what it mixed.
std::vector<int16_t> kitMix(const char* longPath, const char* shortPath, const std::vector<Command>& commands,
                            int total) {
    const int handles[2] = {kitLoadSound(longPath, 3), kitLoadSound(shortPath, 3)};
    EXPECT_GT(handles[0], 0);
    EXPECT_GT(handles[1], 0);
    std::vector<int16_t> out(static_cast<size_t>(total));
    int done = 0;
    size_t c = 0;
    const int slices[] = {1024, 333, 4096, 1, 7000};
    int slice = 0;
    while (done < total) {
        for (; c < commands.size() && commands[c].at == done; ++c) {
            const Command& k = commands[c];
            const int h = handles[k.sound];
            if (k.op == Command::Play) kitPlaySound(h, false);
            else if (k.op == Command::Loop) kitPlaySound(h, true);
            else if (k.op == Command::Stop) kitStopSound(h);
            else kitSetSoundVolume(k.volume, h);
        }
        int until = total;
        if (c < commands.size()) until = commands[c].at;
        const int n = std::min(until - done, slices[slice++ % 5]);
        mixSounds(out.data() + done, n);
        done += n;
    }
    return out;
}

// Three voices of a looping track, restarts that cut a voice off, volumes, a stop, and a short
// effect over it; long enough for the track's voices to wrap around and to cross many reads.
const std::vector<Command>& playScript() {
    static const std::vector<Command> script = {
        {0, 0, Command::Loop, 0},       {500, 1, Command::Play, 0},   {9000, 0, Command::Loop, 0},
        {9001, 1, Command::Play, 0},    {12000, 0, Command::Volume, 128}, {15000, 0, Command::Play, 0},
        {15000, 1, Command::Play, 0},   {15000, 1, Command::Play, 0}, {20000, 1, Command::Play, 0},
        {26000, 0, Command::Loop, 0},   {30000, 0, Command::Volume, 0}, {31000, 0, Command::Volume, 255},
        {40000, 0, Command::Stop, 0},   {40000, 1, Command::Loop, 0}, {45000, 0, Command::Loop, 0},
        {52000, 0, Command::Volume, 37}, {61000, 1, Command::Stop, 0},
    };
    return script;
}
constexpr int ScriptSamples = 70000;
constexpr size_t LongSamples = 23456, ShortSamples = 3000;

class MixerTest : public kittest::HeadlessKitInFolder {
protected:
    std::vector<std::vector<int16_t>> pcm;
    void SetUp() override {
        kittest::HeadlessKitInFolder::SetUp();
        pcm = {testSamples(LongSamples, 1), testSamples(ShortSamples, 2)};
        kittest::writeFile(folder / "Data" / "BGM" / "Long.wav", kittest::pcmWavBytes(pcm[0]));
        kittest::writeFile(folder / "Data" / "SE" / "Short.wav", kittest::pcmWavBytes(pcm[1]));
    }
    void TearDown() override {
        kitSetSoundStreamFrom(KitSoundStreamFromDefault);
        kittest::HeadlessKitInFolder::TearDown();
    }
    // Starts the kit afresh, so that the next loads are the only sounds.
    void restartKit() {
        kitShutdown();
        ASSERT_EQ(kitStart(), 0);
    }
};

TEST_F(MixerTest, StreamedSoundMixesExactlyAsTheSameSoundInMemory) {
    const std::vector<int16_t> expected = ruleMix(pcm, playScript(), ScriptSamples);
    kitSetSoundStreamFrom(SIZE_MAX);                  // both in memory
    const std::vector<int16_t> inMemory =
        kitMix("Data\\BGM\\Long.wav", "Data\\SE\\Short.wav", playScript(), ScriptSamples);
    restartKit();
    kitSetSoundStreamFrom(LongSamples * 2);           // the long one streams
    const int before = openStreamCount();
    const std::vector<int16_t> streamed =
        kitMix("Data\\BGM\\Long.wav", "Data\\SE\\Short.wav", playScript(), ScriptSamples);
    EXPECT_EQ(openStreamCount(), before + 1) << "the streamed sound keeps its file open, the other does not";
    EXPECT_TRUE(inMemory == expected) << "the mixer in memory differs from the rule";
    EXPECT_TRUE(streamed == inMemory) << "streamed and in-memory mixes differ";
    kitShutdown();
    EXPECT_EQ(openStreamCount(), before) << "shutting the kit down closes the sound's stream";
    ASSERT_EQ(kitStart(), 0);
}

TEST_F(MixerTest, StreamedSoundPlaysFromAnArchiveMember) {
    // The same two files as members of Data.dat (stored and packed alike), the plain files gone.
    using archive_test::member;
    const ArchiveNode root = archive_test::folder(
        "", {archive_test::folder("BGM", {member("Long.wav", kittest::pcmWavBytes(pcm[0]))}),
             archive_test::folder("SE", {member("Short.wav", kittest::pcmWavBytes(pcm[1]))})});
    std::string error;
    ASSERT_TRUE(writeArchiveFile(root, (folder / "Data.dat").string(), PackOptions{}, error)) << error;
    std::filesystem::remove_all(folder / "Data");
    setArchiveLookup(true);
    setArchiveExtension("dat");
    kitSetSoundStreamFrom(0);
    const std::vector<int16_t> streamed =
        kitMix("Data\\BGM\\Long.wav", "Data\\SE\\Short.wav", playScript(), ScriptSamples);
    EXPECT_TRUE(streamed == ruleMix(pcm, playScript(), ScriptSamples));
    kitShutdown();
    setArchiveLookup(false);
    ASSERT_EQ(kitStart(), 0);
}

TEST_F(MixerTest, OnlyLongSoundsInTheMixersFormatStream) {
    kittest::writeFile(folder / "odd.wav", kittest::wavBytes(40000));   // 22.05 kHz: decoded whole
    std::vector<uint8_t> cut = kittest::pcmWavBytes(pcm[0]);
    cut.resize(cut.size() - 100);                                      // data chunk runs past the end
    kittest::writeFile(folder / "cut.wav", cut);
    const int before = openStreamCount();
    kitSetSoundStreamFrom(0);
    EXPECT_GT(kitLoadSound("odd.wav", 3), 0);
    EXPECT_EQ(openStreamCount(), before);
    kitLoadSound("cut.wav", 3);                                        // whatever SDL makes of it
    EXPECT_EQ(openStreamCount(), before);
    kitSetSoundStreamFrom(LongSamples * 2 + 1);                        // one byte short of streaming
    EXPECT_GT(kitLoadSound("Data\\BGM\\Long.wav", 3), 0);
    EXPECT_EQ(openStreamCount(), before);
    kitSetSoundStreamFrom(LongSamples * 2);
    EXPECT_GT(kitLoadSound("Data\\BGM\\Long.wav", 3), 0);
    EXPECT_EQ(openStreamCount(), before + 1);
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
