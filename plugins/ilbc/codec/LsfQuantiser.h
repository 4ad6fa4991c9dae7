// Split vector quantisation of one LSF set (elements 0..2, 3..5 and 6..9 against their
// own codebooks; the mean is not removed). The stability check that follows runs over
// all sets of a frame and is shared with the decoder.
#pragma once

namespace ilbc {

// Quantises lsf[0..9]: indices[0..2] receive the codebook rows, quantised[0..9] the rows'
// values.
void quantiseLsf(const float *lsf, float *quantised, int *indices);

} // namespace ilbc
