// The frame's parameters and their payload layout: every parameter is split into up to
// three sensitivity classes (bit allocation tables) and the classes are written one after
// the other, most significant bit first; the payload's very last bit is the empty-frame
// flag. Packing compacts the two reduced-range indices of the first coded sub-block into
// 7 bits and unpacking expands them again, so FrameParams always holds real indices.
#pragma once

#include "plugins/ilbc/codec/IlbcConstants.h"

#include <cstdint>

namespace ilbc {

struct FrameParams {
    int lsf[3 * kMaxLsfSets] = {};               // split VQ indices, 3 per LSF set
    int start = 0;                               // START: 1..NSUB-1
    int first = 0;                               // 1: start state at the region's beginning
    int scale = 0;                               // start-state scale index
    int state[kMaxStateLength] = {};             // start-state sample indices
    int extIndex[kStages] = {};                  // extension codebook indices
    int extGain[kStages] = {};                   // extension gain indices
    int index[kMaxCodedSubBlocks][kStages] = {}; // sub-block codebook indices, coding order
    int gain[kMaxCodedSubBlocks][kStages] = {};  // sub-block gain indices, coding order
    int emptyFlag = 0;                           // the payload's last bit
};

// Writes geometry(mode).bytes bytes; the empty-frame flag is written as params.emptyFlag.
void packFrame(Mode mode, const FrameParams &params, uint8_t *payload);

// Reads geometry(mode).bytes bytes. Every bit pattern gives a FrameParams; whether it may
// be decoded is frameIsUsable's question.
FrameParams unpackFrame(Mode mode, const uint8_t *payload);

// False for a payload the decoder must conceal instead: START out of range or the
// empty-frame flag set.
bool frameIsUsable(Mode mode, const FrameParams &params);

} // namespace ilbc
