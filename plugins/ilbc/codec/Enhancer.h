// The decoder's enhancer: a pitch-synchronous smoother working on the residual with one
// sub-block (20 ms) or two (30 ms) of delay. It keeps the last 640 residual samples and a
// pitch period per 80-sample block, and estimates the pitch lag the concealment uses.
#pragma once

#include "plugins/ilbc/codec/IlbcConstants.h"

namespace ilbc {

class Enhancer {
public:
    explicit Enhancer(Mode mode);

    // Takes the frame's residual r[0..BL-1] (decoded or concealed) and writes the
    // enhanced, delayed residual en[0..BL-1]. afterBadFrame: the previous frame was
    // concealed, so the buffer's end is cross-faded with a prediction from this frame.
    // Returns the pitch lag estimate for a following concealment.
    int process(const float *r, bool afterBadFrame, float *en);

private:
    int estimatePitch();
    int smoothAfterLoss(const float *r);
    void enhanceBlock(int centre, float *out);
    float refine(int centre, float estimate, float *segment);
    void upsample(const float *cor, int count, float *up);

    int m_blockLength;
    int m_offset; // 1 in 20 ms mode, 0 in 30 ms mode
    int m_smoothLength;
    float m_buffer[kEnhBuffer] = {};
    float m_period[8];
    // The fifth correlation of the last refinement that computed five; a refinement
    // clipped at the buffer start computes only four but its upsampler uses five.
    float m_lastFifthCorrelation = 0.0f;
};

} // namespace ilbc
