// Frame procedure of the encoder: analysis, LSF quantisation, residual, start state,
// then the codebook-coded rest of the frame in the order the decoder rebuilds it.
#include "plugins/ilbc/codec/Encoder.h"

#include "plugins/ilbc/codec/Codebook.h"
#include "plugins/ilbc/codec/CodebookSearch.h"
#include "plugins/ilbc/codec/IlbcTables.h"
#include "plugins/ilbc/codec/Lsf.h"
#include "plugins/ilbc/codec/LsfQuantiser.h"
#include "plugins/ilbc/codec/Primitives.h"
#include "plugins/ilbc/codec/StartState.h"
#include "plugins/ilbc/codec/StateSearch.h"

#include <algorithm>
#include <cstring>

namespace ilbc {

// Starts both LSF histories at the table mean, so the first frame interpolates from the mean set
// instead of from zeros.
Encoder::Encoder(Mode mode) : m_mode(mode), m_analyser(mode)
{
    std::memcpy(m_lsfOld, tables::kLsfMean, sizeof m_lsfOld);
    std::memcpy(m_quantisedOld, tables::kLsfMean, sizeof m_quantisedOld);
}

// Analyser state, LSF histories and m_analysisMem advance on every call, so frames must arrive in
// stream order.
void Encoder::encode(const int16_t *pcm, uint8_t *payload) { packFrame(m_mode, encodeParams(pcm), payload); }

FrameParams Encoder::encodeParams(const int16_t *pcm)
{
    const Geometry g = geometry(m_mode);
    FrameParams params;

    float x[kMaxBlock];
    float lsf[kMaxLsfSets][kOrder];
    // Writes the high-passed frame to x and the g.lsfSets unquantised sets one after another from
    // lsf[0][0].
    m_analyser.analyse(pcm, x, &lsf[0][0]);

    float quantised[kMaxLsfSets][kOrder];
    // Each set is quantised on its own and leaves three split indices in params.lsf, so set i uses
    // params.lsf[3i..3i+2].
    for (int i = 0; i < g.lsfSets; ++i)
        quantiseLsf(lsf[i], quantised[i], params.lsf + 3 * i);
    // Stabilising happens before the polynomials are built, so synthesis uses the same stabilised
    // LSFs the decoder gets from the indices.
    stabiliseLsf(quantised, g.lsfSets);

    float synthesis[kMaxSubBlocks][kPolyLength];
    float weighting[kMaxSubBlocks][kPolyLength];
    // Synthesis filters come from quantised LSFs and weighting filters from unquantised LSFs
    // bandwidth-expanded by kChirpWeight; each interpolates from its own previous-frame history.
    interpolatedPolys(m_mode, m_quantisedOld, quantised, synthesis);
    float unexpanded[kMaxSubBlocks][kPolyLength];
    interpolatedPolys(m_mode, m_lsfOld, lsf, unexpanded);
    for (int s = 0; s < g.subBlocks; ++s)
        bwExpand(weighting[s], unexpanded[s], kChirpWeight);
    // The histories are overwritten only after both interpolations have read the previous frame's
    // last set.
    std::memcpy(m_lsfOld, lsf[g.lsfSets - 1], sizeof m_lsfOld);
    std::memcpy(m_quantisedOld, quantised[g.lsfSets - 1], sizeof m_quantisedOld);

    float residual[kMaxBlock];
    // Each sub-block is inverse-filtered with its own synthesis polynomial; m_analysisMem carries
    // the filter state from one sub-block, and from one frame, to the next.
    for (int s = 0; s < g.subBlocks; ++s)
        analyse(x + kSubBlock * s, synthesis[s], m_analysisMem, residual + kSubBlock * s);

    codeResidual(residual, synthesis, weighting, params);
    return params;
}

void Encoder::codeResidual(const float *residual, const float (*synthesis)[kPolyLength],
                           const float (*weighting)[kPolyLength], FrameParams &params)
{
    const Geometry g = geometry(m_mode);
    // start is 1-based, so p0 is the sample offset of the region's first sub-block: start = 2
    // gives p0 = 40 and a region spanning samples 40..119.
    const StartRegion region = chooseStartRegion(m_mode, residual);
    const int start = region.start;
    const int p0 = kSubBlock * (start - 1);
    const int pos = region.position;
    const int ssl = g.stateLength;
    const int ext = g.extLength;
    params.start = start;
    params.first = region.first;

    // decoded[] is the residual as the decoder will rebuild it: the codebook memory.
    float decoded[kMaxBlock] = {};
    // The start state is decoded right after quantising, so the codebook memory holds what the
    // decoder will rebuild and not the original residual.
    quantiseStartState(m_mode, residual + pos, synthesis[start - 1], weighting[start - 1], weighting[start],
                       region.first, params.scale, params.state);
    decodeStartState(params.scale, params.state, ssl, synthesis[start - 1], decoded + pos);

    // The rest of the start region, coded from the start state onwards (time reversed
    // when it lies in front of the start state).
    float mem[kCbMemory] = {};
    // The extension searches only the last kExtMemory samples of mem, where the decoded state lies
    // with zeros in front.
    const CodebookLayout extLayout = codebookLayout(kExtMemory, ext);
    const float *extBuffer = mem + kCbMemory - kExtMemory;
    float target[kSubBlock];
    float coded[kSubBlock];
    // When first is set the state opens the region and the extension follows it: 57 + 23 = 80
    // samples in 20 ms mode.
    if (region.first) {
        std::copy(decoded + pos, decoded + pos + ssl, mem + kCbMemory - ssl);
        searchCodebook(extBuffer, kExtMemory, residual + pos + ssl, ext, weighting[start], 0, params.extIndex,
                       params.extGain);
        reconstructVector(extBuffer, extLayout, params.extIndex, params.extGain, decoded + pos + ssl);
    } else {
        // Otherwise the state is copied in reverse so its first sample is the newest memory
        // sample, the target runs backwards from pos - 1, and the coded vector is written back in
        // reverse.
        for (int k = 0; k < ssl; ++k)
            mem[kCbMemory - 1 - k] = decoded[pos + k];
        for (int j = 0; j < ext; ++j)
            target[j] = residual[pos - 1 - j];
        searchCodebook(extBuffer, kExtMemory, target, ext, weighting[start - 1], 0, params.extIndex, params.extGain);
        reconstructVector(extBuffer, extLayout, params.extIndex, params.extGain, coded);
        for (int j = 0; j < ext; ++j)
            decoded[pos - 1 - j] = coded[j];
    }

    const CodebookLayout layout = codebookLayout(kCbMemory, kSubBlock);
    int b = 0;
    // After each search the memory shifts left by a sub-block and takes the decoded output, so the
    // next search sees what the decoder holds. b indexes params.index and params.gain across both
    // loops below, so the forward sub-blocks fill the first slots.
    auto codeSubBlock = [&](const float *subTarget, const float *weight, float *out) {
        searchCodebook(mem, kCbMemory, subTarget, kSubBlock, weight, b + 1, params.index[b], params.gain[b]);
        reconstructVector(mem, layout, params.index[b], params.gain[b], out);
        std::memmove(mem, mem + kSubBlock, sizeof(float) * (kCbMemory - kSubBlock));
        std::copy(out, out + kSubBlock, mem + kCbMemory - kSubBlock);
        ++b;
    };

    // Sub-blocks after the start region, forward in time.
    std::fill(mem, mem + kCbMemory, 0.0f);
    std::copy(decoded + p0, decoded + p0 + kRegion, mem + kCbMemory - kRegion);
    // Example, 30 ms with start = 3: sub-blocks 4 and 5 are coded here and sub-blocks 1 and 0
    // below, four in all.
    for (int n = start + 1; n < g.subBlocks; ++n)
        codeSubBlock(residual + kSubBlock * n, weighting[n], decoded + kSubBlock * n);

    // Sub-blocks before it, on the time-reversed signal.
    if (start > 1) {
        // known counts the decoded samples from p0 to the frame end, capped at the memory size. 20
        // ms with start = 3 gives 80; 30 ms with start = 2 gives 200, capped to 147.
        const int known = std::min(kSubBlock * (g.subBlocks + 1 - start), kCbMemory);
        std::fill(mem, mem + kCbMemory, 0.0f);
        for (int k = 0; k < known; ++k)
            mem[kCbMemory - 1 - k] = decoded[p0 + k];
        float reversed[kMaxBlock];
        // Reversed chunk c is original sub-block start - 2 - c, which is why the weighting index
        // counts down.
        for (int m = 0; m < p0; ++m)
            reversed[m] = residual[p0 - 1 - m];
        float decodedReversed[kMaxBlock];
        for (int c = 0; c <= start - 2; ++c)
            codeSubBlock(reversed + kSubBlock * c, weighting[start - 2 - c], decodedReversed + kSubBlock * c);
        for (int m = 0; m < p0; ++m)
            decoded[p0 - 1 - m] = decodedReversed[m];
    }
}

} // namespace ilbc
