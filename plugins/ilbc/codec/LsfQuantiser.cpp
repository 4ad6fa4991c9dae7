// LSF split vector quantiser: a full search of each sub-codebook, first best on ties.
#include "plugins/ilbc/codec/LsfQuantiser.h"

#include "plugins/ilbc/codec/IlbcTables.h"

namespace ilbc {

namespace {

// Squared Euclidean distance from x to each row of a row-major rows×dim codebook. Only a strictly
// smaller distance replaces the best, so among equal rows the lowest index wins.
int nearestRow(const float *x, const float *codebook, int rows, int dim)
{
    // The large start value lets the first row's distance replace it, and index already names row
    // 0 in case nothing does.
    float best = 1.0e37f;
    int index = 0;
    for (int r = 0; r < rows; ++r) {
        const float *c = codebook + r * dim;
        float dist = (x[0] - c[0]) * (x[0] - c[0]);
        for (int m = 1; m < dim; ++m)
            dist = dist + (x[m] - c[m]) * (x[m] - c[m]);
        if (dist < best) {
            best = dist;
            index = r;
        }
    }
    return index;
}

} // namespace

// Each split searches its own codebook over lsf[offset..offset+dim-1], stores the row index and
// copies that row into the same span of quantised. Offset grows by dim, so the three spans tile
// the set back to back.
void quantiseLsf(const float *lsf, float *quantised, int *indices)
{
    const float *codebooks[3] = {&tables::kLsfCb1[0][0], &tables::kLsfCb2[0][0], &tables::kLsfCb3[0][0]};
    int offset = 0;
    for (int split = 0; split < 3; ++split) {
        const int dim = tables::kLsfSplitDim[split];
        const int index = nearestRow(lsf + offset, codebooks[split], tables::kLsfSplitSize[split], dim);
        indices[split] = index;
        for (int m = 0; m < dim; ++m)
            quantised[offset + m] = codebooks[split][index * dim + m];
        offset += dim;
    }
}

} // namespace ilbc
