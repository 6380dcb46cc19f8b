// The web backend's sound: WAV read through the file layer and handed to WebAudio (kit/web/host.js),
// with the kit's rules: each play takes the sound's next voice in turn and restarts it, once or
// looping; the volume curve applies to every voice; stopping stops them all. The page's audio
// starts at the player's first click or key, as browsers require; until then nothing is heard.
#include "kit/kit_internal.h"
#include "kit/sound_volume.h"

#include "archive/file_layer.h"

#include <emscripten.h>

#include <cstring>

// clang-format off
EM_JS(int, webAudioStart, (), { return Module.pebblorHost.audioStart(); });
EM_JS(int, webSoundCreate, (const int16_t* samples, int frames, int channels, int rate, int voices),
      { return Module.pebblorHost.soundCreate(samples, frames, channels, rate, voices); });
EM_JS(void, webSoundPlay, (int id, int voice, int loop), { Module.pebblorHost.soundPlay(id, voice, loop); });
EM_JS(void, webSoundStop, (int id), { Module.pebblorHost.soundStop(id); });
EM_JS(void, webSoundVolume, (int id, double amplitude), { Module.pebblorHost.soundVolume(id, amplitude); });
EM_JS(void, webSoundStopAll, (), { Module.pebblorHost.soundStopAll(); });
// clang-format on

namespace {

struct WebSound {
    int id = -1;       // the page's sound, -1 when nothing plays (no audio in this browser)
    int voices = 0;
    int nextVoice = 0;
};

// Sound state. Owner: this file; from kitStartSound to kitStopAllSound.
struct WebSoundState {
    bool audio = false;
    std::vector<WebSound> sounds;   // handle h is sounds[h - 1]
    std::vector<KitSoundEvent> events;
};
WebSoundState webSound;

WebSound* soundOf(int handle) {
    if (handle < 1 || size_t(handle) > webSound.sounds.size()) return nullptr;
    return &webSound.sounds[size_t(handle) - 1];
}

void record(int handle, KitSoundOp op, int value) {
    if (kit.backend == KitBackend::Headless) webSound.events.push_back({handle, op, value});
}

uint32_t little32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint16_t little16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

struct Pcm {
    int channels = 0;
    int rate = 0;
    std::vector<int16_t> samples;   // interleaved
};

// A RIFF WAVE file of 8- or 16-bit PCM, mono or stereo (what the game's sounds are). False for
// anything else or a broken file, so that a bad sound gives -1 here as on the desktop.
bool readWav(const std::vector<uint8_t>& bytes, Pcm& pcm) {
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return false;
    int bits = 0, blockAlign = 0;
    bool haveFormat = false;
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const uint8_t* chunk = bytes.data() + at;
        const size_t length = little32(chunk + 4);
        const size_t body = at + 8;
        const size_t available = bytes.size() - body;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (length < 16 || length > available) return false;
            const uint8_t* f = chunk + 8;
            if (little16(f) != 1) return false;   // PCM only
            pcm.channels = little16(f + 2);
            pcm.rate = int(little32(f + 4));
            blockAlign = little16(f + 12);
            bits = little16(f + 14);
            if (pcm.channels < 1 || pcm.channels > 2 || (bits != 8 && bits != 16) || pcm.rate < 1000 ||
                pcm.rate > 192000 || blockAlign != pcm.channels * bits / 8)
                return false;
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) return false;
            const size_t size = length < available ? length : available;   // a short last chunk plays what is there
            const size_t frames = size / size_t(blockAlign);
            if (frames == 0) return false;
            pcm.samples.resize(frames * size_t(pcm.channels));
            const uint8_t* data = bytes.data() + body;
            for (size_t i = 0; i < pcm.samples.size(); ++i)
                pcm.samples[i] = bits == 16 ? int16_t(little16(data + 2 * i)) : int16_t((int(data[i]) - 128) << 8);
            return true;
        }
        if (length > available) return false;
        at = body + length + (length & 1);   // chunks are padded to an even length
    }
    return false;
}

}  // namespace

void kitStartSound(bool wantDevice) {
    webSound.sounds.clear();
    webSound.events.clear();
    webSound.audio = wantDevice && webAudioStart() != 0;
    if (wantDevice && !webSound.audio)
        emscripten_log(EM_LOG_WARN, "pebblor: this browser has no audio; the game runs without sound");
}

void kitStopAllSound() {
    if (webSound.audio) webSoundStopAll();
    webSound.sounds.clear();
}

int kitLoadSound(const char* path, int voices) {
    if (!path || voices < 1) return -1;
    std::vector<uint8_t> bytes;
    Pcm pcm;
    if (!readWholeStream(path, bytes) || bytes.empty() || !readWav(bytes, pcm)) {
        kitLog("kit: cannot load sound %s\n", path);
        return -1;
    }
    WebSound loaded;
    loaded.voices = voices;
    if (webSound.audio)
        loaded.id = webSoundCreate(pcm.samples.data(), int(pcm.samples.size() / size_t(pcm.channels)), pcm.channels,
                                   pcm.rate, voices);
    webSound.sounds.push_back(loaded);
    return int(webSound.sounds.size());
}

void kitPlaySound(int handle, bool loop) {
    WebSound* s = soundOf(handle);
    if (!s) return;
    const int voice = s->nextVoice;
    s->nextVoice = (s->nextVoice + 1) % s->voices;
    record(handle, loop ? KitSoundOp::PlayLoop : KitSoundOp::Play, voice);
    if (s->id >= 0) webSoundPlay(s->id, voice, loop ? 1 : 0);
}

void kitStopSound(int handle) {
    WebSound* s = soundOf(handle);
    if (!s) return;
    record(handle, KitSoundOp::Stop, 0);
    if (s->id >= 0) webSoundStop(s->id);
}

void kitSetSoundVolume(int volume, int handle) {
    WebSound* s = soundOf(handle);
    if (!s) return;
    record(handle, KitSoundOp::Volume, volume);
    if (s->id >= 0) webSoundVolume(s->id, soundAmplitude(volume));
}

std::vector<KitSoundEvent> kitTakeSoundEvents() {
    std::vector<KitSoundEvent> taken;
    taken.swap(webSound.events);
    return taken;
}
