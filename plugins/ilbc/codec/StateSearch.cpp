// Start region choice and start-state quantisation of the encoder.
#include "plugins/ilbc/codec/StateSearch.h"

#include "plugins/ilbc/codec/IlbcTables.h"
#include "plugins/ilbc/codec/Primitives.h"
#include "plugins/ilbc/codec/StartState.h"

#include <cmath>

namespace ilbc {

namespace {

// Energy of a 40-sample sub-block with its first five samples faded in.
float frontEnergy(const float *u)
{
    const float *ramp = tables::kClassifyRamp;
    float s = 0.0f;
    for (int l = 0; l < 5; ++l)
        s = s + ramp[l] * u[l] * u[l];
    for (int l = 5; l < kSubBlock; ++l)
        s = s + u[l] * u[l];
    return s;
}

// Energy of a 40-sample sub-block with its last five samples faded out.
float backEnergy(const float *u)
{
    // The ramp is read backwards here: sample 35 takes ramp[4] and sample 39 takes ramp[0],
    // mirroring frontEnergy's fade-in.
    const float *ramp = tables::kClassifyRamp;
    float s = 0.0f;
    for (int l = 0; l < 35; ++l)
        s = s + u[l] * u[l];
    for (int l = 35; l < kSubBlock; ++l)
        s = s + ramp[39 - l] * u[l] * u[l];
    return s;
}

float energy(const float *x, int n)
{
    float s = 0.0f;
    for (int i = 0; i < n; ++i)
        s = s + x[i] * x[i];
    return s;
}

} // namespace

// Each candidate n scores the faded energies of sub-blocks n-1 and n times a window weight. The 20
// ms mode reads that window from its second entry. n == 1 always seeds best, so a later n wins
// only with a strictly higher score. The state-length energies at the region's start and extLength
// later then decide where the scalar-coded samples sit.
StartRegion chooseStartRegion(Mode mode, const float *residual)
{
    const Geometry g = geometry(mode);
    const int windowOffset = mode == Mode::k20ms ? 1 : 0;
    StartRegion region;
    float best = 0.0f;
    for (int n = 1; n < g.subBlocks; ++n) {
        const float score = (frontEnergy(residual + kSubBlock * (n - 1)) + backEnergy(residual + kSubBlock * n))
                            * tables::kClassifyWindow[n - 1 + windowOffset];
        if (n == 1 || score > best) {
            best = score;
            region.start = n;
        }
    }
    const int p0 = kSubBlock * (region.start - 1);
    const float en1 = energy(residual + p0, g.stateLength);
    const float en2 = energy(residual + p0 + g.extLength, g.stateLength);
    // On equal energies first is 0, which places the samples extLength into the region.
    region.first = en1 > en2 ? 1 : 0;
    region.position = region.first ? p0 : p0 + g.extLength;
    return region;
}

void quantiseStartState(Mode mode, const float *y, const float *a, const float *weightBefore, const float *weightAfter,
                        int first, int &scale, int *state)
{
    const int ssl = geometry(mode).stateLength;

    // Phase dispersion, folded back onto SSL samples.
    float u[2 * kMaxStateLength];
    phaseDispersion(y, ssl, a, u);
    float f[kOrder + kMaxStateLength] = {};
    for (int n = 0; n < ssl; ++n)
        f[kOrder + n] = u[n] + u[n + ssl];

    // Keeps the sample with the largest square, the first on ties; its sign is dropped just below.
    float peak = f[kOrder];
    for (int k = 1; k < ssl; ++k) {
        if (f[kOrder + k] * f[kOrder + k] > peak * peak)
            peak = f[kOrder + k];
    }
    peak = std::fabs(peak);
    // The floor keeps the argument of log10 at least 10, so a quiet or all-zero state still gives
    // a finite log of at least 1.
    if (static_cast<double>(peak) < 10.0)
        peak = 10.0f;
    const float logPeak = static_cast<float>(std::log10(static_cast<double>(peak)));
    scale = scalarQuantise(logPeak, tables::kStateScaleLog, 64);

    // Normalising by the quantised scale's table entry, not the exact peak, matches
    // decodeStartState, which multiplies by the same entry over kStateGain.
    const float gain = kStateGain / tables::kStateScalePow10[scale];
    for (int n = 0; n < ssl; ++n)
        f[kOrder + n] = f[kOrder + n] * gain;

    // Noise-feedback quantisation in the weighted domain; the weighting polynomial
    // switches where the region's second sub-block begins.
    const int split = first ? kSubBlock : ssl - kSubBlock;
    // The target is weighted with each sub-block's own polynomial on its side of split. The second
    // call reads the first call's output as its history, so the order of the two calls matters.
    allPole(f + kOrder, weightBefore, 0, split - 1);
    allPole(f + kOrder, weightAfter, split, ssl - 1);
    float z[kOrder + kMaxStateLength] = {};
    // Noise feedback: p is the weighting filter's response to past reconstructed outputs in z. The
    // quantiser sees the target minus p, and z then stores the chosen level passed through the
    // same all-pole step. The error is thus shaped by the weighting, and z's zeroed front means no
    // history before sample 0.
    for (int n = 0; n < ssl; ++n) {
        const float *c = n < split ? weightBefore : weightAfter;
        float *zn = z + kOrder + n;
        float p = 0.0f;
        for (int k = 1; k <= kOrder; ++k)
            p = p - c[k] * zn[-k];
        state[n] = scalarQuantise(f[kOrder + n] - p, tables::kStateSq3, 8);
        float v = tables::kStateSq3[state[n]];
        for (int k = 1; k <= kOrder; ++k)
            v = v - c[k] * zn[-k];
        *zn = v;
    }
}

} // namespace ilbc
