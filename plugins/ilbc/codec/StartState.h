// The scalar-coded start state shared by encoder and decoder: the all-pass phase-
// dispersion filter built from the start sub-block's polynomial, and the reconstruction
// of the start-state samples from their scale and level indices.
#pragma once

#include "plugins/ilbc/codec/IlbcConstants.h"

namespace ilbc {

// u[0..2*length-1] = the filter A~(z)/A(z) (A~ the reversed polynomial) applied to
// in[0..length-1] followed by length zeros, zero history.
void phaseDispersion(const float *in, int length, const float *a, float *u);

// The decoded start state out[0..length-1] of scale index `scale` and level indices
// state[0..length-1], with a the polynomial of sub-block START-1.
void decodeStartState(int scale, const int *state, int length, const float *a, float *out);

} // namespace ilbc
