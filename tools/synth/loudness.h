// Loudness as the ear weighs it, shared by the synthesiser's level setting and the checks of the
// rendered sounds: the broadcast K-weighting (a high shelf for the head, a high-pass for the low
// end the ear hardly counts), then the mean square, in dB (ungated LUFS).
#pragma once
#include <cmath>
#include <cstddef>

// samples: n values at the sample rate; scale turns one into full-scale units (1 = full scale).
// No samples at all measure -200 dB.
template <typename Sample>
double kWeightedLoudness(const Sample* samples, size_t n, double rate, double scale = 1.0) {
    struct Biquad {
        double b0, b1, b2, a1, a2, z1 = 0, z2 = 0;
        double run(double x) {
            const double y = b0 * x + z1;
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            return y;
        }
    };
    if (n == 0) return -200.0;
    const double pi = 3.141592653589793;
    double k = std::tan(pi * 1681.974450955533 / rate), q = 0.7071752369554196;
    const double vh = std::pow(10.0, 3.999843853973347 / 20.0), vb = std::pow(vh, 0.4996667741545416);
    double a0 = 1.0 + k / q + k * k;
    Biquad shelf{(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
                 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
    k = std::tan(pi * 38.13547087602444 / rate);
    q = 0.5003270373238773;
    a0 = 1.0 + k / q + k * k;
    Biquad high{1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double y = high.run(shelf.run(static_cast<double>(samples[i]) * scale));
        sum += y * y;
    }
    return -0.691 + 10.0 * std::log10(sum / static_cast<double>(n) + 1e-30);
}
