// Adaptive codebook vectors cut out of a memory buffer Y[0..memLen-1] (already decoded
// residual), shared by the encoder's search and by reconstruction: plain vectors,
// cross-faded ("interpolated") vectors, the filtered buffer, the vector of a transmitted
// index, and the three-stage gain-shape reconstruction.
#pragma once

#include "plugins/ilbc/codec/IlbcConstants.h"

namespace ilbc {

struct CodebookLayout {
    int memLen; // Lm
    int vecLen; // V
    int plain;  // N = Lm - V + 1 plain vectors
    int base;   // first index of the filtered section (N + 20 when V = 40, else N)
};

constexpr CodebookLayout codebookLayout(int memLen, int vecLen)
{
    const int plain = memLen - vecLen + 1;
    return {memLen, vecLen, plain, vecLen == kSubBlock ? plain + 20 : plain};
}

// The V samples ending p samples before the end of the buffer.
void plainVector(const float *buf, int memLen, int vecLen, int p, float *v);

// The vector of parameter k >= V: the last floor(k/2) samples followed by a repetition k
// samples back, with a five-sample cross-fade in front of the repetition point.
void interpolatedVector(const float *buf, int memLen, int vecLen, int k, float *v);

// The buffer through the 8-tap codebook expansion filter (zeros outside the buffer).
void filterBuffer(const float *buf, int memLen, float *out);

// The vector of transmitted index i (plain, interpolated, or the same on the filtered
// buffer). Every index up to 2*base - 1 stays inside the buffer.
void codebookVector(const float *buf, const CodebookLayout &layout, int index, float *v);

// Stage gains of three gain indices; each later stage is relative to the previous one.
void stageGains(const int *gainIndex, float *gains);

// out[0..V-1] = sum of the three stage vectors times their gains.
void reconstructVector(const float *buf, const CodebookLayout &layout, const int *index, const int *gainIndex,
                       float *out);

} // namespace ilbc
