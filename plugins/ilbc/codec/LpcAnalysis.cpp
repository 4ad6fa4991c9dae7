// LPC analysis of the encoder. Every sum runs in float, in the order written; the
// codec's float rules (no contraction, no reassociation) are set on this target.
#include "plugins/ilbc/codec/LpcAnalysis.h"

#include "plugins/ilbc/codec/IlbcTables.h"
#include "plugins/ilbc/codec/Primitives.h"

#include <cmath>
#include <cstring>

namespace ilbc {

namespace {

constexpr int kWindow = 240;

// The symmetric or antisymmetric half of the polynomial evaluated at the normalised
// frequency w, as a Chebyshev series.
float chebyshev(const float *c, float w)
{
    // x = cos(2πw), with w in cycles per sample; the recurrence evaluates the five-term series at
    // x.
    const float x = static_cast<float>(std::cos(static_cast<double>(w * kTwoPi)));
    const float b1 = 2.0f * x + c[0];
    const float b2 = 2.0f * x * b1 - 1.0f + c[1];
    const float b3 = 2.0f * x * b2 - b1 + c[2];
    const float b4 = 2.0f * x * b3 - b2 + c[3];
    return x * b4 - b3 + c[4];
}

} // namespace

void levinsonDurbin(const float *r, float *a)
{
    a[0] = 1.0f;
    // A near-silent window yields the trivial filter a = [1, 0, ..., 0].
    if (r[0] < kEps) {
        for (int i = 1; i < kPolyLength; ++i)
            a[i] = 0.0f;
        return;
    }
    float k = -r[1] / r[0];
    a[1] = k;
    float alpha = r[0] + r[1] * k;
    for (int m = 1; m < kOrder; ++m) {
        float s = r[m + 1];
        for (int i = 0; i < m; ++i)
            s = s + a[i + 1] * r[m - i];
        k = -s / alpha;
        alpha = alpha + k * s;
        // Coefficient pairs are updated in place from the ends inward. When m is odd the middle
        // coefficient is paired with itself, since i = m - i.
        for (int i = 0; i < (m + 1) / 2; ++i) {
            const float u = a[i + 1] + k * a[m - i];
            a[m - i] = a[m - i] + k * a[i + 1];
            a[i + 1] = u;
        }
        a[m + 1] = k;
    }
}

void lpcToLsf(const float *a, float *lsf)
{
    float p[5], q[5];
    for (int i = 0; i < 5; ++i) {
        p[i] = -(a[i + 1] + a[10 - i]);
        q[i] = a[10 - i] - a[i + 1];
    }
    float sum[5], diff[5];
    sum[0] = -1.0f - p[0];
    diff[0] = 1.0f - q[0];
    for (int i = 1; i < 4; ++i) {
        sum[i] = -sum[i - 1] - p[i];
        diff[i] = diff[i - 1] - q[i];
    }
    sum[4] = (-sum[3] - p[4]) / 2.0f;
    diff[4] = (diff[3] - q[4]) / 2.0f;

    const float *steps = tables::kLsfGridSteps;
    float w = 0.0f, wBack = 0.0f;
    float previous[2] = {kBig, kBig};
    for (int r = 0; r < kOrder; ++r) {
        // Roots alternate between the two polynomials, so even r searches sum and odd r searches
        // diff, each with its own previous value.
        const float *c = (r & 1) ? diff : sum;
        float &prev = previous[r & 1];
        int level = 0;
        float step = steps[0];
        while (level < 4) {
            const float v = chebyshev(c, w);
            // A sign change, or reaching w = 0.5, steps back and refines with the next finer step.
            // At the fourth level the grid point with the smaller magnitude is chosen, and w
            // returns to where the change was first seen so the next root search continues from
            // there.
            if (v * prev <= 0.0f || static_cast<double>(w) >= 0.5) {
                if (level == 3) {
                    lsf[r] = std::fabs(v) >= std::fabs(prev) ? w - step : w;
                    prev = prev >= 0.0f ? -kBig : kBig;
                    w = wBack;
                    break;
                }
                if (level == 0)
                    wBack = w;
                ++level;
                w = w - steps[level];
                step = steps[level];
            } else {
                prev = v;
                w = w + step;
            }
        }
    }
    // The search runs in cycles per sample; multiplying by 2π gives radians.
    for (int i = 0; i < kOrder; ++i)
        lsf[i] = lsf[i] * kTwoPi;
}

LpcAnalyser::LpcAnalyser(Mode mode) : m_frameSamples(geometry(mode).blockLength) {}

void LpcAnalyser::analyse(const int16_t *pcm, float *filtered, float *lsf)
{
    for (int n = 0; n < m_frameSamples; ++n)
        filtered[n] = m_highPass.filter(pcm[n], tables::kHpInZero, tables::kHpInPole);

    // The new frame goes at the end of the 300-sample history.
    std::memcpy(m_history + kLpcHistory - m_frameSamples, filtered, sizeof(float) * m_frameSamples);
    const int analyses = m_frameSamples == 240 ? 2 : 1;
    for (int i = 0; i < analyses; ++i) {
        float w[kWindow];
        // In 30 ms mode the first analysis windows the oldest 240 history samples symmetrically.
        // Every other analysis uses the asymmetric window over the newest 240, history[60..299].
        if (analyses == 2 && i == 0) {
            for (int n = 0; n < kWindow; ++n)
                w[n] = tables::kLpcWindow[n] * m_history[n];
        } else {
            for (int n = 0; n < kWindow; ++n)
                w[n] = tables::kLpcAsymWindow[n] * m_history[60 + n];
        }
        float r[kPolyLength];
        for (int k = 0; k < kPolyLength; ++k) {
            float s = 0.0f;
            for (int n = 0; n < kWindow - k; ++n)
                s = s + w[n] * w[n + k];
            r[k] = s * tables::kLpcLagWindow[k];
        }
        float a[kPolyLength], expanded[kPolyLength];
        levinsonDurbin(r, a);
        bwExpand(expanded, a, kChirpSynt);
        lpcToLsf(expanded, lsf + kOrder * i);
    }
    // Only the last 140 (20 ms) or 60 (30 ms) samples are kept for the next frame.
    std::memmove(m_history, m_history + m_frameSamples, sizeof(float) * (kLpcHistory - m_frameSamples));
}

} // namespace ilbc
