// The rendered effects and music: format, lengths, levels, seamless loops, distinct effects,
// and the synthesiser's own faults and determinism.
#include "archive/archive_files.h"
#include "archive/file_layer.h"
#include "kit/kit.h"
#include "tools/synth/loudness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The use picks the checks a file gets: Loop files are tested at the seam and levelled against
// each other, Effect and Jingle files must stand out over the loops and differ from one another,
// and Once files get only the format, peak, click and loading checks.
enum class Use { Effect, Jingle, Loop, Once };

struct SoundFile {
    // Written with forward slashes and also used as the cache key in load; the first letter of the
    // folder decides the prefix of the test name.
    const char* path;   // under Data
    Use use;
    // Both bounds are inclusive.
    double minSeconds, maxSeconds;
};

// Every sound the game plays, with the length its moment allows.
const SoundFile soundFiles[] = {
    {"SE/Game_Bomb.wav", Use::Effect, 0.05, 1.0},
    {"SE/Game_Clear.wav", Use::Jingle, 0.5, 4.0},
    {"SE/Game_Jump.wav", Use::Effect, 0.03, 1.0},
    {"SE/Game_Sleep.wav", Use::Effect, 0.05, 1.0},
    {"SE/Game_Switch.wav", Use::Effect, 0.02, 1.0},
    {"SE/Game_WakeUp.wav", Use::Effect, 0.05, 1.0},
    {"SE/Game_Undo.wav", Use::Effect, 0.05, 1.0},
    {"SE/System_Enter.wav", Use::Effect, 0.05, 1.0},
    {"SE/System_Select.wav", Use::Effect, 0.02, 1.0},
    {"SE/System_TitleClick.wav", Use::Effect, 0.05, 1.0},
    {"SE/System_PauseClick.wav", Use::Effect, 0.02, 1.0},
    {"BGM/1.wav", Use::Loop, 60.0, 150.0},
    {"BGM/2.wav", Use::Loop, 60.0, 150.0},
    {"BGM/3.wav", Use::Loop, 60.0, 150.0},
    {"BGM/4.wav", Use::Loop, 60.0, 150.0},
    {"BGM/5.wav", Use::Loop, 60.0, 150.0},
    {"BGM/6.wav", Use::Loop, 60.0, 150.0},
    {"BGM/Clear.wav", Use::Once, 4.0, 30.0},
    {"BGM/Clear2.wav", Use::Once, 25.0, 45.0},
    {"BGM/Menu.wav", Use::Loop, 60.0, 150.0},
    {"BGM/Staff.wav", Use::Loop, 60.0, 150.0},
    {"BGM/Title.wav", Use::Loop, 60.0, 150.0},
};

// The rate each file must have, and the factor that turns times into sample counts: Rate / 20 is
// 2205 samples, or 50 ms.
constexpr int Rate = 44100;
// -1 dBFS on the 16-bit scale.
const int PeakLimit = static_cast<int>(32767.0 * std::pow(10.0, -1.0 / 20.0));

// Filled by readWav. The numbers start at zero, so frames and seconds return 0 rather than divide
// by zero when reading stopped before the format was known.
struct Wav {
    int format = 0, channels = 0, rate = 0, bits = 0;
    std::vector<int16_t> samples;   // interleaved
    // A frame holds one sample for each channel: 88200 stereo samples are 44100 frames, which is
    // one second at 44100 Hz.
    size_t frames() const { return channels ? samples.size() / channels : 0; }
    double seconds() const { return rate ? static_cast<double>(frames()) / rate : 0.0; }
    // Channel 0 (and the mean of both when stereo), as doubles.
    std::vector<double> mono() const {
        // Values stay on the 16-bit scale; rmsDb and loudness bring in the 1 / 32768 later. With
        // channels at 0 there are no frames, so the division by channels is not reached.
        std::vector<double> m(frames());
        for (size_t i = 0; i < m.size(); i++) {
            double s = 0;
            for (int c = 0; c < channels; c++) s += samples[i * channels + c];
            m[i] = s / channels;
        }
        return m;
    }
};

// The top byte is widened to unsigned before its shift, since a byte of 0x80 or more moved up 24
// places does not fit a signed int. The bytes 44 AC 00 00 give 44100.
uint32_t le32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Reads a RIFF WAVE file chunk by chunk; a message on what is wrong, empty when it is fine.
std::string readWav(const fs::path& path, Wav& wav) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "missing";
    // The extra parentheses around the first iterator keep this from being read as a function
    // declaration.
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0)
        return "not a RIFF WAVE file";
    // The size field leaves out the eight bytes of the tag and of the field itself, so a 1000-byte
    // file must hold 992 here.
    if (le32(b.data() + 4) + 8 != b.size()) return "RIFF size does not match the file";
    bool haveFormat = false, haveData = false;
    // Each chunk is a four-byte tag, a four-byte size and a body. The loop starts behind the
    // 12-byte file header and stops when fewer than eight bytes remain, as no chunk header fits
    // there.
    for (size_t pos = 12; pos + 8 <= b.size();) {
        const uint32_t size = le32(b.data() + pos + 4);
        // Together with the minimum size of 16 asked of fmt, this keeps the reads below inside the
        // buffer.
        if (pos + 8 + size > b.size()) return "chunk runs past the end";
        const unsigned char* body = b.data() + pos + 8;
        if (std::memcmp(b.data() + pos, "fmt ", 4) == 0 && size >= 16) {
            wav.format = le16(body);
            wav.channels = le16(body + 2);
            wav.rate = static_cast<int>(le32(body + 4));
            wav.bits = le16(body + 14);
            // Byte rate and block align follow from the other fields: 16-bit stereo at 44100 Hz
            // needs 44100 * 2 * 16 / 8 = 176400 bytes per second and 4 bytes per frame.
            if (le32(body + 8) != static_cast<uint32_t>(wav.rate * wav.channels * wav.bits / 8)) return "byte rate wrong";
            if (le16(body + 12) != wav.channels * wav.bits / 8) return "block align wrong";
            haveFormat = true;
        } else if (std::memcmp(b.data() + pos, "data", 4) == 0) {
            // The frame size depends on the channel count, so the format has to be known by now.
            if (!haveFormat) return "data before fmt";
            // Two bytes per sample are assumed whatever bits says; the format test checks for 16
            // separately. The max keeps a channel count of 0 from causing a modulo by zero.
            if (size % (2 * std::max(1, wav.channels)) != 0) return "data is not whole frames";
            wav.samples.resize(size / 2);
            for (size_t i = 0; i < wav.samples.size(); i++) wav.samples[i] = static_cast<int16_t>(le16(body + 2 * i));
            haveData = true;
        }
        // Chunks are padded to an even length and the pad byte is not part of the size: a 5-byte
        // body moves pos on by 8 + 5 + 1 = 14.
        pos += 8 + size + (size & 1);
    }
    if (!haveFormat || !haveData) return "fmt or data chunk missing";
    return "";
}

fs::path dataDir() { return fs::path(PEBBLOR_BINARY_DIR) / "Data"; }

// Each file is read once per process, and the reference stays valid because map nodes do not move
// when entries are added. The message from readWav is dropped here: a missing file is kept as an
// empty Wav, so callers check for samples before measuring.
const Wav& load(const std::string& path) {
    static std::map<std::string, Wav> cache;
    auto it = cache.find(path);
    if (it == cache.end()) {
        Wav w;
        readWav(dataDir() / path, w);
        it = cache.emplace(path, std::move(w)).first;
    }
    return it->second;
}

// Mean power from index from up to but not including to, in dB against a full scale of 32768: a
// constant 3276.8 gives -20 dB. The tiny addend keeps the logarithm finite, so silence or an empty
// range reads as -200 dB.
double rmsDb(const std::vector<double>& x, size_t from, size_t to) {
    double s = 0;
    for (size_t i = from; i < to; i++) s += x[i] * x[i];
    return 10.0 * std::log10(s / static_cast<double>(std::max<size_t>(1, to - from)) / (32768.0 * 32768.0) + 1e-20);
}

double loudness(const std::vector<double>& x) { return kWeightedLoudness(x.data(), x.size(), Rate, 1.0 / 32768.0); }

// Takes its own copy because sorting reorders it; v must not be empty. The index is rounded down:
// for 1000 values and q = 0.99 it is 989, which leaves ten values above it.
double percentile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1))];
}

// Energy share per octave band (31 Hz .. 16 kHz) in dB, over windowed frames.
std::vector<double> octaveProfile(const std::vector<double>& x) {
    // Frames of 2048 samples give bins about 21.5 Hz apart, so the lowest band gets only bins 1
    // and 2.
    const size_t n = 2048;
    // The small starting energy keeps the division and the logarithm defined for silence, where
    // each of the ten bands comes out as a tenth of the total, -10 dB.
    std::vector<double> band(10, 1e-12);
    // Frames overlap by half, so what the window fades out in one frame is near the middle of the
    // next. Missing samples past the end count as zero, which also lets a sound shorter than one
    // frame be measured.
    for (size_t start = 0; start < x.size(); start += n / 2) {
        std::vector<std::complex<double>> a(n);
        for (size_t j = 0; j < n; j++)
            a[j] = (start + j < x.size() ? x[start + j] : 0.0) * (0.5 - 0.5 * std::cos(6.283185307179586 * j / n));
        for (size_t i = 1, j = 0; i < n; i++) {   // in-place radix-2 transform
            // j follows i with its bits reversed, so adding one means carrying from the top bit
            // downwards: i = 1 goes with j = 1024. Swapping only when i < j keeps a pair from
            // being swapped back.
            size_t bit = n >> 1;
            for (; j & bit; bit >>= 1) j ^= bit;
            j ^= bit;
            if (i < j) std::swap(a[i], a[j]);
        }
        for (size_t len = 2; len <= n; len <<= 1) {
            // Each pass joins neighbouring transforms of half the length, with w stepping round
            // the unit circle. It can work in place only because the input was put in bit-reversed
            // order first.
            const std::complex<double> wl = std::polar(1.0, -6.283185307179586 / static_cast<double>(len));
            for (size_t i = 0; i < n; i += len) {
                std::complex<double> w = 1;
                for (size_t j = 0; j < len / 2; j++, w *= wl) {
                    const auto u = a[i + j], v = a[i + j + len / 2] * w;
                    a[i + j] = u + v;
                    a[i + j + len / 2] = u - v;
                }
            }
        }
        // Bin 0 is the constant offset and has no logarithm to place it by; the bins above n / 2
        // mirror the lower ones because the input is real.
        for (size_t k = 1; k < n / 2; k++) {
            const double f = static_cast<double>(k) * Rate / n;
            // Band edges double from 31.25 Hz: 440 Hz is 14.08 times that, its log2 is 3.8, and it
            // lands in band 3. The clamp takes in bin 1, at 21.5 Hz, which would otherwise get
            // band -1.
            const int octave = std::clamp(static_cast<int>(std::floor(std::log2(f / 31.25))), 0, 9);
            band[octave] += std::norm(a[k]);
        }
    }
    double total = 0;
    // Shares of the total instead of raw energy, so overall level drops out and only the shape of
    // the spectrum is compared.
    for (double e : band) total += e;
    for (double& e : band) e = 10.0 * std::log10(e / total);
    return band;
}

class SoundFiles : public ::testing::TestWithParam<SoundFile> {};

TEST_P(SoundFiles, IsSixteenBitPcmAt44100WithTheLengthItsMomentNeeds) {
    const SoundFile& f = GetParam();
    Wav wav;
    // Read directly and not through load, because the message itself is under test.
    ASSERT_EQ(readWav(dataDir() / f.path, wav), "") << f.path;
    EXPECT_EQ(wav.format, 1) << "PCM";
    EXPECT_EQ(wav.bits, 16);
    EXPECT_EQ(wav.rate, Rate);
    EXPECT_TRUE(wav.channels == 1 || wav.channels == 2);
    EXPECT_GE(wav.seconds(), f.minSeconds) << f.path;
    EXPECT_LE(wav.seconds(), f.maxSeconds) << f.path;
}

TEST_P(SoundFiles, PeaksStayAtOrBelowMinusOneDecibel) {
    const Wav& wav = load(GetParam().path);
    ASSERT_FALSE(wav.samples.empty());
    int peak = 0;
    // Widened to int first, since the magnitude of -32768 does not fit in 16 bits.
    for (int16_t s : wav.samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
    EXPECT_LE(peak, PeakLimit) << GetParam().path;
    // PeakLimit / 20 is 1460, about 26 dB below the limit.
    EXPECT_GT(peak, PeakLimit / 20) << GetParam().path << " is nearly silent";
}

TEST_P(SoundFiles, StartsAndEndsWithoutAClick) {
    const SoundFile& f = GetParam();
    const Wav& wav = load(f.path);
    ASSERT_GT(wav.frames(), 100u);
    const std::vector<double> x = wav.mono();
    std::vector<double> steps(x.size() - 1);
    for (size_t i = 1; i < x.size(); i++) steps[i - 1] = std::fabs(x[i] - x[i - 1]);
    // The yardstick comes from the file itself: about 99 of 100 neighbouring samples differ by no
    // more than this, so a bright or loud piece is allowed larger steps than a soft one.
    const double ordinary = percentile(steps, 0.99);
    if (f.use == Use::Loop) {
        // The last sample runs on into the first as any two neighbours do, and in the same
        // direction: the first sample is near where the last two point to.
        const size_t n = x.size();
        EXPECT_LE(std::fabs(x[0] - x[n - 1]), ordinary) << f.path;
        std::vector<double> curves(x.size() - 2);
        for (size_t i = 2; i < x.size(); i++) curves[i - 2] = std::fabs(x[i] - 2 * x[i - 1] + x[i - 2]);
        // The bend across the seam, with x[n - 2], x[n - 1] and x[0] as three neighbours. For 10,
        // 20, 30 it is 30 - 40 + 10 = 0; turning back to 10 gives 10 - 40 + 10 = -20, although the
        // step is no larger.
        EXPECT_LE(std::fabs(x[0] - 2 * x[n - 1] + x[n - 2]), percentile(curves, 0.99)) << f.path;
        // No gap at the seam: the last and first 50 ms are not much quieter than the piece.
        const size_t edge = Rate / 20;
        const double whole = rmsDb(x, 0, n);
        EXPECT_GT(rmsDb(x, 0, edge), whole - 15.0) << f.path << " starts with a gap";
        EXPECT_GT(rmsDb(x, n - edge, n), whole - 15.0) << f.path << " ends with a gap";
    } else {
        // Played once: rises from silence and dies away to silence.
        EXPECT_LE(std::fabs(x.front()), ordinary) << f.path;
        // 64 is about 0.2 percent of full scale. The limit is fixed, so a file with large ordinary
        // steps may not stop at a louder value.
        EXPECT_LE(std::fabs(x.back()), 64.0) << f.path;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryFile, SoundFiles, ::testing::ValuesIn(soundFiles),
                         [](const ::testing::TestParamInfo<SoundFile>& info) {
                             // Names must be unique within the suite: SE/Game_Clear.wav becomes
                             // EffectGameClear and BGM/Clear.wav becomes MusicClear.
                             std::string name = fs::path(info.param.path).stem().string();
                             name.erase(std::remove(name.begin(), name.end(), '_'), name.end());
                             return std::string(info.param.path[0] == 'S' ? "Effect" : "Music") + name;
                         });

TEST(SoundFilesInTheGame, EveryFileLoadsThroughTheKit) {
    // As the game asks for them: from the build folder, by the game's own path spelling.
    const fs::path before = fs::current_path();
    // The paths below are relative, so the working directory decides which Data folder is opened;
    // the old one is put back at the end for later tests in this process.
    fs::current_path(PEBBLOR_BINARY_DIR);
    setArchiveLookup(false);
    kitSelectBackend(KitBackend::Headless);
    ASSERT_EQ(kitStart(), 0);
    for (const SoundFile& f : soundFiles) {
        std::string path = std::string("Data\\") + f.path;
        // The slash inside the table's path is turned as well, so the kit gets backslashes
        // throughout.
        std::replace(path.begin(), path.end(), '/', '\\');
        EXPECT_GT(kitLoadSound(path.c_str(), 3), 0) << path;
    }
    kitShutdown();
    setArchiveLookup(true);
    resetArchiveLookup();
    fs::current_path(before);
}

std::vector<std::string> pathsOf(std::initializer_list<Use> uses) {
    std::vector<std::string> out;
    for (const SoundFile& f : soundFiles)
        if (std::find(uses.begin(), uses.end(), f.use) != uses.end()) out.push_back(f.path);
    return out;
}

TEST(SoundLevels, LoopingTracksAreWithinThreeDecibelsOfEachOther) {
    // The start values lie beyond any real level, so the first track replaces both. Comparing the
    // two extremes covers each pair of tracks.
    double lowest = 1e9, highest = -1e9;
    std::string quiet, loud;
    for (const std::string& p : pathsOf({Use::Loop})) {
        const std::vector<double> x = load(p).mono();
        ASSERT_FALSE(x.empty()) << p;
        const double level = loudness(x);
        if (level < lowest) { lowest = level; quiet = p; }
        if (level > highest) { highest = level; loud = p; }
    }
    EXPECT_LE(highest - lowest, 3.0) << quiet << " " << lowest << " dB against " << loud << " " << highest << " dB";
}

TEST(SoundLevels, EveryEffectRisesAboveTheMusic) {
    // Over the loudest of the looping tracks, an effect's loudest moment stands out clearly.
    double music = -200;
    for (const std::string& p : pathsOf({Use::Loop})) {
        const std::vector<double> x = load(p).mono();
        // Plain power, the same measure as for the effect windows below, so the two numbers can be
        // compared.
        if (!x.empty()) music = std::max(music, rmsDb(x, 0, x.size()));
    }
    for (const std::string& p : pathsOf({Use::Effect, Use::Jingle})) {
        const std::vector<double> x = load(p).mono();
        ASSERT_FALSE(x.empty()) << p;
        double loudest = -200;
        const size_t window = Rate / 50;
        // Windows of 882 samples, 20 ms, move on by half, so a short burst is not averaged away by
        // a quiet tail. A sound shorter than one window would leave loudest at -200 and fail.
        for (size_t i = 0; i + window <= x.size(); i += window / 2) loudest = std::max(loudest, rmsDb(x, i, i + window));
        EXPECT_GT(loudest, music + 3.0) << p << " (" << loudest << " dB) would drown in the music (" << music << " dB)";
    }
}

TEST(SoundCharacter, EffectsDifferFromEachOtherInSpectrumOrLength) {
    const std::vector<std::string> paths = pathsOf({Use::Effect, Use::Jingle});
    std::vector<std::vector<double>> profiles;
    std::vector<double> seconds;
    for (const std::string& p : paths) {
        const Wav& w = load(p);
        ASSERT_FALSE(w.samples.empty()) << p;
        profiles.push_back(octaveProfile(w.mono()));
        seconds.push_back(w.seconds());
    }
    for (size_t a = 0; a < paths.size(); a++)
        for (size_t b = a + 1; b < paths.size(); b++) {
            double distance = 0;   // dB over the bands, plus 10 dB per doubling of length
            for (size_t k = 0; k < profiles[a].size(); k++) {
                // Shares below -60 dB count as equal, or differences in near silence would
                // dominate the sum.
                const double d = std::max(profiles[a][k], -60.0) - std::max(profiles[b][k], -60.0);
                distance += d * d;
            }
            // Either part can pass alone: with equal spectra, 0.1 s against 0.2 s gives 0 + 10,
            // above the limit of 8.
            distance = std::sqrt(distance) + 10.0 * std::fabs(std::log2(seconds[a] / seconds[b]));
            EXPECT_GT(distance, 8.0) << paths[a] << " and " << paths[b] << " sound alike";
        }
}

// ---- the synthesiser itself ---------------------------------------------------------------

fs::path synthProgram() { return fs::path(PEBBLOR_BINARY_DIR) / "tools" / "synth" / "pebblor-synth"; }
fs::path soundSources() { return fs::path(PEBBLOR_SOURCE_DIR) / "assets" / "sound"; }

// status is what std::system returned, not a plain exit code; the tests only tell 0 from anything
// else.
struct SynthRun {
    int status;
    std::string output;
};

SynthRun runSynth(const fs::path& out, const std::vector<fs::path>& sources) {
    // The process id keeps test processes that run side by side from writing over each other's
    // log.
    const fs::path log = fs::temp_directory_path() / ("pebblor-synth-" + std::to_string(::getpid()) + ".log");
    std::string command = "'" + synthProgram().string() + "' '" + out.string() + "'";
    for (const fs::path& s : sources) command += " '" + s.string() + "'";
    // Both output streams go to one log, so a message is found whichever of them carries it.
    command += " > '" + log.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream in(log);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::remove(log);
    return {status, text};
}

class Synthesiser : public ::testing::Test {
protected:
    // Stays empty when SetUp skips. TearDown still runs then, so it checks before removing
    // anything.
    fs::path work;
    void SetUp() override {
        if (!fs::exists(synthProgram())) GTEST_SKIP() << "this build uses prebuilt sound data";
        // Process id and test name together give each running test a folder of its own.
        work = fs::temp_directory_path() /
               ("pebblor-synth-test-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(work);
    }
    void TearDown() override {
        if (!work.empty()) fs::remove_all(work);
    }
    fs::path writeSource(const std::string& text) {
        const fs::path p = work / "piece.song";
        // The temporary stream is closed at the end of this statement, so the text is written out
        // before the synthesiser starts. Each call replaces the previous piece.
        std::ofstream(p) << text;
        return p;
    }
};

TEST_F(Synthesiser, RendersTheSameBytesEveryRun) {
    // Noise is seeded per note, so a render with noise in it repeats exactly.
    for (const char* name : {"Game_Bomb", "Game_Switch"}) {
        const fs::path out = work / (std::string(name) + ".wav");
        const SynthRun run = runSynth(out, {soundSources() / "instruments.txt", soundSources() / "effects" / (std::string(name) + ".song")});
        ASSERT_EQ(run.status, 0) << run.output;
        std::ifstream a(out, std::ios::binary), b(dataDir() / "SE" / (std::string(name) + ".wav"), std::ios::binary);
        const std::string fresh((std::istreambuf_iterator<char>(a)), std::istreambuf_iterator<char>());
        const std::string built((std::istreambuf_iterator<char>(b)), std::istreambuf_iterator<char>());
        EXPECT_FALSE(fresh.empty());
        // Compared inside EXPECT_TRUE, so a mismatch prints the name and not two whole binary
        // files.
        EXPECT_TRUE(fresh == built) << name;
    }
}

TEST_F(Synthesiser, RefusesMistakesInTheNoteDataWithTheirPlace) {
    const std::string head =
        "mode loop\ntempo 120\nsteps 4\ninstrument beep\n  osc sine\nend\ntrack lead beep\n";
    struct Case {
        const char* body;
        const char* message;
    };
    const Case cases[] = {
        {"section A\n  chords C\n  lead c5 - - \nend\norder A\n", "bar 1 has 3 steps, not 4"},
        {"section A\n  chords C | G\n  lead c5 - - - | d5 - - -\nend\norder A B\n", "unknown section B"},
        {"section A\n  chords Cq\n  lead c5 - - -\nend\norder A\n", "bad chord Cq"},
        {"section A\n  chords C\n  lead c5 - h5 -\nend\norder A\n", "bad note h5"},
        {"section A\n  chords C\n  bass c5 - - -\nend\norder A\n", "unknown track bass"},
        {"section A\n  chords C\n  lead c5 - - -\norder A\n", "not closed"},
        {"tempo fast\n", "piece.song:8"},
        {"tail -5\n", "piece.song:8"},
        {"", "the order plays no bars"},
        {"groove g\n  beep x.y.\nend\n", "piece.song:9: groove hits"},
        {"style s\n  1 3 5 8\nend\nsection A\n  chords C\n  lead s*0\nend\norder A\n", "bad repeat s*0"},
    };
    for (const Case& c : cases) {
        const SynthRun run = runSynth(work / "out.wav", {writeSource(head + c.body)});
        EXPECT_NE(run.status, 0) << c.body;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << "for\n" << c.body << "got: " << run.output;
    }
}

TEST_F(Synthesiser, LoopLengthIsExactlyTheBarsWritten) {
    // 2 bars of 4/4 at 120 bpm: 4 seconds, whatever rings on past the end wraps into the start.
    const std::string song =
        "mode loop\ntempo 120\nsteps 4\nloudness -20\ninstrument beep\n  osc triangle\n  env 0.01 0.5 0.8 1.5\nend\n"
        "track lead beep reverb 0.5\nsection A\n  chords C | G\n  lead . . . . | . . . g5\nend\norder A\n";
    const SynthRun run = runSynth(work / "loop.wav", {writeSource(song)});
    ASSERT_EQ(run.status, 0) << run.output;
    Wav wav;
    ASSERT_EQ(readWav(work / "loop.wav", wav), "");
    EXPECT_EQ(wav.frames(), 4u * Rate);
    // The last note, struck just before the end, sounds on at the start of the loop.
    const std::vector<double> x = wav.mono();
    // Nothing else is struck in the first 100 ms, so a level above -40 dB must come from g5, which
    // starts at 3.5 s and rings past the end at 4 s.
    EXPECT_GT(rmsDb(x, 0, Rate / 10), -40.0);
}

// Strength of one frequency over a stretch of samples (Goertzel).
double toneLevel(const std::vector<double>& x, size_t from, size_t to, double hz) {
    const double w = 6.283185307179586 * hz / Rate;
    double s1 = 0, s2 = 0;
    for (size_t i = from; i < to; i++) {
        // A resonator tuned to w: input at hz builds up in s1 and s2 while other frequencies stay
        // small.
        const double s0 = x[i] + 2.0 * std::cos(w) * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // Dividing by the sample count makes stretches of different length comparable: a sine of
    // amplitude A at hz gives about A / 2.
    return std::sqrt(s1 * s1 + s2 * s2 - 2.0 * std::cos(w) * s1 * s2) / static_cast<double>(to - from);
}

TEST_F(Synthesiser, AChordHeldThroughABarFollowsItsChords) {
    // One whole-bar chord over "C G": C E G for two seconds, then G B D - no E left over.
    const std::string song =
        "mode once\ntempo 60\nsteps 4\nloudness -20\ninstrument pure\n  osc sine\n  env 0.05 1 1 0.1\nend\n"
        "track pad pure base c4\nstyle whole\n  x - - -\nend\nsection A\n  chords C G\n  pad whole\nend\norder A\n";
    const SynthRun run = runSynth(work / "chords.wav", {writeSource(song)});
    ASSERT_EQ(run.status, 0) << run.output;
    Wav wav;
    ASSERT_EQ(readWav(work / "chords.wav", wav), "");
    const std::vector<double> x = wav.mono();
    ASSERT_GE(x.size(), 4u * Rate);
    // E is only in the C chord and B only in the G chord, so these two tones tell which chord
    // sounds.
    const double e4 = 329.63, b4 = 493.88;
    // One second from the middle of each chord, 0.5 to 1.5 s and 2.5 to 3.5 s, keeps clear of the
    // change at 2 s. A factor of 10 is 20 dB.
    EXPECT_GT(toneLevel(x, Rate / 2, 3 * Rate / 2, e4), 10 * toneLevel(x, Rate / 2, 3 * Rate / 2, b4));
    EXPECT_GT(toneLevel(x, 5 * Rate / 2, 7 * Rate / 2, b4), 10 * toneLevel(x, 5 * Rate / 2, 7 * Rate / 2, e4));
}

}  // namespace
