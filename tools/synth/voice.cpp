// Renders one note of an instrument: oscillators, pitch glide, vibrato, FM, envelope, filter.
#include "tools/synth/synth.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double TwoPi = 6.283185307179586;

// Smooths the step of a saw or pulse wave at its jumps, so high notes do not alias.
double polyBlep(double t, double dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

// Xorshift generator. A zero state would stay zero forever, so the caller must seed it with a
// nonzero value.
uint32_t nextNoise(uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

}  // namespace

void renderNote(const Instrument& ins, const NoteEvent& note, std::vector<float>& out) {
    // A one-shot ignores the note's length. Other notes are held at least through the attack:
    // length 0.05 with attack 0.2 gives off = 0.2.
    const double off = ins.oneShot ? ins.attack + ins.decay : std::max(note.length, ins.attack);
    const double end = off + ins.release * 1.5;
    const long first = std::lround(note.start * SampleRate);
    const long count = static_cast<long>(end * SampleRate) + 1;
    // A note that starts outside the buffer is dropped whole, while one that runs past its end is
    // cut short by last.
    if (first < 0 || first >= static_cast<long>(out.size())) return;
    const long last = std::min<long>(count, static_cast<long>(out.size()) - first);

    std::vector<double> phase(ins.oscillators.size(), 0.0);
    double modPhase = 0.0;
    uint32_t noise = note.seed ? note.seed : 1;
    double low = 0.0, band = 0.0;   // filter state
    double g = 0.0, k = 2.0;
    // With keyTrack 0.5, midi 72 raises the cutoff by 2^0.5, about 1.41; midi 60 leaves it
    // unchanged.
    const double keyFactor = std::pow(2.0, (note.midi - 60.0) / 12.0 * ins.keyTrack);
    // The fade covers the last tenth of the tail: release 0.2 gives a 0.3 s tail and a 0.03 s
    // fade.
    const double fadeLength = std::max(0.1 * ins.release * 1.5, 0.002);
    // Negative means the release has not begun; the first sample at or after off stores the level
    // it falls from.
    double levelAtOff = -1.0;
    std::vector<double> ratio;   // each oscillator's fixed offset as a frequency factor
    for (const Oscillator& osc : ins.oscillators) ratio.push_back(std::pow(2.0, (osc.semitones + osc.cents / 100.0) / 12.0));
    const bool bends = ins.sweepSemitones != 0.0 || ins.vibratoDepth != 0.0;
    double baseFreq = 440.0 * std::pow(2.0, (note.midi - 69.0) / 12.0);

    for (long i = 0; i < last; i++) {
        const double t = static_cast<double>(i) / SampleRate;
        // Envelope: linear attack, exponential fall to the sustain level, exponential release.
        double env;
        // The strict comparison keeps a zero attack from dividing by zero. One decay time after
        // the attack, exp(-5) leaves under 1% of the gap: sustain 0.4 gives about 0.404.
        auto held = [&](double at) {
            if (at < ins.attack) return at / ins.attack;
            return ins.sustain + (1.0 - ins.sustain) * std::exp(-5.0 * (at - ins.attack) / ins.decay);
        };
        if (t < off) {
            env = held(t);
        } else {
            if (levelAtOff < 0) levelAtOff = held(off);
            env = levelAtOff * std::exp(-5.0 * (t - off) / ins.release);
        }
        env *= std::min(1.0, (end - t) / fadeLength);   // reaches exactly zero at the end
        if (env <= 0.0) env = 0.0;

        if (bends) {
            double pitch = note.midi;
            // Starts sweepSemitones away and settles on the note; a sweep of 12 is down to about
            // 4.4 after sweepTime.
            if (ins.sweepSemitones != 0.0) pitch += ins.sweepSemitones * std::exp(-t / ins.sweepTime);
            if (ins.vibratoDepth != 0.0 && t > ins.vibratoDelay) {
                // The sine runs from the note's start, so it may be mid-cycle when the delay ends;
                // fading in from zero avoids a pitch jump.
                const double fadeIn = std::min(1.0, (t - ins.vibratoDelay) / 0.25);
                pitch += ins.vibratoDepth * fadeIn * std::sin(TwoPi * ins.vibratoRate * t);
            }
            baseFreq = 440.0 * std::pow(2.0, (pitch - 69.0) / 12.0);
        }
        double fm = 0.0;
        if (ins.fmIndex != 0.0) {
            const double index = ins.fmDecay > 0.0 ? ins.fmIndex * std::exp(-t / ins.fmDecay) : ins.fmIndex;
            fm = index * std::sin(TwoPi * modPhase);
            // One modulator follows baseFreq, without the oscillators' own ratios, and feeds only
            // the sine and triangle cases.
            modPhase += baseFreq * ins.fmRatio / SampleRate;
            modPhase -= std::floor(modPhase);
        }

        double sum = 0.0;
        for (size_t o = 0; o < ins.oscillators.size(); o++) {
            const Oscillator& osc = ins.oscillators[o];
            const double freq = baseFreq * ratio[o];
            // Capping the step at half a cycle keeps polyBlep's two windows from overlapping.
            const double dt = std::min(freq / SampleRate, 0.5);
            double& p = phase[o];
            double v = 0.0;
            switch (osc.wave) {
            case Wave::Sine: v = std::sin(TwoPi * p + fm); break;
            case Wave::Triangle: {
                // fm is in radians, so it is divided into cycles; floor also wraps negative
                // phases.
                double q = p + fm / TwoPi;
                q -= std::floor(q);
                v = 4.0 * std::fabs(q - 0.5) - 1.0;
                break;
            }
            case Wave::Saw: v = 2.0 * p - 1.0 - polyBlep(p, dt); break;
            case Wave::Square: {
                v = p < osc.duty ? 1.0 : -1.0;
                v += polyBlep(p, dt);
                // q is the phase since the falling edge: p = 0.1 with duty 0.25 gives -0.15,
                // wrapped to 0.85.
                double q = p - osc.duty;
                q -= std::floor(q);
                v -= polyBlep(q, dt);
                break;
            }
            case Wave::Noise: v = static_cast<double>(nextNoise(noise)) / 2147483648.0 - 1.0; break;
            }
            sum += v * osc.level;
            // Accumulating phase, rather than computing it from t, keeps the wave continuous while
            // the pitch bends.
            p += dt;
            p -= std::floor(p);
        }

        double x = sum * env * note.velocity * ins.gain;
        if (ins.filter != FilterKind::None) {
            // Sample 0 passes this test, so g and k are set before the filter first uses them.
            if (i % 8 == 0) {   // the cutoff moves slowly enough to update it every few samples
                double fc = ins.cutoff * keyFactor;
                if (ins.filterOctaves != 0.0) fc *= std::pow(2.0, ins.filterOctaves * std::exp(-t / ins.filterDecay));
                // The upper limit stays below half the sample rate, where tan would blow up.
                fc = std::clamp(fc, 20.0, 0.45 * SampleRate);
                g = std::tan(3.141592653589793 * fc / SampleRate);
                // k is the damping, from 2 at no resonance down to 0.06; it must stay above zero
                // or the filter would ring without dying away.
                k = 2.0 - 2.0 * std::clamp(ins.resonance, 0.0, 0.97);
            }
            // State-variable filter in trapezoidal form: stable at every cutoff.
            const double h = 1.0 / (1.0 + g * (g + k));
            const double high = (x - (k + g) * band - low) * h;
            const double b = g * high + band;
            const double l = g * b + low;
            // Both states must advance on every sample, whichever output is chosen. Scaling the
            // band output by k holds its peak gain at 1.
            band = b + g * high;
            low = l + g * b;
            x = ins.filter == FilterKind::LowPass ? l : ins.filter == FilterKind::HighPass ? high : b * k;
        }
        // Adds to the buffer, so overlapping notes mix; nothing is clipped here.
        out[first + i] += static_cast<float>(x);
    }
}
