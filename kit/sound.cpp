// Sounds: WAV read through the file layer, three voices (mixer channels) per sound taken in
// turn, the volume curve applied per voice. Headless, or without an audio device, the same
// handles and voice choices exist but nothing plays; headless records every call.
#include "kit/kit_internal.h"
#include "kit/sound_volume.h"

#include "archive/file_layer.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

struct KitSound {
    int firstChannel = -1;    // mixer channels firstChannel .. firstChannel + voices - 1; -1 = none
    int voices = 0;
    int nextVoice = 0;
    Mix_Chunk* chunk = nullptr;
};

constexpr int MaxChannels = 1024;

// Sound state. Owner: this file; from kitStartSound to kitStopAllSound.
struct SoundState {
    bool deviceOpen = false;      // the mixer plays
    bool deviceAbandoned = false; // opening hung: never touch the audio subsystem again
    int channelsUsed = 0;
    std::vector<KitSound> sounds; // handle h is sounds[h - 1]
    std::vector<KitSoundEvent> events;
};
SoundState sound;

// Per-channel gain, read by the mixer's thread.
std::atomic<int> channelGain[MaxChannels];

void gainEffect(int channel, void* stream, int length, void*) {
    if (channel < 0 || channel >= MaxChannels) return;
    const int gain = channelGain[channel].load(std::memory_order_relaxed);
    if (gain >= 65536) return;
    int16_t* samples = static_cast<int16_t*>(stream);
    const int count = length / 2;
    for (int i = 0; i < count; ++i) samples[i] = int16_t((int32_t(samples[i]) * gain) >> 16);
}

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

void openDevice(std::shared_ptr<DeviceOpening> opening) {
    bool opened = false;
    std::string error;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = SDL_GetError();
    } else {
        // The mixer works in the sounds' own format (16-bit mono at 44.1 kHz), and SDL turns its
        // output into whatever the device runs (stereo, surround, another rate). So a sound is
        // kept as it is in its file, not widened to the device's layout and rate when it loads:
        // that halves the music's memory and the work of loading it at start-up.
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

}  // namespace

void kitStartSound(bool wantDevice) {
    sound.deviceOpen = false;
    sound.channelsUsed = 0;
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
}

void kitStopAllSound() {
    if (sound.deviceOpen) {
        Mix_HaltChannel(-1);
        for (KitSound& s : sound.sounds)
            if (s.chunk) Mix_FreeChunk(s.chunk);
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    sound.deviceOpen = false;
    sound.sounds.clear();
    sound.channelsUsed = 0;
}

int kitLoadSound(const char* path, int voices) {
    if (!path || voices < 1) return -1;
    std::vector<uint8_t> bytes;
    if (!readWholeStream(path, bytes) || bytes.empty()) {
        kitLog("kit: cannot load sound %s\n", path);
        return -1;
    }
    KitSound loaded;
    loaded.voices = voices;
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
    if (!rw) return -1;
    if (sound.deviceOpen) {
        loaded.chunk = Mix_LoadWAV_RW(rw, 1);
        if (!loaded.chunk) {
            kitLog("kit: cannot decode sound %s: %s\n", path, Mix_GetError());
            return -1;
        }
        if (sound.channelsUsed + voices <= MaxChannels) {
            loaded.firstChannel = sound.channelsUsed;
            sound.channelsUsed += voices;
            Mix_AllocateChannels(sound.channelsUsed);
            for (int v = 0; v < voices; ++v) channelGain[loaded.firstChannel + v].store(65536);
        }
    } else {
        // Nothing plays, but the file is checked as the mixer would, so that a broken file
        // gives -1 here too.
        SDL_AudioSpec wavFormat;
        Uint8* buffer = nullptr;
        Uint32 length = 0;
        if (!SDL_LoadWAV_RW(rw, 1, &wavFormat, &buffer, &length)) {
            kitLog("kit: cannot decode sound %s: %s\n", path, SDL_GetError());
            return -1;
        }
        SDL_FreeWAV(buffer);
    }
    sound.sounds.push_back(loaded);
    return int(sound.sounds.size());
}

void kitPlaySound(int handle, bool loop) {
    KitSound* s = soundOf(handle);
    if (!s) return;
    const int voice = s->nextVoice;
    s->nextVoice = (s->nextVoice + 1) % s->voices;
    record(handle, loop ? KitSoundOp::PlayLoop : KitSoundOp::Play, voice);
    if (!sound.deviceOpen || s->firstChannel < 0) return;
    const int channel = s->firstChannel + voice;
    // Halting first drops the channel's effects; the gain is registered again before it plays,
    // so that no part of the sound is heard at the wrong volume.
    Mix_HaltChannel(channel);
    Mix_RegisterEffect(channel, gainEffect, nullptr, nullptr);
    Mix_PlayChannel(channel, s->chunk, loop ? -1 : 0);
}

void kitStopSound(int handle) {
    KitSound* s = soundOf(handle);
    if (!s) return;
    record(handle, KitSoundOp::Stop, 0);
    if (!sound.deviceOpen || s->firstChannel < 0) return;
    for (int v = 0; v < s->voices; ++v) Mix_HaltChannel(s->firstChannel + v);
}

void kitSetSoundVolume(int volume, int handle) {
    KitSound* s = soundOf(handle);
    if (!s) return;
    record(handle, KitSoundOp::Volume, volume);
    if (!sound.deviceOpen || s->firstChannel < 0) return;
    const int gain = soundGainQ16(volume);
    for (int v = 0; v < s->voices; ++v) channelGain[s->firstChannel + v].store(gain, std::memory_order_relaxed);
}

std::vector<KitSoundEvent> kitTakeSoundEvents() {
    std::vector<KitSoundEvent> taken;
    taken.swap(sound.events);
    return taken;
}
