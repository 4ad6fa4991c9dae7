// Codebook vector construction and gain-shape reconstruction.
#include "plugins/ilbc/codec/Codebook.h"

#include "plugins/ilbc/codec/IlbcTables.h"

#include <cmath>
#include <cstring>

namespace ilbc {

void plainVector(const float *buf, int memLen, int vecLen, int p, float *v)
{
    // With p = 0 this is the last vecLen samples. For memLen 147, vecLen 40 and p 2, it copies
    // samples 105..144.
    const float *src = buf + memLen - vecLen - p;
    for (int j = 0; j < vecLen; ++j)
        v[j] = src[j];
}

void interpolatedVector(const float *buf, int memLen, int vecLen, int k, float *v)
{
    // Samples before lo repeat the last h samples. Samples lo..h-1 fade from those toward the copy
    // k samples back, with alpha 0, 0.2, ..., 0.8. From h onward the vector is the copy k back.
    // For k = 45, h is 22 and lo is 17.
    const int h = k / 2;
    const int lo = h - 5;
    int j = 0;
    for (; j < lo; ++j)
        v[j] = buf[memLen - h + j];
    float alpha = 0.0f;
    for (; j < h; ++j) {
        v[j] = (1.0f - alpha) * buf[memLen - h + j] + alpha * buf[memLen - k + j];
        alpha = alpha + 0.2f;
    }
    for (; j < vecLen; ++j)
        v[j] = buf[memLen - k + j];
}

void filterBuffer(const float *buf, int memLen, float *out)
{
    // The buffer with the zeros the filter reads outside it: three in front, four after.
    float padded[3 + kCbMemory + 4] = {};
    // When memLen is less than kCbMemory (85 for the extension), the padding after the buffer
    // stays zero.
    std::memcpy(padded + 3, buf, sizeof(float) * memLen);
    float taps[kCbFilterTaps];
    // The taps are reversed, so out[m] is the sum of buf[m-3+j] times kCbFilter[7-j] for j from 0
    // to 7. The output is thus centred with three samples before m and four after.
    for (int j = 0; j < kCbFilterTaps; ++j)
        taps[j] = tables::kCbFilter[7 - j];
    for (int m = 0; m < memLen; ++m) {
        const float *y = padded + m;
        float s = 0.0f;
        for (int j = 0; j < kCbFilterTaps; ++j)
            s = s + y[j] * taps[j];
        out[m] = s;
    }
}

namespace {

// The vector of index i over the buffer and, for the filtered section, over its filtered
// copy (made by the caller once for all stages).
void vectorOf(const float *buf, const float *filtered, const CodebookLayout &layout, int index, float *v)
{
    const float *source = buf;
    // Indices from base upward select the same vector kinds on the filtered copy.
    if (index >= layout.base) {
        source = filtered;
        index -= layout.base;
    }
    if (index < layout.plain)
        plainVector(source, layout.memLen, layout.vecLen, index, v);
    else
        interpolatedVector(source, layout.memLen, layout.vecLen, 2 * (index - layout.plain) + layout.vecLen, v);
}

} // namespace

void codebookVector(const float *buf, const CodebookLayout &layout, int index, float *v)
{
    // The filtered buffer is built only when the index needs it; otherwise it is left unfilled and
    // is never read.
    float filtered[kCbMemory];
    if (index >= layout.base)
        filterBuffer(buf, layout.memLen, filtered);
    vectorOf(buf, filtered, layout, index, v);
}

void stageGains(const int *gainIndex, float *gains)
{
    // The first gain is taken straight from its table. Each later gain scales its table level by
    // the previous gain's magnitude, floored at 0.1. If gains[0] is 0.05, stage 1 uses a scale of
    // 0.1.
    gains[0] = 1.0f * tables::kGainSq5[gainIndex[0]];
    float scale = std::fabs(gains[0]);
    if (static_cast<double>(scale) < 0.1)
        scale = 0.1f;
    gains[1] = scale * tables::kGainSq4[gainIndex[1]];
    scale = std::fabs(gains[1]);
    if (static_cast<double>(scale) < 0.1)
        scale = 0.1f;
    gains[2] = scale * tables::kGainSq3[gainIndex[2]];
}

void reconstructVector(const float *buf, const CodebookLayout &layout, const int *index, const int *gainIndex,
                       float *out)
{
    float gains[kStages];
    stageGains(gainIndex, gains);
    float filtered[kCbMemory];
    // The filter runs once and serves every stage that uses the filtered section.
    if (index[0] >= layout.base || index[1] >= layout.base || index[2] >= layout.base)
        filterBuffer(buf, layout.memLen, filtered);
    float v[kStages][kSubBlock];
    for (int s = 0; s < kStages; ++s)
        vectorOf(buf, filtered, layout, index[s], v[s]);
    // The stages are summed in the fixed order 0, 1, 2.
    for (int j = 0; j < layout.vecLen; ++j) {
        float y = gains[0] * v[0][j];
        y = y + gains[1] * v[1][j];
        y = y + gains[2] * v[2][j];
        out[j] = y;
    }
}

} // namespace ilbc
