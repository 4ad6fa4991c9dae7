// The encoder's front end: the input high-pass filter and the per-frame LPC analysis
// (windows, autocorrelation, Levinson-Durbin, bandwidth expansion, conversion to line
// spectral frequencies). Quantising the LSF sets is LsfQuantiser's job.
#pragma once

#include "plugins/ilbc/codec/HighPass.h"
#include "plugins/ilbc/codec/IlbcConstants.h"

#include <cstdint>

namespace ilbc {

// Levinson-Durbin recursion on r[0..10], giving a[0..10] with a[0] = 1.
void levinsonDurbin(const float *r, float *a);

// Line spectral frequencies (radians, ascending) of a bandwidth-expanded polynomial.
void lpcToLsf(const float *a, float *lsf);

class LpcAnalyser {
public:
    // A 20 ms frame is analysed once, a 30 ms frame twice.
    explicit LpcAnalyser(Mode mode);

    // High-pass filters one frame of input into filtered[0..BL-1] and gives the
    // unquantised LSF set(s) of the frame: lsf[0..9], and lsf[10..19] in 30 ms mode.
    void analyse(const int16_t *pcm, float *filtered, float *lsf);

private:
    int m_frameSamples;
    HighPassSection m_highPass;
    float m_history[kLpcHistory] = {};
};

} // namespace ilbc
