// Mixes a song: notes into tracks, tracks through their effects, the loop's tail wrapped
// round into its start, and the level set.
#include "tools/synth/synth.h"
#include "tools/synth/loudness.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <thread>

namespace {

// Measures the first n samples only; n must not exceed the size of s, and n = 0 gives 0.
double rmsOf(const std::vector<float>& s, size_t n) {
    double sum = 0.0;
    for (size_t i = 0; i < n; i++) sum += static_cast<double>(s[i]) * s[i];
    return n ? std::sqrt(sum / static_cast<double>(n)) : 0.0;
}

double peakOf(const std::vector<float>& s) {
    double p = 0.0;
    for (float x : s) p = std::max(p, static_cast<double>(std::fabs(x)));
    return p;
}

double toDb(double v) { return v > 0 ? 20.0 * std::log10(v) : -200.0; }

double loudnessOf(const std::vector<float>& s) { return kWeightedLoudness(s.data(), s.size(), SampleRate); }

}  // namespace

// The order matters: tracks, then sends, echo, reverb, loop wrap or ending, and the level last,
// since the gain is measured on the finished mix. samples is replaced only on success.
bool renderSong(const Song& song, std::vector<float>& samples, std::string& error) {
    std::vector<NoteEvent> events;
    double seconds = 0.0;
    if (!arrangeSong(song, events, seconds, error)) return false;
    const size_t period = static_cast<size_t>(std::lround(seconds * SampleRate));
    const size_t total = period + static_cast<size_t>(song.tail * SampleRate);

    // Tracks render on their own threads; each note goes into its own track's buffer only.
    std::vector<std::vector<float>> tracks(song.tracks.size(), std::vector<float>(total, 0.0f));
    {
        // hardware_concurrency may return 0 when the count is unknown, so at least one worker is
        // forced.
        const unsigned workers = std::max(1u, std::min(2u, std::thread::hardware_concurrency()));
        std::vector<std::thread> pool;
        for (unsigned w = 0; w < workers; w++)
            pool.emplace_back([&, w] {
                // Worker w takes tracks w, w + workers and so on, so no two threads write the same
                // buffer and no lock is needed.
                for (size_t t = w; t < tracks.size(); t += workers) {
                    for (const NoteEvent& e : events)
                        if (e.track == static_cast<int>(t)) renderNote(*e.instrument, e, tracks[t]);
                    // Runs after the track's last note, as it works on the whole buffer. An empty
                    // period falls back to total to avoid a division by zero.
                    applyChorus(tracks[t], song.tracks[t].chorus, period ? period : total);
                }
            });
        // The threads hold references to locals, and the mix below reads their buffers, so all
        // must finish here.
        for (std::thread& th : pool) th.join();
    }

    std::vector<float> mix(total, 0.0f), echoBus(total, 0.0f), reverbBus(total, 0.0f);
    for (size_t t = 0; t < tracks.size(); t++) {
        const Track& tr = song.tracks[t];
        if (synthReport)
            std::fprintf(stderr, "track %-8s rms %6.1f dB before the level is set\n", tr.name.c_str(),
                         toDb(rmsOf(tracks[t], period) * tr.volume));
        for (size_t i = 0; i < total; i++) {
            const float x = static_cast<float>(tracks[t][i] * tr.volume);
            mix[i] += x;
            echoBus[i] += static_cast<float>(x * tr.echoSend);
            reverbBus[i] += static_cast<float>(x * tr.reverbSend);
        }
    }
    // Seconds per step: tempo 120 with 4 beats and 16 steps gives 0.5 * 4 / 16 = 0.125 s, so 3
    // echo steps are 0.375 s.
    const double stepSeconds = 60.0 / song.tempo * song.beats / song.steps;
    std::vector<float> echoOut(total, 0.0f);
    addEcho(echoBus, echoOut, song.echoSteps * stepSeconds, song.echoFeedback);
    // The echoes also go into the reverb at half level, so this has to come before addReverb.
    for (size_t i = 0; i < total; i++) {
        mix[i] += echoOut[i];
        reverbBus[i] += echoOut[i] * 0.5f;
    }
    addReverb(reverbBus, mix, song.reverbSize, song.reverbDamp);

    if (song.loop) {
        // What rings on past the end sounds over the start of the next time round.
        const size_t tail = total - period;
        const size_t fade = std::min<size_t>(tail, SampleRate);
        for (size_t i = 0; i < tail; i++) {
            // Full weight until the last second of the tail, then a straight line down, so the
            // wrapped sound doesn't stop with a click.
            double w = i + fade >= tail ? static_cast<double>(tail - i) / static_cast<double>(fade) : 1.0;
            // The modulo lets a tail longer than the loop wrap several times. Reads start at
            // period and writes stay below it, so nothing is added twice.
            mix[i % period] += static_cast<float>(mix[period + i] * w);
        }
        mix.resize(period);
    } else {
        // Once: keep until the sound has died away (or the longest allowed), then fade the last bit.
        const double peak = peakOf(mix);
        size_t end = mix.size();
        while (end > 0 && std::fabs(mix[end - 1]) < peak * 0.001) end--;
        // Keeps 20 ms beyond the last sample that reaches a thousandth of the peak (-60 dB).
        end = std::min(mix.size(), end + SampleRate / 50);
        size_t fade = SampleRate / 40;
        if (song.maxLength > 0 && end > static_cast<size_t>(song.maxLength * SampleRate)) {
            end = static_cast<size_t>(song.maxLength * SampleRate);
            fade = SampleRate / 4;
        }
        mix.resize(end);
        fade = std::min(fade, end);
        // i = 0 is the last sample, which becomes exactly zero; the factor rises going backwards.
        for (size_t i = 0; i < fade; i++) mix[end - 1 - i] *= static_cast<float>(i) / static_cast<float>(fade);
    }

    const double rms = rmsOf(mix, mix.size());
    const double peak = peakOf(mix);
    // Stops before the divisions by peak below.
    if (peak <= 0.0) {
        error = "the piece is silent";
        return false;
    }
    const double peakLimit = std::pow(10.0, song.peak / 20.0) * 0.999;
    // In loudness mode the gap in dB becomes a factor: a mix at -26 with a target of -20 gets 6
    // dB, about 2.0.
    double gain = song.normaliseToPeak ? peakLimit / peak : std::pow(10.0, (song.loudness - loudnessOf(mix)) / 20.0);
    if (!song.normaliseToPeak && peak * gain > peakLimit) {
        std::fprintf(stderr, "warning: peak limits the level by %.1f dB\n", toDb(peak * gain / peakLimit));
        gain = peakLimit / peak;
    }
    // Catches rounding in the peak mode, where peak * gain should equal the limit but may land
    // just above it.
    if (peak * gain > peakLimit) gain = peakLimit / peak;
    for (float& x : mix) x = static_cast<float>(x * gain);
    std::printf("%.2f s, loudness %.1f, rms %.1f dBFS, peak %.1f dBFS, %zu notes\n",
                static_cast<double>(mix.size()) / SampleRate, loudnessOf(mix), toDb(rms * gain), toDb(peak * gain),
                events.size());
    samples = std::move(mix);
    return true;
}
