// Packet-loss concealment: what the decoder keeps of the last frames (residual, last
// polynomial, lag and periodicity of the previous concealed frame, the noise generator)
// and the synthesis of a replacement residual for a lost or unusable frame.
#pragma once

#include "plugins/ilbc/codec/IlbcConstants.h"

#include <cstdint>

namespace ilbc {

class Concealment {
public:
    explicit Concealment(Mode mode);

    // A decoded frame: its residual and the polynomial of its last sub-block.
    void goodFrame(const float *residual, const float *lastPoly);

    // A bad frame: the concealed residual out[0..BL-1] and the polynomial to use for
    // every sub-block. lastLag is the pitch lag estimated at the end of the last frame.
    void badFrame(int lastLag, float *out, float *poly);

private:
    // Squared normalised correlation and periodicity of the previous residual at lag l.
    void correlate(int lag, float &cc, float &periodicity) const;

    int m_blockLength;
    float m_prevResidual[kMaxBlock] = {};
    float m_prevPoly[kPolyLength] = {1.0f};
    bool m_prevLost = false;
    int m_lossCount = 0;
    int m_prevLag = 120;
    float m_prevPeriodicity = 0.0f;
    uint32_t m_seed = 777;
};

} // namespace ilbc
