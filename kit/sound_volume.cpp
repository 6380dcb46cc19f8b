// The kit's volume curve, shared by the desktop mixer and the browser's audio.
#include "kit/sound_volume.h"

#include <cmath>

double soundAmplitude(int volume) {
    if (volume <= 0) return 0.0;
    if (volume >= 255) return 1.0;
    return std::pow(volume / 255.0, 2.5);   // 10 ^ (50 * log10(v / 255) / 20)
}

int soundGainQ16(int volume) { return int(std::lround(soundAmplitude(volume) * 65536.0)); }
