// The codec's numeric tables (filters, windows, quantiser levels, codebooks, bit
// allocation), as fixed arrays. The values are the exact decimal texts the codec is
// defined with; the compiler's decimal-to-float conversion gives the codec's floats.
#pragma once

namespace ilbc::tables {

extern const float kCbFilter[8];
extern const int kCbMemLen[4];
extern const int kCbSearchRange[5][3];
extern const float kClassifyRamp[5];
extern const float kClassifyWindow[5];
extern const float kEnhBlockCenters[8];
extern const float kEnhDownsampleFilter[7];
extern const float kEnhPolyphase[4][7];
extern const float kEnhSmoothWeights[7];
extern const float kGainSq3[8];
extern const float kGainSq4[16];
extern const float kGainSq5[32];
extern const float kHpInPole[3];
extern const float kHpInZero[3];
extern const float kHpOutPole[3];
extern const float kHpOutZero[3];
extern const float kLpcAsymWindow[240];
extern const float kLpcLagWindow[11];
extern const float kLpcWindow[240];
extern const float kLsfCb1[64][3];
extern const float kLsfCb2[128][3];
extern const float kLsfCb3[128][4];
extern const float kLsfGridSteps[4];
extern const float kLsfInterp20ms[4];
extern const float kLsfInterp30ms[6];
extern const float kLsfMean[10];
extern const int kLsfSplitDim[3];
extern const int kLsfSplitSize[3];
extern const float kStateScaleLog[64];
extern const float kStateScalePow10[64];
extern const float kStateSq3[8];
extern const int kUlp20ms[40][3];
extern const int kUlp30ms[40][3];

} // namespace ilbc::tables
