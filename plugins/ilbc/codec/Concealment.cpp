// Concealment of lost and unusable frames: pitch repetition mixed with randomly delayed
// copies of the previous residual, faded inside the frame and over a burst.
#include "plugins/ilbc/codec/Concealment.h"

#include <cmath>

namespace ilbc {

Concealment::Concealment(Mode mode) : m_blockLength(geometry(mode).blockLength) {}

void Concealment::goodFrame(const float *residual, const float *lastPoly)
{
    // A good frame ends any loss burst, so the next bad frame searches the lag afresh.
    m_lossCount = 0;
    m_prevLost = false;
    for (int k = 0; k < kPolyLength; ++k)
        m_prevPoly[k] = lastPoly[k];
    for (int i = 0; i < m_blockLength; ++i)
        m_prevResidual[i] = residual[i];
}

void Concealment::correlate(int lag, float &cc, float &periodicity) const
{
    // The window normally covers the last 60 samples. It shrinks when the lag would reach before
    // the buffer: with a block length of 160 and a lag of 120, the window is 40 samples starting
    // at 120, and its earliest sample is index 0.
    const int bl = m_blockLength;
    int window = 60;
    if (bl - 60 - lag < 0)
        window = bl - lag;
    const int b0 = bl - window;
    float c12 = 0.0f, c22 = 0.0f, c11 = 0.0f;
    for (int i = 0; i < window; ++i) {
        const float x = m_prevResidual[b0 + i];
        const float y = m_prevResidual[b0 + i - lag];
        c12 = c12 + x * y;
        c22 = c22 + y * y;
        c11 = c11 + x * x;
    }
    // With zero lagged energy, both measures are set to 0.
    if (c22 > 0.0f) {
        cc = c12 * c12 / c22;
        periodicity = std::fabs(c12) / (std::sqrt(c22) * std::sqrt(c11));
    } else {
        cc = 0.0f;
        periodicity = 0.0f;
    }
}

void Concealment::badFrame(int lastLag, float *out, float *poly)
{
    const int bl = m_blockLength;
    m_lossCount += 1;

    int lag;
    float per;
    // On the first loss, lags lastLag-3 through lastLag+3 are tried, and the first maximum of cc
    // wins. Within a burst, the lag and periodicity are reused.
    if (!m_prevLost) {
        float maxcc;
        lag = lastLag - 3;
        correlate(lag, maxcc, per);
        for (int l = lastLag - 2; l <= lastLag + 3; ++l) {
            float cc, pm;
            correlate(l, cc, pm);
            if (cc > maxcc) {
                maxcc = cc;
                lag = l;
                per = pm;
            }
        }
    } else {
        lag = m_prevLag;
        per = m_prevPeriodicity;
    }

    // Once the burst passes 320 samples, the output is attenuated: from the third loss with
    // 160-sample blocks, and from the second with 240-sample blocks.
    const float attenuation = m_lossCount * bl > 320 ? 0.9f : 1.0f;

    const float voicing = std::sqrt(per);
    float pitchFactor = 0.0f;
    // The pitch share is 1 above a voicing of 0.7, 0 at or below 0.4, and linear in between; for
    // example, a voicing of 0.55 gives 0.5.
    if (voicing > 0.7f)
        pitchFactor = 1.0f;
    else if (voicing > 0.4f)
        pitchFactor = (voicing - 0.4f) / (0.7f - 0.4f);

    // A lag under 80 is repeated at twice its length.
    const int used = lag < 80 ? 2 * lag : lag;

    float noise[kMaxBlock];
    float energy = 0.0f;
    for (int i = 0; i < bl; ++i) {
        // This linear congruential step picks a random delay of 50..119 for each sample.
        m_seed = (m_seed * 69069u + 1u) & 0x7fffffffu;
        const int randomLag = 50 + static_cast<int>(m_seed % 70u);
        // Noise copies the previous residual until it can copy its own earlier samples.
        noise[i] = i < randomLag ? m_prevResidual[bl + i - randomLag] : noise[i - randomLag];
        float repeated;
        // Repetition copies the previous residual, with zeros before its start, and then the
        // output already written.
        if (i < used)
            repeated = bl + i - used >= 0 ? m_prevResidual[bl + i - used] : 0.0f;
        else
            repeated = out[i - used];
        const float mix = pitchFactor * repeated + (1.0f - pitchFactor) * noise[i];
        // The fade steps down over the frame: full, 0.95 and 0.9 at samples 80 and 160.
        if (i < 80)
            out[i] = attenuation * mix;
        else if (i < 160)
            out[i] = (0.95f * attenuation) * mix;
        else
            out[i] = (0.9f * attenuation) * mix;
        energy = energy + out[i] * out[i];
    }
    // If the mixed result's RMS level is below 30, the frame is replaced by the noise alone,
    // without attenuation.
    if (std::sqrt(static_cast<double>(energy / static_cast<float>(bl))) < 30.0) {
        for (int i = 0; i < bl; ++i)
            out[i] = noise[i];
    }

    for (int k = 0; k < kPolyLength; ++k)
        poly[k] = m_prevPoly[k];
    // The lag and periodicity are stored so that a following bad frame continues with them.
    m_prevLag = lag;
    m_prevPeriodicity = per;
    m_prevLost = true;
    // The concealed residual becomes the source for the next bad frame.
    for (int i = 0; i < bl; ++i)
        m_prevResidual[i] = out[i];
}

} // namespace ilbc
