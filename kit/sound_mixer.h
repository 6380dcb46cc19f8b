// The kit's mixer: every loaded sound's PCM (16-bit mono, 44.1 kHz), its voices and their gain,
// mixed into one stream. Short sounds are held in memory; long ones (the music) stay in their file
// and their voices read the samples as they play, through a stream of the file layer opened when
// the sound was loaded.
//
// Threads: the audio device's thread mixes (mixSounds) while the frame loop's thread loads, plays,
// stops and sets volumes; one lock guards all of it. The mixing thread only reads and seeks the
// streams it was given; it never opens or closes one, so it never takes the file layer's lock
// (opening, closing and the archive lookup stay on the loading thread).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "archive/file_layer.h"

// Where a sound's samples are.
struct SoundSamples {
    std::vector<int16_t> memory;                 // the whole sound, when it is held in memory
    // A streamed sound: its file's stream, through the table that opened it, and its data chunk.
    const StreamTable* table = nullptr;
    StreamHandle stream = 0;
    long long dataOffset = 0;
    size_t length = 0;                           // samples
};

// Adds a sound with `voices` voices at full volume; returns its index (from 0). Takes the samples.
int mixerAddSound(SoundSamples&& samples, int voices);
// Restarts voice `voice` of the sound from its first sample, once or looping.
void mixerPlay(int sound, int voice, bool loop);
void mixerStop(int sound);                       // all of the sound's voices
void mixerSetGain(int sound, int gainQ16);       // 65536 = full volume, for all of its voices
// Stops everything and forgets every sound, closing the streams of the streamed ones.
void mixerClear();

// Mixes the next `count` samples of every playing voice into `out`, voices in the order the sounds
// were loaded: each voice's samples scaled by its gain (16.16 fixed point, rounded toward minus
// infinity), then added to the sum so far and held to the 16-bit range at every step.
void mixSounds(int16_t* out, int count);
