// Enhancer: buffer update, decimated pitch estimation, the cross-fade after a concealed
// frame, and the per-block smoothing with the surrounding pitch-aligned segments.
#include "plugins/ilbc/codec/Enhancer.h"

#include "plugins/ilbc/codec/IlbcTables.h"
#include "plugins/ilbc/codec/Primitives.h"

#include <cmath>
#include <cstring>

namespace ilbc {
namespace {

// The seven segments are the block itself plus three pitch-aligned segments before it and three
// after it.
constexpr int kSegments = 7;
constexpr int kCentreSegment = 3;

} // namespace

Enhancer::Enhancer(Mode mode)
    : m_blockLength(geometry(mode).blockLength), m_offset(mode == Mode::k20ms ? 1 : 0),
      m_smoothLength(geometry(mode).enhDelay)
{
    // Every block starts with a 40-sample period until estimates replace it.
    for (float &p : m_period)
        p = 40.0f;
}

int Enhancer::process(const float *r, bool afterBadFrame, float *en)
{
    const int bl = m_blockLength;
    std::memmove(m_buffer, m_buffer + bl, sizeof(float) * (kEnhBuffer - bl));
    std::memcpy(m_buffer + kEnhBuffer - bl, r, sizeof(float) * bl);
    // Each period entry belongs to one 80-sample block, so the entries shift by the frame's block
    // count: 2 in 20 ms mode (n takes n + 2) and 3 in 30 ms mode.
    for (int n = 0; n <= 4 + m_offset; ++n)
        m_period[n] = m_period[n + 3 - m_offset];

    // estimatePitch works on the signal decimated by two, which is why its lag is doubled on
    // return.
    int lag = estimatePitch();
    if (afterBadFrame)
        lag = smoothAfterLoss(r);

    const int blocks = m_offset ? 2 : 3;
    // The output blocks end before the buffer end by the enhancer delay. In 20 ms mode centres 440
    // and 520 end at 600, 40 samples early; in 30 ms mode 320, 400 and 480 end at 560, 80 samples
    // early.
    const int firstCentre = m_offset ? 440 : 320;
    for (int q = 0; q < blocks; ++q)
        enhanceBlock(firstCentre + kEnhBlock * q, en + kEnhBlock * q);
    return 2 * lag;
}

int Enhancer::estimatePitch()
{
    // The decimated span is the last length samples of the buffer, since s0 + length = 640. The
    // final output uses only taps 2..6, the ones whose samples stay inside the buffer, at index
    // 639.
    const int s0 = 280 + 80 * m_offset;
    const int length = 360 - 80 * m_offset;
    const float *c = tables::kEnhDownsampleFilter;
    float ds[180];
    const int half = length / 2;
    for (int m = 0; m < half - 1; ++m) {
        float s = 0.0f;
        for (int j = 0; j < 7; ++j)
            s = s + c[j] * m_buffer[s0 + 3 + 2 * m - j];
        ds[m] = s;
    }
    {
        float s = 0.0f;
        for (int j = 2; j < 7; ++j)
            s = s + c[j] * m_buffer[s0 + length + 1 - j];
        ds[half - 1] = s;
    }

    int lastLag = 0;
    // Each 40-sample stretch of ds covers one 80-sample block. Its doubled lag fills slots 6..7 in
    // 20 ms mode and 5..7 in 30 ms mode, the blocks of this frame.
    for (int bb = 0; bb <= 2 - m_offset; ++bb) {
        const int lag = bestLag<50>(ds + 60 + 40 * bb, 40, 10, 59);
        m_period[5 + m_offset + bb] = static_cast<float>(lag) * 2;
        lastLag = lag;
    }
    return lastLag;
}

int Enhancer::smoothAfterLoss(const float *r)
{
    const int bl = m_blockLength;
    const int pb = m_smoothLength;
    // The first block's estimated period is refined among il - 1, il and il + 1 by correlation
    // over pb samples; on a tie the earlier lag is kept.
    const int il = static_cast<int>(m_period[5 + m_offset]);
    int lag = il - 1;
    float maxcc = correlationMeasure(r, r + (il - 1), pb);
    for (int l = il; l <= il + 1; ++l) {
        const float cc = correlationMeasure(r, r + l, pb);
        if (cc > maxcc) {
            maxcc = cc;
            lag = l;
        }
    }
    m_period[4 + m_offset] = static_cast<float>(lag);

    float prediction[80];
    // The prediction for old sample k is the sample lag positions later, which reaches into the
    // newly appended frame.
    for (int n = 0; n < pb; ++n)
        prediction[n] = m_buffer[kEnhBuffer - bl - pb + n + lag];
    float eo = 0.0f, ep = 0.0f;
    for (int i = 0; i < pb; ++i) {
        const float x = m_buffer[kEnhBuffer - 1 - bl - i];
        eo = eo + x * x;
        ep = ep + prediction[i] * prediction[i];
    }
    const float a = std::sqrt(ep / static_cast<float>(pb));
    const float b = std::sqrt(eo / static_cast<float>(pb));
    // If the prediction's RMS is more than twice that of the concealed tail, it is scaled to twice
    // that RMS. The last ten samples ramp from ratio toward 1: i = pb - 10 gets ratio and i = pb -
    // 1 gets ratio + 0.9(1 - ratio).
    if (a > 2.0f * b && a > 0.0f) {
        const float ratio = (2.0f * b) / a;
        for (int i = 0; i < pb - 10; ++i)
            prediction[i] = prediction[i] * ratio;
        for (int i = pb - 10; i < pb; ++i)
            prediction[i] = prediction[i] * ((static_cast<float>(i - pb + 10) * (1.0f - ratio)) / 10.0f + ratio);
    }
    // Cross-fade backwards from the frame boundary. With pb = 40 the sample next to the boundary
    // (i = 0) keeps 1/41 of its old value and takes 40/41 of the prediction.
    for (int i = 0; i < pb; ++i) {
        const float w = static_cast<float>(i + 1) / static_cast<float>(pb + 1);
        float &x = m_buffer[kEnhBuffer - 1 - bl - i];
        x = x * w;
        x = x + (1.0f - w) * prediction[pb - 1 - i];
    }
    return lag;
}

// Interpolates the correlations by four with taps 1..5 of each polyphase row. Three full sums of
// four outputs plus two tail sums of four give the 20 values of up.
void Enhancer::upsample(const float *cor, int count, float *up)
{
    float h[4][5];
    for (int p = 0; p < 4; ++p)
        for (int m = 0; m < 5; ++m)
            h[p][m] = tables::kEnhPolyphase[p][m + 1];
    float c[5];
    for (int i = 0; i < count; ++i)
        c[i] = cor[i];
    // A call with fewer than five correlations takes c[4] from the last call that had five.
    if (count == 5)
        m_lastFifthCorrelation = cor[4];
    else
        c[4] = m_lastFifthCorrelation;
    int at = 0;
    for (int n = 2; n <= 4; ++n) {
        for (int p = 0; p < 4; ++p) {
            float s = 0.0f;
            for (int k = 0; k <= n; ++k)
                s = s + c[n - k] * h[p][k];
            up[at++] = s;
        }
    }
    for (int qq = 1; qq <= 2; ++qq) {
        for (int p = 0; p < 4; ++p) {
            float s = 0.0f;
            for (int k = 0; k <= 4 - qq; ++k)
                s = s + c[count - 1 - k] * h[p][qq + k];
            up[at++] = s;
        }
    }
}

float Enhancer::refine(int centre, float estimate, float *segment)
{
    // The search is centred on the truncated estimate - 0.5: an estimate of 200.0 gives rr = 199
    // and candidates 197..201. ep is clipped so a full block starting at ep stays inside the
    // buffer.
    const int rr = static_cast<int>(static_cast<double>(estimate) - 0.5);
    int sp = rr - 2;
    if (sp < 0)
        sp = 0;
    int ep = rr + 2;
    if (ep + kEnhBlock >= kEnhBuffer)
        ep = kEnhBuffer - kEnhBlock - 1;
    const int count = ep - sp + 1;

    float cor[5] = {};
    for (int i = 0; i < count; ++i) {
        float s = 0.0f;
        for (int j = 0; j < kEnhBlock; ++j)
            s = s + m_buffer[sp + i + j] * m_buffer[centre + j];
        cor[i] = s;
    }
    float up[20];
    upsample(cor, count, up);
    int tl = 0;
    // On equal peaks the first upsampled maximum wins.
    for (int i = 1; i < 4 * count; ++i)
        if (up[i] > up[tl])
            tl = i;

    // Example tl = 6: position = sp + 2.5, t2 = 2, fraction = 2 and st = sp - 1. The 86 samples
    // cover 80 outputs of a 7-tap filter, with zeros outside the buffer.
    const float position = (static_cast<float>(sp) + static_cast<float>(tl) / 4.0f) + 1.0f;
    const int t2 = (tl + 3) / 4;
    const int st = sp + t2 - 3;
    const int fraction = 4 * t2 - tl;
    float vv[86];
    for (int i = 0; i < 86; ++i) {
        const int at = st + i;
        vv[i] = (at >= 0 && at < kEnhBuffer) ? m_buffer[at] : 0.0f;
    }
    for (int i = 0; i < kEnhBlock; ++i) {
        float s = 0.0f;
        for (int j = 0; j < 7; ++j)
            s = s + vv[i + j] * tables::kEnhPolyphase[fraction][j];
        segment[i] = s;
    }
    return position;
}

void Enhancer::enhanceBlock(int centre, float *out)
{
    const float *centres = tables::kEnhBlockCenters;
    float seg[kSegments][kEnhBlock];
    float pos[kSegments];
    int lb[kSegments];

    pos[kCentreSegment] = static_cast<float>(centre);
    // Each segment's period is the period of the 80-sample block whose centre lies nearest the
    // segment; for the centre segment that is at centre + 39.5.
    lb[kCentreSegment] = nearestIndex(centres, 8, 0.5f * static_cast<float>(2 * centre + 79));
    std::memcpy(seg[kCentreSegment], m_buffer + centre, sizeof(float) * kEnhBlock);

    for (int q = kCentreSegment - 1; q >= 0; --q) {
        const float period = m_period[lb[q + 1]];
        pos[q] = pos[q + 1] - period;
        lb[q] = nearestIndex(centres, 8, (pos[q] + 40.0f) - period);
        // A backward segment is refined only if it starts at least 2 samples into the buffer;
        // otherwise it stays zero and adds nothing.
        if (pos[q] - 2.0f >= 0.0f)
            pos[q] = refine(centre, pos[q], seg[q]);
        else
            std::memset(seg[q], 0, sizeof(seg[q]));
    }

    float shifted[8];
    for (int i = 0; i < 8; ++i)
        shifted[i] = centres[i] - m_period[i];
    for (int q = kCentreSegment + 1; q < kSegments; ++q) {
        lb[q] = nearestIndex(shifted, 8, pos[q - 1] + 40.0f);
        pos[q] = pos[q - 1] + m_period[lb[q]];
        // A forward segment is refined only if it ends at least 2 samples before the buffer end;
        // otherwise it stays zero.
        if ((pos[q] + 80.0f) + 2.0f < 640.0f)
            pos[q] = refine(centre, pos[q], seg[q]);
        else
            std::memset(seg[q], 0, sizeof(seg[q]));
    }

    // Smoothing: the centre segment against the weighted sum of the other six.
    const float *wt = tables::kEnhSmoothWeights;
    const float *current = seg[kCentreSegment];
    float surround[kEnhBlock];
    for (int i = 0; i < kEnhBlock; ++i) {
        float s = seg[0][i] * wt[0];
        for (int k = 1; k < kSegments; ++k)
            if (k != kCentreSegment)
                s = s + seg[k][i] * wt[k];
        surround[i] = s;
    }
    float w00 = 0.0f, w11 = 0.0f, w10 = 0.0f;
    for (int i = 0; i < kEnhBlock; ++i) {
        w00 = w00 + current[i] * current[i];
        w11 = w11 + surround[i] * surround[i];
        w10 = w10 + surround[i] * current[i];
    }
    // A surround energy below 1 is raised to 1 so the energy-matching scale cannot blow up.
    if (std::fabs(static_cast<double>(w11)) < 1.0)
        w11 = 1.0f;
    const float scale = std::sqrt(w00 / w11);
    float errs = 0.0f;
    for (int i = 0; i < kEnhBlock; ++i) {
        out[i] = scale * surround[i];
        const float d = current[i] - out[i];
        errs = errs + d * d;
    }
    // If the energy-matched surround differs from the block by more than kEnhAlpha of its energy,
    // the output mixes surround and block instead. When den is at most 0.0001, a = 0 and b = 1, so
    // the block passes unchanged.
    if (errs > kEnhAlpha * w00) {
        if (w00 < 1.0f)
            w00 = 1.0f;
        const float den = (w11 * w00 - w10 * w10) / (w00 * w00);
        float a = 0.0f;
        float b = 1.0f;
        if (static_cast<double>(den) > 0.0001) {
            a = std::sqrt((kEnhAlpha - kEnhAlpha * kEnhAlpha / 4.0f) / den);
            b = ((-kEnhAlpha) / 2.0f - (a * w10) / w00) + 1.0f;
        }
        for (int i = 0; i < kEnhBlock; ++i)
            out[i] = a * surround[i] + b * current[i];
    }
}

} // namespace ilbc
