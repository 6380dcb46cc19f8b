// The kit's volume curve: a volume v of 0..255 is a gain of 50 * log10(v / 255) dB.
#pragma once

// The amplitude factor (v / 255) ^ 2.5: 1 at 255 and above, 0 (silence) at 0 and below.
double soundAmplitude(int volume);
// The same as a 16.16 fixed-point factor (65536 = full volume), as the mixer applies it.
int soundGainQ16(int volume);
