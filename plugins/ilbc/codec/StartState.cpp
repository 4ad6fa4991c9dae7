// Start-state phase dispersion and reconstruction.
#include "plugins/ilbc/codec/StartState.h"

#include "plugins/ilbc/codec/IlbcTables.h"
#include "plugins/ilbc/codec/Primitives.h"

namespace ilbc {

// Two passes: an FIR with a's coefficients in reverse order, then the all-pole 1/A in place on its
// output. The zeroed kOrder samples in front of t and v are the zero history both filters read.
void phaseDispersion(const float *in, int length, const float *a, float *u)
{
    float reversed[kPolyLength];
    for (int k = 0; k <= kOrder; ++k)
        reversed[k] = a[kOrder - k];
    // Zero-filling also supplies the length trailing zeros the FIR runs over after in[length-1].
    float t[kOrder + 2 * kMaxStateLength] = {};
    for (int n = 0; n < length; ++n)
        t[kOrder + n] = in[n];
    float v[kOrder + 2 * kMaxStateLength] = {};
    allZero(v + kOrder, t + kOrder, reversed, 2 * length);
    allPole(v + kOrder, a, 0, 2 * length - 1);
    for (int n = 0; n < 2 * length; ++n)
        u[n] = v[kOrder + n];
}

// Indices are read backwards and the output is reversed again, folding the 2*length dispersed
// samples onto length. For example, length 3 gives out[0] = u[2] + u[5].
void decodeStartState(int scale, const int *state, int length, const float *a, float *out)
{
    const float m = tables::kStateScalePow10[scale] / kStateGain;
    float t[kMaxStateLength] = {};
    for (int k = 0; k < length; ++k)
        t[k] = m * tables::kStateSq3[state[length - 1 - k]];
    float u[2 * kMaxStateLength];
    phaseDispersion(t, length, a, u);
    for (int k = 0; k < length; ++k)
        out[k] = u[length - 1 - k] + u[2 * length - 1 - k];
}

} // namespace ilbc
