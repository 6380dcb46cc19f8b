// pebblor-synth: renders one sound from text sources into a WAV file.
// Usage: pebblor-synth OUT.wav SOURCE...   (shared instruments first, then the piece)
// With PEBBLOR_SYNTH_REPORT=1 in the environment it also lists written notes that clash with the
// chords and the level of each track in the mix.
#include "tools/synth/synth.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUT.wav SOURCE...\n", argv[0]);
        return 2;
    }
    synthReport = std::getenv("PEBBLOR_SYNTH_REPORT") != nullptr;
    Song song;
    std::string error;
    for (int i = 2; i < argc; i++)
        if (!readSoundFile(argv[i], song, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
    std::printf("%s: ", argv[1]);
    std::vector<float> samples;
    if (!renderSong(song, samples, error)) {
        std::fprintf(stderr, "%s: %s\n", argv[argc - 1], error.c_str());
        return 1;
    }
    if (!writeWav(argv[1], samples)) {
        std::fprintf(stderr, "%s: cannot write\n", argv[1]);
        return 1;
    }
    return 0;
}
