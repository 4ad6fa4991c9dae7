// Decoder frame procedure: unpack and validate, rebuild the polynomials and the residual
// (start state, extension, then the codebook-coded sub-blocks in their coding order), or
// conceal; enhance; synthesise; output high-pass; truncate to 16 bits.
#include "plugins/ilbc/codec/Decoder.h"

#include "plugins/ilbc/codec/BitPacking.h"
#include "plugins/ilbc/codec/Codebook.h"
#include "plugins/ilbc/codec/IlbcTables.h"
#include "plugins/ilbc/codec/Lsf.h"
#include "plugins/ilbc/codec/Primitives.h"
#include "plugins/ilbc/codec/StartState.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ilbc {
namespace {

// Shifts a codebook memory by one sub-block and appends the newest sub-block.
void pushSubBlock(float *mem, const float *block)
{
    std::memmove(mem, mem + kSubBlock, sizeof(float) * (kCbMemory - kSubBlock));
    std::memcpy(mem + kCbMemory - kSubBlock, block, sizeof(float) * kSubBlock);
}

} // namespace

Decoder::Decoder(Mode mode, bool enhance)
    : m_mode(mode), m_geometry(geometry(mode)), m_enhance(enhance), m_enhancer(mode), m_concealment(mode)
{
    std::memcpy(m_lsfOld, tables::kLsfMean, sizeof(m_lsfOld));
    for (auto &poly : m_oldPoly)
        poly[0] = 1.0f;
}

void Decoder::decodeResidual(const FrameParams &params, const float (*poly)[kPolyLength], float *d) const
{
    const Geometry &g = m_geometry;
    const int ssl = g.stateLength;
    const int ext = g.extLength;
    const int p0 = kSubBlock * (params.start - 1);
    const int pos = params.first ? p0 : p0 + ext;

    decodeStartState(params.scale, params.state, ssl, poly[params.start - 1], d + pos);

    // The extension: after the start state in time, or before it and then coded on the
    // time-reversed signal.
    float mem[kCbMemory] = {};
    const CodebookLayout extLayout = codebookLayout(kExtMemory, ext);
    if (params.first) {
        std::memcpy(mem + kCbMemory - ssl, d + pos, sizeof(float) * ssl);
        reconstructVector(mem + kCbMemory - kExtMemory, extLayout, params.extIndex, params.extGain, d + pos + ssl);
    } else {
        for (int k = 0; k < ssl; ++k)
            mem[kCbMemory - 1 - k] = d[pos + k];
        float reversed[kSubBlock];
        reconstructVector(mem + kCbMemory - kExtMemory, extLayout, params.extIndex, params.extGain, reversed);
        for (int j = 0; j < ext; ++j)
            d[pos - 1 - j] = reversed[j];
    }

    const CodebookLayout layout = codebookLayout(kCbMemory, kSubBlock);
    int coded = 0;
    // Sub-blocks after the start region, forward in time.
    std::memset(mem, 0, sizeof(mem));
    std::memcpy(mem + kCbMemory - kRegion, d + p0, sizeof(float) * kRegion);
    for (int n = params.start + 1; n < g.subBlocks; ++n, ++coded) {
        float *block = d + kSubBlock * n;
        reconstructVector(mem, layout, params.index[coded], params.gain[coded], block);
        pushSubBlock(mem, block);
    }
    // Sub-blocks before the start region, on the time-reversed signal.
    if (params.start > 1) {
        std::memset(mem, 0, sizeof(mem));
        const int known = std::min(kSubBlock * (g.subBlocks + 1 - params.start), kCbMemory);
        for (int k = 0; k < known; ++k)
            mem[kCbMemory - 1 - k] = d[p0 + k];
        float reversed[kMaxBlock];
        for (int c = 0; c < params.start - 1; ++c, ++coded) {
            float *block = reversed + kSubBlock * c;
            reconstructVector(mem, layout, params.index[coded], params.gain[coded], block);
            pushSubBlock(mem, block);
        }
        for (int m = 0; m < p0; ++m)
            d[p0 - 1 - m] = reversed[m];
    }
}

int Decoder::trackLag(const float *residual) const
{
    // Only the 30 ms frame has samples 160..239; in 20 ms mode they count as zeros, which
    // makes every correlation zero and keeps the lag at 20.
    float d[kMaxBlock] = {};
    std::memcpy(d, residual, sizeof(float) * m_geometry.blockLength);
    return bestLag<100>(d + 160, 80, 20, 119);
}

void Decoder::highPassAndConvert(const float *signal, int16_t *pcm)
{
    for (int n = 0; n < m_geometry.blockLength; ++n) {
        float y = m_highPass.filter(signal[n], tables::kHpOutZero, tables::kHpOutPole);
        if (std::isnan(y))
            y = 0.0f; // only a corrupt stream gets here; never hand out undefined samples
        if (y < -32768.0f)
            y = -32768.0f;
        else if (y > 32767.0f)
            y = 32767.0f;
        pcm[n] = static_cast<int16_t>(y);
    }
}

void Decoder::decode(const uint8_t *payload, int16_t *pcm)
{
    const Geometry &g = m_geometry;
    const int bl = g.blockLength;

    FrameParams params;
    bool good = false;
    if (payload) {
        params = unpackFrame(m_mode, payload);
        good = frameIsUsable(m_mode, params);
    }

    float residual[kMaxBlock];
    float poly[kMaxSubBlocks][kPolyLength];
    if (good) {
        float sets[kMaxLsfSets][kOrder];
        for (int i = 0; i < g.lsfSets; ++i)
            dequantiseLsf(params.lsf + 3 * i, sets[i]);
        stabiliseLsf(sets, g.lsfSets);
        interpolatedPolys(m_mode, m_lsfOld, sets, poly);
        std::memcpy(m_lsfOld, sets[g.lsfSets - 1], sizeof(m_lsfOld));
        decodeResidual(params, poly, residual);
        m_concealment.goodFrame(residual, poly[g.subBlocks - 1]);
    } else {
        float concealed[kPolyLength];
        m_concealment.badFrame(m_lastLag, residual, concealed);
        for (int s = 0; s < g.subBlocks; ++s)
            std::memcpy(poly[s], concealed, sizeof(concealed));
    }

    float signal[kMaxBlock];
    if (m_enhance) {
        m_lastLag = m_enhancer.process(residual, m_prevBad, signal);
        // The enhanced signal lags the frame by one (20 ms) or two (30 ms) sub-blocks, so
        // its first sub-blocks still belong to the previous frame's polynomials.
        const int delayed = g.enhDelay / kSubBlock;
        for (int s = 0; s < g.subBlocks; ++s) {
            const float *a = s < delayed ? m_oldPoly[g.subBlocks - delayed + s] : poly[s - delayed];
            synthesise(signal + kSubBlock * s, a, m_synthMemory);
        }
    } else {
        m_lastLag = trackLag(residual);
        std::memcpy(signal, residual, sizeof(float) * bl);
        for (int s = 0; s < g.subBlocks; ++s)
            synthesise(signal + kSubBlock * s, poly[s], m_synthMemory);
    }
    highPassAndConvert(signal, pcm);

    std::memcpy(m_oldPoly, poly, sizeof(poly));
    m_prevBad = !good;
}

} // namespace ilbc
