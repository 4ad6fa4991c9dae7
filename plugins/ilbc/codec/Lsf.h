// Line spectral frequencies shared by encoder and decoder: codebook look-up of the
// quantised sets, the stability check, per-sub-block interpolation and the conversion of
// an LSF set to an LPC polynomial a[0..10].
#pragma once

#include "plugins/ilbc/codec/IlbcConstants.h"

namespace ilbc {

// The quantised set addressed by three split-VQ indices (codebook rows, mean not removed).
void dequantiseLsf(const int *indices, float *lsf);

// The stability check over all sets of a frame (two passes, minimum gap, range clamps).
void stabiliseLsf(float (*sets)[kOrder], int count);

// LSF (radians) to LPC polynomial; lsf is not changed.
void lsfToPoly(const float *lsf, float *a);

// The per-sub-block polynomials of a frame, interpolated between the previous frame's
// last set and this frame's sets (one set in 20 ms mode, two in 30 ms mode):
// poly[s] for s = 0..NSUB-1. Used with quantised sets for synthesis and with
// unquantised sets (then bandwidth expanded) for the encoder's weighting.
void interpolatedPolys(Mode mode, const float *previous, const float (*sets)[kOrder], float (*poly)[kPolyLength]);

} // namespace ilbc
