// Small filters and searches that encoder and decoder use many times. Each one evaluates
// its float arithmetic in exactly the order written (left to right, one rounding per
// operation), which the codec's bit-exactness relies on: do not reorder or fuse.
#pragma once

#include "plugins/ilbc/codec/IlbcConstants.h"

namespace ilbc {

// In-place all-pole filter 1/C(z) over v[n0..n1]; the ten samples in front of v[n0] are
// the history. c[0] is ignored.
inline void allPole(float *v, const float *c, int n0, int n1)
{
    for (int n = n0; n <= n1; ++n) {
        float y = v[n];
        for (int k = 1; k <= kOrder; ++k)
            y = y - c[k] * v[n - k];
        v[n] = y;
    }
}

// FIR filter with ten samples of history: x[-10..-1] must be readable.
inline void allZero(float *u, const float *x, const float *c, int count)
{
    for (int n = 0; n < count; ++n) {
        float y = c[0] * x[n];
        for (int k = 1; k <= kOrder; ++k)
            y = y + c[k] * x[n - k];
        u[n] = y;
    }
}

// LPC synthesis of one 40-sample sub-block in place; mem holds the last ten outputs
// (mem[9] newest) and is updated.
inline void synthesise(float *x, const float *a, float *mem)
{
    float buf[kOrder + kSubBlock];
    for (int i = 0; i < kOrder; ++i)
        buf[i] = mem[i];
    for (int n = 0; n < kSubBlock; ++n)
        buf[kOrder + n] = x[n];
    allPole(buf + kOrder, a, 0, kSubBlock - 1);
    for (int n = 0; n < kSubBlock; ++n)
        x[n] = buf[kOrder + n];
    for (int i = 0; i < kOrder; ++i)
        mem[i] = buf[kSubBlock + i];
}

// LPC analysis of one 40-sample sub-block; mem holds the last ten inputs and is updated.
inline void analyse(const float *x, const float *a, float *mem, float *e)
{
    float buf[kOrder + kSubBlock];
    for (int i = 0; i < kOrder; ++i)
        buf[i] = mem[i];
    for (int n = 0; n < kSubBlock; ++n)
        buf[kOrder + n] = x[n];
    for (int n = 0; n < kSubBlock; ++n) {
        float s = 0.0f;
        for (int j = 0; j <= kOrder; ++j)
            s = s + a[j] * buf[kOrder + n - j];
        e[n] = s;
    }
    for (int i = 0; i < kOrder; ++i)
        mem[i] = buf[kSubBlock + i];
}

// Bandwidth expansion: out[i] = gamma^i * in[i], the power as a running float product.
inline void bwExpand(float *out, const float *in, float gamma)
{
    out[0] = in[0];
    float g = gamma;
    for (int i = 1; i <= kOrder; ++i) {
        out[i] = g * in[i];
        g = g * gamma;
    }
}

// out = c*x + (1-c)*y over ten values.
inline void interpolate(float *out, const float *x, const float *y, float c)
{
    const float d = 1.0f - c;
    for (int i = 0; i < kOrder; ++i)
        out[i] = c * x[i] + d * y[i];
}

// Index of the nearest level of an increasing table (ties at the midpoint go down).
inline int scalarQuantise(float x, const float *table, int n)
{
    if (x <= table[0])
        return 0;
    int i = 0;
    while (x > table[i] && i < n - 1)
        ++i;
    const float mid = (table[i] + table[i - 1]) / 2;
    return x > mid ? i : i - 1;
}

// Normalised squared correlation c*c/e of t against r, or 0 when c <= 0.
inline float correlationMeasure(const float *t, const float *r, int n)
{
    float c = 0.0f;
    float e = 0.0f;
    for (int i = 0; i < n; ++i) {
        c = c + t[i] * r[i];
        e = e + r[i] * r[i];
    }
    return c > 0.0f ? c * c / e : 0.0f;
}

// The lag in firstLag..lastLag whose correlationMeasure(t, t - lag, n) is largest (first
// best). All lags are summed side by side, one sample at a time, so the compiler can
// vectorise across lags; each lag's two sums still run in sample order.
template <int kMaxLags>
int bestLag(const float *t, int n, int firstLag, int lastLag)
{
    const int lags = lastLag - firstLag + 1;
    float c[kMaxLags] = {};
    float e[kMaxLags] = {};
    for (int i = 0; i < n; ++i) {
        const float ti = t[i];
        const float *r = t + i - firstLag;
        for (int k = 0; k < lags; ++k) {
            const float x = r[-k];
            c[k] = c[k] + ti * x;
            e[k] = e[k] + x * x;
        }
    }
    int best = 0;
    float bestMeasure = c[0] > 0.0f ? c[0] * c[0] / e[0] : 0.0f;
    for (int k = 1; k < lags; ++k) {
        const float measure = c[k] > 0.0f ? c[k] * c[k] / e[k] : 0.0f;
        if (measure > bestMeasure) {
            bestMeasure = measure;
            best = k;
        }
    }
    return firstLag + best;
}

// Index of the table entry closest to v (first best).
inline int nearestIndex(const float *table, int n, float v)
{
    float best = (table[0] - v) * (table[0] - v);
    int index = 0;
    for (int i = 1; i < n; ++i) {
        const float d = (table[i] - v) * (table[i] - v);
        if (d < best) {
            best = d;
            index = i;
        }
    }
    return index;
}

} // namespace ilbc
