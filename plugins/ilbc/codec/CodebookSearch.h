// The encoder's three-stage gain-shape search of the adaptive codebook: in the
// perceptually weighted domain, over the plain, cross-faded and filtered vectors of the
// memory, each stage coding what the previous ones left of the target. Building the
// vector of an index and reconstructing from indices is Codebook's job.
#pragma once

#include "plugins/ilbc/codec/IlbcConstants.h"

namespace ilbc {

// mem[0..memLen-1]: the decoded residual the vectors are cut from (147, or 85 for the
// extension); target[0..vecLen-1]: the residual to code; weight: the weighting polynomial;
// block: the row of the search ranges (0 for the extension, 1 + coding position for the
// sub-blocks). Gives the three codebook indices and the three gain indices.
void searchCodebook(const float *mem, int memLen, const float *target, int vecLen, const float *weight, int block,
                    int *indices, int *gainIndices);

} // namespace ilbc
