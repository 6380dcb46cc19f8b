// The mix's effects: chorus on a track, an echo bus and a reverb bus.
#include "tools/synth/synth.h"

#include <algorithm>
#include <cmath>

// Adds the copy on top of the dry signal, so the level rises with amount. The caller must pass a
// period above zero, because the sway rate is divided by it.
void applyChorus(std::vector<float>& buffer, double amount, size_t period) {
    if (amount <= 0.0 || buffer.empty()) return;
    // A slowly swaying delayed copy; the sway makes whole cycles over the loop so the seam matches.
    double cycles = std::max(1.0, std::round(0.7 * static_cast<double>(period) / SampleRate));
    // A 3 s period gives 0.7 * 3 = 2.1, rounded to 2 cycles, so the rate becomes 2 / 3 Hz.
    const double rate = cycles * SampleRate / static_cast<double>(period);
    // The delayed reads need the untouched signal; reading from buffer would pick up samples
    // already changed and turn the chorus into feedback.
    const std::vector<float> dry = buffer;
    for (size_t i = 0; i < buffer.size(); i++) {
        const double t = static_cast<double>(i) / SampleRate;
        // Swings between 9 and 19 ms, about 397 to 838 samples. It stays positive, so pos lies
        // before i and dry[j] is in range.
        const double delay = (0.014 + 0.005 * std::sin(6.283185307179586 * rate * t)) * SampleRate;
        const double pos = static_cast<double>(i) - delay;
        if (pos < 0) continue;
        const size_t j = static_cast<size_t>(pos);
        const double frac = pos - static_cast<double>(j);
        // The delay seldom falls on a whole sample, so the two neighbours are blended: pos 10.25
        // takes 0.75 of dry[10] and 0.25 of dry[11].
        const double wet = dry[j] * (1.0 - frac) + (j + 1 < dry.size() ? dry[j + 1] : 0.0f) * frac;
        buffer[i] = static_cast<float>(dry[i] + amount * wet);
    }
}

void addEcho(const std::vector<float>& in, std::vector<float>& out, double delaySeconds, double feedback) {
    // At least one sample, so line[i - d] is finished before line[i] needs it.
    const size_t d = std::max<size_t>(1, static_cast<size_t>(std::lround(delaySeconds * SampleRate)));
    std::vector<float> line(in.size(), 0.0f);
    double tone = 0.0;   // each repeat a little darker
    for (size_t i = d; i < in.size(); i++) {
        tone += 0.35 * (line[i - d] - tone);
        line[i] = static_cast<float>(in[i - d] + feedback * tone);
    }
    // The line holds repeats only, so the caller must mix the direct sound itself. out must be at
    // least as long as in.
    for (size_t i = 0; i < in.size(); i++) out[i] += line[i];
}

namespace {

struct Comb {
    std::vector<float> buf;
    size_t pos = 0;
    float store = 0.0f;
    // Returns what was stored one buffer length ago and feeds a smoothed copy back in. buf must be
    // filled before the first call, since its size is the divisor for pos.
    float process(float x, float feedback, float damp) {
        const float y = buf[pos];
        store = y * (1.0f - damp) + store * damp;
        buf[pos] = x + store * feedback;
        pos = (pos + 1) % buf.size();
        return y;
    }
};

struct AllPass {
    std::vector<float> buf;
    size_t pos = 0;
    float process(float x) {
        const float b = buf[pos];
        buf[pos] = x + b * 0.5f;
        pos = (pos + 1) % buf.size();
        return b - x;
    }
};

}  // namespace

void addReverb(const std::vector<float>& in, std::vector<float>& out, double size, double damp) {
    // Eight parallel combs into four all-passes, tuned for 44.1 kHz.
    static const size_t combLengths[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    static const size_t allLengths[4] = {556, 441, 341, 225};
    Comb combs[8];
    AllPass alls[4];
    for (int c = 0; c < 8; c++) combs[c].buf.assign(combLengths[c], 0.0f);
    for (int a = 0; a < 4; a++) alls[a].buf.assign(allLengths[a], 0.0f);
    // Ranges from 0.7 to 0.98; staying below 1 is what makes the combs die away. Size 0.8 gives
    // 0.924.
    const float feedback = static_cast<float>(0.7 + 0.28 * std::clamp(size, 0.0, 1.0));
    const float damping = static_cast<float>(std::clamp(damp, 0.0, 1.0) * 0.4);
    for (size_t i = 0; i < in.size(); i++) {
        const float x = in[i] * 0.015f;
        float y = 0.0f;
        for (Comb& c : combs) y += c.process(x, feedback, damping);
        // The all-passes run one after another, each fed by the last, to smear the summed combs
        // into a denser tail.
        for (AllPass& a : alls) y = a.process(y);
        out[i] += y;
    }
}
