// The kit's mixer: voices that play a sound's samples from memory or from its file, mixed into one
// stream with the per-voice gain. Runs on the audio device's thread; see sound_mixer.h.
#include "kit/sound_mixer.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

// Samples a streamed voice reads at a time (93 ms): a few reads a second for each playing voice.
constexpr size_t ReadAheadSamples = 4096;

struct Voice {
    bool playing = false;
    bool loop = false;
    size_t position = 0;                 // the next sample to play
    // A streamed sound's samples from `bufferStart` on, `bufferCount` of them.
    std::unique_ptr<int16_t[]> buffer;
    size_t bufferStart = 0;
    size_t bufferCount = 0;
};

struct MixedSound {
    SoundSamples samples;
    int gain = 65536;
    std::vector<Voice> voices;
};

// Owner: this file. Every field is guarded by `mixLock`.
std::mutex mixLock;
std::vector<std::unique_ptr<MixedSound>> sounds;

MixedSound* soundAt(int index) {
    if (index < 0 || size_t(index) >= sounds.size()) return nullptr;
    return sounds[size_t(index)].get();
}

bool littleEndian() {
    const uint16_t probe = 1;
    uint8_t first;
    std::memcpy(&first, &probe, 1);
    return first == 1;
}

// Reads the streamed samples from `from` on into the voice's buffer. What cannot be read plays as
// silence (a file cut short under a running game), never as old samples.
void refill(const SoundSamples& s, Voice& voice, size_t from) {
    if (!voice.buffer) voice.buffer.reset(new int16_t[ReadAheadSamples]);
    const size_t count = std::min(ReadAheadSamples, s.length - from);
    size_t got = 0;
    if (s.table->seek(s.stream, s.dataOffset + (long long)(from * 2), 0) == 0) {
        const long long read = s.table->read(voice.buffer.get(), 1, count * 2, s.stream);
        got = read > 0 ? size_t(read) / 2 : 0;
    }
    std::fill(voice.buffer.get() + got, voice.buffer.get() + count, int16_t(0));
    if (!littleEndian()) {
        for (size_t i = 0; i < got; ++i) {
            const uint16_t v = uint16_t(voice.buffer[i]);
            voice.buffer[i] = int16_t(uint16_t((v >> 8) | (v << 8)));
        }
    }
    voice.bufferStart = from;
    voice.bufferCount = count;
}

// Up to `wanted` samples of the voice from its position on, without passing the sound's end.
const int16_t* samplesAt(const SoundSamples& s, Voice& voice, size_t wanted, size_t* available) {
    const size_t left = s.length - voice.position;
    if (!s.memory.empty() || s.stream == 0) {
        *available = std::min(wanted, left);
        return s.memory.data() + voice.position;
    }
    if (voice.position < voice.bufferStart || voice.position >= voice.bufferStart + voice.bufferCount)
        refill(s, voice, voice.position);
    *available = std::min({wanted, left, voice.bufferStart + voice.bufferCount - voice.position});
    return voice.buffer.get() + (voice.position - voice.bufferStart);
}

void mixInto(int16_t* out, const int16_t* in, size_t count, int gain) {
    for (size_t i = 0; i < count; ++i) {
        int32_t v = in[i];
        if (gain < 65536) v = (v * gain) >> 16;
        const int32_t sum = int32_t(out[i]) + v;
        out[i] = int16_t(sum > 32767 ? 32767 : (sum < -32768 ? -32768 : sum));
    }
}

void closeStream(SoundSamples& s) {
    if (s.stream != 0 && s.table) s.table->close(s.stream);
    s.stream = 0;
}

}  // namespace

int mixerAddSound(SoundSamples&& samples, int voices) {
    auto added = std::make_unique<MixedSound>();
    added->samples = std::move(samples);
    added->voices.resize(size_t(voices));
    std::lock_guard<std::mutex> guard(mixLock);
    sounds.push_back(std::move(added));
    return int(sounds.size()) - 1;
}

void mixerPlay(int sound, int voice, bool loop) {
    std::lock_guard<std::mutex> guard(mixLock);
    MixedSound* s = soundAt(sound);
    if (!s || voice < 0 || size_t(voice) >= s->voices.size()) return;
    Voice& v = s->voices[size_t(voice)];
    v.playing = s->samples.length > 0;
    v.loop = loop;
    v.position = 0;   // the buffer stays: a voice restarted often reads its start only once
}

void mixerStop(int sound) {
    std::lock_guard<std::mutex> guard(mixLock);
    MixedSound* s = soundAt(sound);
    if (!s) return;
    for (Voice& v : s->voices) v.playing = false;
}

void mixerSetGain(int sound, int gainQ16) {
    std::lock_guard<std::mutex> guard(mixLock);
    if (MixedSound* s = soundAt(sound)) s->gain = gainQ16;
}

void mixerClear() {
    std::lock_guard<std::mutex> guard(mixLock);
    for (auto& s : sounds) closeStream(s->samples);
    sounds.clear();
}

void mixSounds(int16_t* out, int count) {
    if (count <= 0) return;
    std::fill(out, out + count, int16_t(0));
    std::lock_guard<std::mutex> guard(mixLock);
    for (auto& sound : sounds) {
        const SoundSamples& s = sound->samples;
        for (Voice& voice : sound->voices) {
            size_t done = 0;
            while (voice.playing && done < size_t(count)) {
                size_t available = 0;
                const int16_t* in = samplesAt(s, voice, size_t(count) - done, &available);
                if (sound->gain > 0) mixInto(out + done, in, available, sound->gain);
                done += available;
                voice.position += available;
                if (voice.position >= s.length) {
                    voice.position = 0;
                    voice.playing = voice.loop;
                }
            }
        }
    }
}
