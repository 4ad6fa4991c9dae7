#pragma once
// How much of a 16-bit mono 8000 Hz signal's energy lies at one frequency (Goertzel),
// from 0 to 1: a clean tone at hz gives nearly 1, other frequencies nearly 0.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

inline double toneEnergyShareAt(const std::vector<uint8_t> &pcm, double hz)
{
    const size_t n = pcm.size() / 2;
    double s1 = 0, s2 = 0, total = 0;
    const double k = 2 * std::cos(2 * M_PI * hz / 8000.0);
    for (size_t i = 0; i < n; ++i) {
        int16_t v;
        std::memcpy(&v, &pcm[2 * i], 2);
        const double s = v + k * s1 - s2;
        s2 = s1;
        s1 = s;
        total += double(v) * v;
    }
    const double power = s1 * s1 + s2 * s2 - k * s1 * s2;
    return total > 0 ? 2 * power / (n * total) : 0;
}
