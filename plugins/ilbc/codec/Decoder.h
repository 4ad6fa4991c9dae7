// The iLBC frame decoder: one instance per stream, fed every frame in order (or a
// "lost" mark), always producing one frame of 16-bit PCM. A payload that fails the
// validity rule is concealed like a lost frame.
#pragma once

#include "plugins/ilbc/codec/Concealment.h"
#include "plugins/ilbc/codec/Enhancer.h"
#include "plugins/ilbc/codec/HighPass.h"
#include "plugins/ilbc/codec/IlbcConstants.h"

#include <cstdint>

namespace ilbc {

struct FrameParams;

class Decoder {
public:
    explicit Decoder(Mode mode, bool enhance = true);

    Mode mode() const { return m_mode; }

    // payload: geometry(mode).bytes bytes, or nullptr for a lost frame. Writes
    // geometry(mode).blockLength samples to pcm.
    void decode(const uint8_t *payload, int16_t *pcm);

private:
    void decodeResidual(const FrameParams &params, const float (*poly)[kPolyLength], float *residual) const;
    int trackLag(const float *residual) const;
    void highPassAndConvert(const float *signal, int16_t *pcm);

    Mode m_mode;
    Geometry m_geometry;
    bool m_enhance;
    Enhancer m_enhancer;
    Concealment m_concealment;
    float m_lsfOld[kOrder];
    float m_synthMemory[kOrder] = {};
    float m_oldPoly[kMaxSubBlocks][kPolyLength] = {};
    int m_lastLag = 20;
    bool m_prevBad = false;
    HighPassSection m_highPass;
};

} // namespace ilbc
