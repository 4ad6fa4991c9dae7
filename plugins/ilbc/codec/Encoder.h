// The iLBC encoder: one frame of 16-bit PCM at 8000 Hz (160 samples in 20 ms mode, 240 in
// 30 ms mode) in, one payload (38 or 50 bytes) out. An Encoder keeps the state that runs
// across frames (filters, LPC history, the previous LSF sets); use one per stream.
#pragma once

#include "plugins/ilbc/codec/BitPacking.h"
#include "plugins/ilbc/codec/IlbcConstants.h"
#include "plugins/ilbc/codec/LpcAnalysis.h"

#include <cstdint>

namespace ilbc {

class Encoder {
public:
    explicit Encoder(Mode mode);

    Mode mode() const { return m_mode; }
    int samplesPerFrame() const { return geometry(m_mode).blockLength; }
    int bytesPerFrame() const { return geometry(m_mode).bytes; }

    // Encodes samplesPerFrame() samples into bytesPerFrame() bytes.
    void encode(const int16_t *pcm, uint8_t *payload);

private:
    // The frame's parameters, before packing.
    FrameParams encodeParams(const int16_t *pcm);
    void codeResidual(const float *residual, const float (*synthesis)[kPolyLength],
                      const float (*weighting)[kPolyLength], FrameParams &params);

    Mode m_mode;
    LpcAnalyser m_analyser;
    float m_lsfOld[kOrder];
    float m_quantisedOld[kOrder];
    float m_analysisMem[kOrder] = {};
};

} // namespace ilbc
