// The encoder's start state: choosing the start region (the two adjacent sub-blocks with
// the most residual energy) and the orientation of the scalar-coded samples in it, then
// quantising those samples (phase dispersion, log scale, noise-feedback 3-bit quantiser).
// Rebuilding the samples from the indices is shared with the decoder.
#pragma once

#include "plugins/ilbc/codec/IlbcConstants.h"

namespace ilbc {

struct StartRegion {
    int start = 1;    // START: the region covers sub-blocks start-1 and start
    int first = 0;    // FIRST: 1 = the scalar-coded samples open the region
    int position = 0; // index of the first scalar-coded sample in the frame
};

// residual holds one frame's prediction residual.
StartRegion chooseStartRegion(Mode mode, const float *residual);

// Quantises the SSL samples y. a is the synthesis polynomial of sub-block start-1;
// weightBefore and weightAfter are the weighting polynomials of sub-blocks start-1 and
// start. Gives the scale index and the SSL sample indices.
void quantiseStartState(Mode mode, const float *y, const float *a, const float *weightBefore, const float *weightAfter,
                        int first, int &scale, int *state);

} // namespace ilbc
