// Sounds: WAV read through the file layer, three voices per sound taken in turn, the volume curve
// applied per voice, all mixed by the kit's own mixer (kit/sound_mixer.h), which SDL_mixer's
// device drives. A long sound in the mixer's format stays in its file and streams; the others are
// decoded whole. Headless, or without an audio device, the same handles, voices and samples exist
// and nothing drives the mixer; headless records every call.
#include "kit/kit_internal.h"
#include "kit/sound_mixer.h"
#include "kit/sound_volume.h"

#include "archive/file_layer.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <mutex>
#include <string>
#include <thread>

namespace {

struct KitSound {
    int mixerIndex = -1;      // the sound in the mixer (kit/sound_mixer.h)
    int voices = 0;
    int nextVoice = 0;
};

// Sound state. Owner: this file; from kitStartSound to kitStopAllSound.
struct SoundState {
    bool deviceOpen = false;      // the mixer plays
    bool deviceAbandoned = false; // opening hung: never touch the audio subsystem again
    std::vector<KitSound> sounds; // handle h is sounds[h - 1]
    std::vector<KitSoundEvent> events;
    size_t streamFrom = KitSoundStreamFromDefault;
};
SoundState sound;

KitSound* soundOf(int handle) {
    if (handle < 1 || size_t(handle) > sound.sounds.size()) return nullptr;
    return &sound.sounds[size_t(handle) - 1];
}

void record(int handle, KitSoundOp op, int value) {
    if (kit.backend == KitBackend::Headless) sound.events.push_back({handle, op, value});
}

// What the opening thread found out.
struct DeviceOpening {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    bool opened = false;
    std::string error;
};

// Every sound of the game is written in this format.
constexpr int SoundFrequency = 44100;
constexpr int SoundChannels = 1;

// SDL_mixer's hook for a music player: the kit's own mixer fills the whole output (the mixer has
// no channels of its own).
void mixerHook(void*, Uint8* stream, int length) {
    mixSounds(reinterpret_cast<int16_t*>(stream), length / 2);
}

void openDevice(std::shared_ptr<DeviceOpening> opening) {
    bool opened = false;
    std::string error;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = SDL_GetError();
    } else {
        // The mixer works in the sounds' own format (16-bit mono at 44.1 kHz), and SDL turns its
        // output into whatever the device runs (stereo, surround, another rate). So a sound is
        // kept as it is in its file, not widened to the device's layout and rate when it loads.
        if (Mix_OpenAudioDevice(SoundFrequency, AUDIO_S16SYS, SoundChannels, 1024, nullptr, 0) == 0) {
            opened = true;
        } else {
            error = Mix_GetError();
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
    }
    std::lock_guard<std::mutex> guard(opening->lock);
    opening->finished = true;
    opening->opened = opened;
    opening->error = error;
    opening->done.notify_all();
}

uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// Where the samples of a WAV in the mixer's own format lie: the data chunk's offset and length
// (in bytes). False for any other format or layout, and for a data chunk that the file does not
// hold whole: such a file is decoded as a whole instead.
bool findPlainSamples(const StreamTable& table, StreamHandle stream, long long fileSize, long long* offset,
                      long long* bytes) {
    uint8_t head[12];
    if (table.seek(stream, 0, 0) != 0 || table.read(head, 1, 12, stream) != 12) return false;
    if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0) return false;
    bool formatSeen = false;
    long long at = 12;
    while (at + 8 <= fileSize) {
        uint8_t chunk[24];
        if (table.seek(stream, at, 0) != 0 || table.read(chunk, 1, 8, stream) != 8) return false;
        const long long size = le32(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (size < 16 || table.read(chunk + 8, 1, 16, stream) != 16) return false;
            const uint8_t* f = chunk + 8;
            if (le16(f) != 1 || le16(f + 2) != SoundChannels || le32(f + 4) != uint32_t(SoundFrequency) ||
                le16(f + 12) != 2 || le16(f + 14) != 16)
                return false;
            formatSeen = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!formatSeen || at + 8 + size > fileSize) return false;
            *offset = at + 8;
            *bytes = size;
            return true;
        }
        at += 8 + size + (size & 1);   // chunks are padded to an even size
    }
    return false;
}

// Decodes a whole WAV (any format SDL reads) into the mixer's format. False for a broken file.
bool decodeWhole(const std::vector<uint8_t>& bytes, const char* path, std::vector<int16_t>& out) {
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
    if (!rw) return false;
    SDL_AudioSpec wavFormat;
    Uint8* buffer = nullptr;
    Uint32 length = 0;
    if (!SDL_LoadWAV_RW(rw, 1, &wavFormat, &buffer, &length)) {
        kitLog("kit: cannot decode sound %s: %s\n", path, SDL_GetError());
        return false;
    }
    SDL_AudioCVT convert;
    const int built = SDL_BuildAudioCVT(&convert, wavFormat.format, wavFormat.channels, wavFormat.freq,
                                        AUDIO_S16SYS, SoundChannels, SoundFrequency);
    if (built < 0) {
        kitLog("kit: cannot convert sound %s: %s\n", path, SDL_GetError());
        SDL_FreeWAV(buffer);
        return false;
    }
    if (built == 0) {
        out.resize(length / 2);
        if (!out.empty()) std::memcpy(out.data(), buffer, out.size() * 2);   // no copy from an empty buffer
        SDL_FreeWAV(buffer);
        return true;
    }
    std::vector<uint8_t> work(size_t(length) * size_t(convert.len_mult));
    std::memcpy(work.data(), buffer, length);
    SDL_FreeWAV(buffer);
    convert.buf = work.data();
    convert.len = int(length);
    if (SDL_ConvertAudio(&convert) != 0) {
        kitLog("kit: cannot convert sound %s: %s\n", path, SDL_GetError());
        return false;
    }
    out.resize(size_t(convert.len_cvt) / 2);
    std::memcpy(out.data(), work.data(), out.size() * 2);
    return true;
}

}  // namespace

void kitSetSoundStreamFrom(size_t bytes) { sound.streamFrom = bytes; }

void kitStartSound(bool wantDevice) {
    mixerClear();
    sound.deviceOpen = false;
    sound.sounds.clear();
    sound.events.clear();
    if (!wantDevice || sound.deviceAbandoned) return;
    // A sound server that does not answer must not hold up the game: wait a little, then go on
    // silently and leave the opening thread to itself.
    auto opening = std::make_shared<DeviceOpening>();
    const int saved = kitSilenceStderr();
    std::thread(openDevice, opening).detach();
    std::unique_lock<std::mutex> guard(opening->lock);
    const bool answered = opening->done.wait_for(guard, std::chrono::seconds(3), [&] { return opening->finished; });
    kitRestoreStderr(saved);
    if (!answered) {
        sound.deviceAbandoned = true;
        std::fprintf(stderr, "pebblor: the audio device does not answer; the game runs without sound\n");
        return;
    }
    if (!opening->opened) {
        std::fprintf(stderr, "pebblor: no audio device (%s); the game runs without sound\n",
                     opening->error.c_str());
        return;
    }
    sound.deviceOpen = true;
    Mix_AllocateChannels(0);
    Mix_HookMusic(mixerHook, nullptr);
}

void kitStopAllSound() {
    if (sound.deviceOpen) {
        Mix_HookMusic(nullptr, nullptr);
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    mixerClear();   // after the device is closed: the mixing thread no longer reads the streams
    sound.deviceOpen = false;
    sound.sounds.clear();
}

int kitLoadSound(const char* path, int voices) {
    if (!path || voices < 1) return -1;
    // The stream is opened here, on the loading thread, with the file layer's lock; a streamed
    // sound keeps it, and the mixing thread only reads and seeks it, through the same table.
    const StreamTable* table = installedStreamTable();
    const StreamHandle stream = table->open(path, false, true, false);
    long long size = -1;
    if (stream != 0 && table->seek(stream, 0, 2) == 0) size = table->tell(stream);
    // A file larger than a sound may be is refused, streamed or not, before anything is allocated.
    if (stream == 0 || size <= 0 || uint64_t(size) > wholeFileLimit(path)) {
        if (stream != 0) table->close(stream);
        kitLog("kit: cannot load sound %s\n", path);
        return -1;
    }
    SoundSamples samples;
    long long offset = 0, bytes = 0;
    if (findPlainSamples(*table, stream, size, &offset, &bytes) && size_t(bytes) >= sound.streamFrom) {
        samples.table = table;
        samples.stream = stream;
        samples.dataOffset = offset;
        samples.length = size_t(bytes) / 2;
    } else {
        std::vector<uint8_t> whole;
        long long done = -1;
        try {
            whole.resize(static_cast<size_t>(size));
            done = 0;
        } catch (const std::bad_alloc&) {
            std::fprintf(stderr, "pebblor: %s: no memory for its %lld bytes; not read\n", path, size);
        }
        if (done == 0 && table->seek(stream, 0, 0) == 0) {
            while (done < size) {
                const long long got = table->read(whole.data() + done, 1, size_t(size - done), stream);
                if (got <= 0) break;
                done += got;
            }
        }
        table->close(stream);
        if (done != size) {
            kitLog("kit: cannot load sound %s\n", path);
            return -1;
        }
        if (!decodeWhole(whole, path, samples.memory)) return -1;
        samples.length = samples.memory.size();
    }
    KitSound loaded;
    loaded.voices = voices;
    loaded.mixerIndex = mixerAddSound(std::move(samples), voices);
    sound.sounds.push_back(loaded);
    return int(sound.sounds.size());
}

void kitPlaySound(int handle, bool loop) {
    KitSound* s = soundOf(handle);
    if (!s) return;
    const int voice = s->nextVoice;
    s->nextVoice = (s->nextVoice + 1) % s->voices;
    record(handle, loop ? KitSoundOp::PlayLoop : KitSoundOp::Play, voice);
    mixerPlay(s->mixerIndex, voice, loop);
}

void kitStopSound(int handle) {
    KitSound* s = soundOf(handle);
    if (!s) return;
    record(handle, KitSoundOp::Stop, 0);
    mixerStop(s->mixerIndex);
}

void kitSetSoundVolume(int volume, int handle) {
    KitSound* s = soundOf(handle);
    if (!s) return;
    record(handle, KitSoundOp::Volume, volume);
    mixerSetGain(s->mixerIndex, soundGainQ16(volume));
}

std::vector<KitSoundEvent> kitTakeSoundEvents() {
    std::vector<KitSoundEvent> taken;
    taken.swap(sound.events);
    return taken;
}
