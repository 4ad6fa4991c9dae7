// Codebook search. Each sum and recursive energy update keeps the order the codec is
// defined with, so the chosen indices agree bit for bit with every other conforming
// encoder; candidates are visited plain, cross-faded, filtered plain, filtered
// cross-faded, first best on ties.
#include "plugins/ilbc/codec/CodebookSearch.h"

#include "plugins/ilbc/codec/Codebook.h"
#include "plugins/ilbc/codec/IlbcTables.h"
#include "plugins/ilbc/codec/Primitives.h"

#include <cmath>

namespace ilbc {

namespace {

constexpr int kMaxRange = 108;
constexpr int kFirstAugmentedLag = 20;
constexpr int kLastAugmentedLag = 39;

float inverseEnergy(float e) { return e > 0.0f ? 1.0f / (e + kEps) : 0.0f; }

// The running best candidate of one stage.
struct StageBest {
    bool firstStage;
    int index = 0;
    float measure = kNoMeasure;
    float gain = 0.0f;

    void consider(int candidate, float cr, float invEnergy)
    {
        float measureHere;
        if (firstStage)
            measureHere = cr > 0.0f ? cr * cr * invEnergy : kNoMeasure;
        else
            measureHere = cr * cr * invEnergy;
        const float gainHere = cr * invEnergy;
        if (measureHere > measure && std::fabs(gainHere) < kMaxGain) {
            index = candidate;
            measure = measureHere;
            gain = gainHere;
        }
    }
};

// Cross-faded vectors of lags lowLag..highLag over y[0..kCbMemory-1]. The energy of lag L
// starts from a running sum over y[Lm-L..Lm-5] that grows by one sample per lag.
void searchAugmented(const float *y, const float *t, int lowLag, int highLag, int firstIndex, StageBest &best)
{
    const int lm = kCbMemory;
    float run = 0.0f;
    for (int m = lm - lowLag + 1; m <= lm - 5; ++m)
        run = run + y[m] * y[m];
    for (int lag = lowLag; lag <= highLag; ++lag) {
        run = run + y[lm - lag] * y[lm - lag];
        float e = run;
        float cr = 0.0f;
        for (int j = 0; j <= lag - 5; ++j)
            cr = cr + t[j] * y[lm - lag + j];
        float alpha = 0.2f;
        for (int j = lag - 4; j < lag; ++j) {
            const float w = (1.0f - alpha) * y[lm - lag + j] + alpha * y[lm - 2 * lag + j];
            e = e + w * w;
            cr = cr + t[j] * w;
            alpha = alpha + 0.2f;
        }
        for (int j = lag; j < kSubBlock; ++j) {
            e = e + y[lm - 2 * lag + j] * y[lm - 2 * lag + j];
            cr = cr + t[j] * y[lm - 2 * lag + j];
        }
        best.consider(firstIndex + (lag - kFirstAugmentedLag), cr, inverseEnergy(e));
    }
}

// Energies of the plain vectors i = 0..count-1 of y, updated recursively.
void plainEnergies(const float *y, int memLen, int vecLen, int count, float *energies)
{
    float e = 0.0f;
    for (int j = 0; j < vecLen; ++j)
        e = e + y[memLen - vecLen + j] * y[memLen - vecLen + j];
    energies[0] = e;
    for (int i = 1; i < count; ++i) {
        e = e + y[memLen - vecLen - i] * y[memLen - vecLen - i] - y[memLen - i] * y[memLen - i];
        energies[i] = e;
    }
}

// Plain vectors i = from..to-1 of y. The cross-correlations of all candidates advance
// together, one target sample at a time: each still sums its products in ascending j, so
// the result is the same as summing one candidate after the other, but the inner loop over
// candidates runs on vector registers. reversed[k] is y[memLen-1-k], so that candidate i's
// sample j is reversed[vecLen-1-j+i].
void searchPlain(const float *reversed, const float *energies, const float *t, int vecLen, int from, int to,
                 int firstIndex, StageBest &best)
{
    float cr[kMaxRange] = {};
    for (int j = 0; j < vecLen; ++j) {
        const float tj = t[j];
        const float *column = reversed + vecLen - 1 - j;
        for (int i = from; i < to; ++i)
            cr[i] = cr[i] + tj * column[i];
    }
    for (int i = from; i < to; ++i)
        best.consider(firstIndex + i, cr[i], inverseEnergy(energies[i]));
}

// Nearest level of sc * table (sc at least 0.1), first best. Gives the index and the level.
int quantiseGain(float gain, float maxGain, const float *table, int levels, float &quantised)
{
    float scale = maxGain;
    if (static_cast<double>(scale) < 0.1)
        scale = 0.1f;
    float best = kGainQuantInit;
    int index = 0;
    for (int i = 0; i < levels; ++i) {
        const float d = (gain - scale * table[i]) * (gain - scale * table[i]);
        if (d < best) {
            best = d;
            index = i;
        }
    }
    quantised = scale * table[index];
    return index;
}

} // namespace

void searchCodebook(const float *mem, int memLen, const float *target, int vecLen, const float *weight, int block,
                    int *indices, int *gainIndices)
{
    const CodebookLayout layout = codebookLayout(memLen, vecLen);
    const bool augmented = vecLen == kSubBlock;

    // Weighted memory and target: one pass of 1/W(z) from a zero state over both.
    float z[kOrder + kCbMemory + kSubBlock] = {};
    for (int m = 0; m < memLen; ++m)
        z[kOrder + m] = mem[m];
    for (int j = 0; j < vecLen; ++j)
        z[kOrder + memLen + j] = target[j];
    allPole(z + kOrder, weight, 0, memLen + vecLen - 1);
    const float *weighted = z + kOrder;
    float t[kSubBlock];
    for (int j = 0; j < vecLen; ++j)
        t[j] = weighted[memLen + j];

    float targetEnergy = 0.0f;
    for (int j = 0; j < vecLen; ++j)
        targetEnergy = targetEnergy + t[j] * t[j];
    float filtered[kCbMemory];
    filterBuffer(weighted, memLen, filtered);

    const int *ranges = tables::kCbSearchRange[block];
    float reversed[kCbMemory], reversedFiltered[kCbMemory];
    for (int m = 0; m < memLen; ++m) {
        reversed[m] = weighted[memLen - 1 - m];
        reversedFiltered[m] = filtered[memLen - 1 - m];
    }
    float energies[kMaxRange], filteredEnergies[kMaxRange];
    plainEnergies(weighted, memLen, vecLen, ranges[0], energies);
    plainEnergies(filtered, memLen, vecLen, ranges[0], filteredEnergies);

    float codedVector[kSubBlock] = {};
    float gains[kStages];
    for (int s = 0; s < kStages; ++s) {
        const int range = ranges[s];
        StageBest best{s == 0};
        searchPlain(reversed, energies, t, vecLen, 0, range, 0, best);
        if (augmented)
            searchAugmented(weighted, t, kFirstAugmentedLag, kLastAugmentedLag, layout.plain, best);

        // The filtered section is searched only in a window around the best so far.
        const int bi = best.index;
        int lowLag = 0, highLag = 0;
        int from = bi - kResRange / 2;
        int to = from + kResRange;
        if (augmented) {
            if (from < 0) {
                lowLag = kSubBlock + from;
                highLag = kLastAugmentedLag;
                from = 0;
            } else if (bi < layout.plain) {
                if (to > range) {
                    from = from - (to - range);
                    to = range;
                }
            } else if (from < layout.plain) {
                lowLag = kFirstAugmentedLag;
                highLag = kLastAugmentedLag;
                from = 0;
                to = 14;
            } else {
                lowLag = kFirstAugmentedLag + from - layout.plain;
                highLag = kLastAugmentedLag;
                from = 0;
                to = kResRange - (highLag - lowLag + 1);
            }
        } else {
            if (from < 0) {
                to = to - from;
                from = 0;
            }
            if (to > range) {
                from = from - (to - range);
                to = range;
            }
        }
        searchPlain(reversedFiltered, filteredEnergies, t, vecLen, from, to, layout.base, best);
        if (augmented && lowLag != 0)
            searchAugmented(filtered, t, lowLag, highLag, 2 * layout.base - kFirstAugmentedLag, best);

        indices[s] = best.index;
        float gain = best.gain;
        if (s == 0) {
            if (gain < 0.0f)
                gain = 0.0f;
            if (gain > kMaxGain)
                gain = kMaxGain;
            gainIndices[0] = quantiseGain(gain, 1.0f, tables::kGainSq5, 32, gains[0]);
        } else if (s == 1) {
            gainIndices[1] = quantiseGain(gain, std::fabs(gains[0]), tables::kGainSq4, 16, gains[1]);
        } else {
            gainIndices[2] = quantiseGain(gain, std::fabs(gains[1]), tables::kGainSq3, 8, gains[2]);
        }

        // What this stage coded leaves the next stages less to code.
        float v[kSubBlock];
        if (best.index < layout.base)
            codebookVector(weighted, layout, best.index, v);
        else
            codebookVector(filtered, layout, best.index - layout.base, v);
        for (int j = 0; j < vecLen; ++j) {
            codedVector[j] = codedVector[j] + gains[s] * v[j];
            t[j] = t[j] - gains[s] * v[j];
        }
    }

    // Match the coded vector's energy to the target's with a larger first gain where
    // that does not overshoot.
    float codedEnergy = 0.0f;
    for (int j = 0; j < vecLen; ++j)
        codedEnergy = codedEnergy + codedVector[j] * codedVector[j];
    int selected = gainIndices[0];
    for (int i = gainIndices[0]; i < 32; ++i) {
        if (codedEnergy * tables::kGainSq5[i] * tables::kGainSq5[i] < targetEnergy * gains[0] * gains[0]
            && static_cast<double>(tables::kGainSq5[selected]) < 2.0 * static_cast<double>(gains[0]))
            selected = i;
    }
    gainIndices[0] = selected;
}

} // namespace ilbc
