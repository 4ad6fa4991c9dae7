// LSF look-up, stability check, interpolation and LSF-to-polynomial conversion.
#include "plugins/ilbc/codec/Lsf.h"

#include "plugins/ilbc/codec/IlbcTables.h"
#include "plugins/ilbc/codec/Primitives.h"

#include <cmath>

namespace ilbc {

void dequantiseLsf(const int *indices, float *lsf)
{
    // The set is assembled from three splits of 3, 3 and 4 values, each read from its own
    // codebook.
    for (int m = 0; m < 3; ++m)
        lsf[m] = tables::kLsfCb1[indices[0]][m];
    for (int m = 0; m < 3; ++m)
        lsf[3 + m] = tables::kLsfCb2[indices[1]][m];
    for (int m = 0; m < 4; ++m)
        lsf[6 + m] = tables::kLsfCb3[indices[2]][m];
}

void stabiliseLsf(float (*sets)[kOrder], int count)
{
    // Gaps narrower than kLsfMinGap are widened by kLsfPush on each side, and a crossed pair is
    // reordered. Only entries 0..8 are clamped to [kLsfLow, kLsfHigh]; the last entry moves only
    // through the gap rule.
    for (int pass = 0; pass < 2; ++pass) {
        for (int m = 0; m < count; ++m) {
            float *l = sets[m];
            for (int k = 0; k < kOrder - 1; ++k) {
                if (l[k + 1] - l[k] < kLsfMinGap) {
                    if (l[k + 1] < l[k]) {
                        l[k + 1] = l[k] + kLsfPush;
                        l[k] = l[k + 1] - kLsfPush;
                    } else {
                        l[k] = l[k] - kLsfPush;
                        l[k + 1] = l[k + 1] + kLsfPush;
                    }
                }
                if (l[k] < kLsfLow)
                    l[k] = kLsfLow;
                if (l[k] > kLsfHigh)
                    l[k] = kLsfHigh;
            }
        }
    }
}

namespace {

float cosOf(float x) { return static_cast<float>(std::cos(static_cast<double>(x))); }

// Each polynomial runs through five cascaded second-order recursions. A[i] feeds section i and A[i
// + 1] is its output; a1 and a2 hold each section's last two inputs.
struct Sections {
    float a1[5] = {}, a2[5] = {}, b1[5] = {}, b2[5] = {};
    float A[6] = {}, B[6] = {};
    void update(const float *cp, const float *cq)
    {
        for (int i = 0; i < 5; ++i) {
            A[i + 1] = (A[i] - ((2.0f * cp[i]) * a1[i])) + a2[i];
            B[i + 1] = (B[i] - ((2.0f * cq[i]) * b1[i])) + b2[i];
            a2[i] = a1[i];
            a1[i] = A[i];
            b2[i] = b1[i];
            b1[i] = B[i];
        }
    }
};

} // namespace

void lsfToPoly(const float *lsf, float *a)
{
    float f[kOrder];
    for (int i = 0; i < kOrder; ++i)
        f[i] = lsf[i] * kInvTwoPi;
    const bool low = static_cast<double>(f[0]) <= 0.0;
    const bool high = static_cast<double>(f[9]) >= 0.5;
    // An out-of-range end replaces that value and the set is re-spread evenly. If both ends are
    // replaced, the step is h = (0.499 - 0.022) / 9 ≈ 0.053.
    if (low || high) {
        if (low)
            f[0] = 0.022f;
        if (high)
            f[9] = 0.499f;
        const float h = (f[9] - f[0]) / 9.0f;
        for (int i = 1; i < kOrder; ++i)
            f[i] = f[i - 1] + h;
    }
    float cp[5], cq[5];
    for (int i = 0; i < 5; ++i) {
        cp[i] = cosOf(kTwoPi * f[2 * i]);
        cq[i] = cosOf(kTwoPi * f[2 * i + 1]);
    }
    Sections s;
    // The first update primes the sections with 0.25. Each later input is ±0.25 at j = 0 and 0
    // afterwards, and every output pair gives one coefficient.
    s.A[0] = 0.25f;
    s.B[0] = 0.25f;
    s.update(cp, cq);
    for (int j = 0; j < kOrder; ++j) {
        if (j == 0) {
            s.A[0] = 0.25f;
            s.B[0] = -0.25f;
        } else {
            s.A[0] = 0.0f;
            s.B[0] = 0.0f;
        }
        s.update(cp, cq);
        a[j + 1] = 2.0f * (s.A[5] + s.B[5]);
    }
    a[0] = 1.0f;
}

void interpolatedPolys(Mode mode, const float *previous, const float (*sets)[kOrder], float (*poly)[kPolyLength])
{
    float lsf[kOrder];
    // In 30 ms mode only sub-block 0 interpolates from the previous frame; sub-blocks 1..5
    // interpolate between the frame's two sets. In 20 ms mode all four interpolate from the
    // previous set to the frame's single set.
    if (mode == Mode::k30ms) {
        interpolate(lsf, previous, sets[0], tables::kLsfInterp30ms[0]);
        lsfToPoly(lsf, poly[0]);
        for (int s = 1; s < 6; ++s) {
            interpolate(lsf, sets[0], sets[1], tables::kLsfInterp30ms[s]);
            lsfToPoly(lsf, poly[s]);
        }
    } else {
        for (int s = 0; s < 4; ++s) {
            interpolate(lsf, previous, sets[0], tables::kLsfInterp20ms[s]);
            lsfToPoly(lsf, poly[s]);
        }
    }
}

} // namespace ilbc
