// Frame geometry of the two modes and the codec's fixed integer and float constants.
// Every float constant is the float the compiler makes of its decimal text; the codec's
// bit-exactness depends on using exactly these values.
#pragma once

namespace ilbc {

enum class Mode { k20ms, k30ms };

constexpr int kOrder = 10;      // LPC order
constexpr int kPolyLength = 11; // a[0..10]
constexpr int kSubBlock = 40;   // samples per sub-block
constexpr int kRegion = 80;     // start region length
constexpr int kCbMemory = 147;  // codebook memory for ordinary sub-blocks
constexpr int kExtMemory = 85;  // codebook memory for the extension
constexpr int kStages = 3;      // codebook stages
constexpr int kCbFilterTaps = 8;
constexpr int kResRange = 34; // restricted search width in the filtered section
constexpr int kEnhBlock = 80;
constexpr int kEnhBuffer = 640;
constexpr int kLpcHistory = 300;

constexpr int kMaxBlock = 240;
constexpr int kMaxSubBlocks = 6;
constexpr int kMaxCodedSubBlocks = 4;
constexpr int kMaxLsfSets = 2;
constexpr int kMaxStateLength = 58;
constexpr int kMaxBytes = 50;

struct Geometry {
    int blockLength;    // BL: samples per frame
    int subBlocks;      // NSUB
    int codedSubBlocks; // NASUB = NSUB - 2
    int lsfSets;        // NLPC
    int stateLength;    // SSL
    int extLength;      // EXT = 80 - SSL
    int maxStart;       // START runs 1..maxStart
    int bytes;          // payload size
    int enhDelay;       // enhancer delay, also the smoothing length PB after a loss
    int enhBlocks;      // 80-sample enhancer output blocks per frame
};

constexpr Geometry geometry(Mode mode)
{
    return mode == Mode::k20ms ? Geometry{160, 4, 2, 1, 57, 23, 3, 38, 40, 2}
                               : Geometry{240, 6, 4, 2, 58, 22, 5, 50, 80, 3};
}

constexpr float kChirpSynt = 0.9025f;
constexpr float kChirpWeight = 0.4222f;
constexpr float kEps = static_cast<float>(2.220446049250313e-16);
constexpr float kBig = 1.0e37f;
constexpr float kPi = 3.14159265358979323846f;
constexpr float kTwoPi = 6.283185307f;
constexpr float kInvTwoPi = 0.159154943f;
constexpr float kLsfMinGap = 0.039f;
constexpr float kLsfPush = 0.0195f;
constexpr float kLsfLow = 0.01f;
constexpr float kLsfHigh = 3.14f;
constexpr float kMaxGain = 1.3f;
constexpr float kNoMeasure = -10000000.0f;
constexpr float kGainQuantInit = 10000000.0f;
constexpr float kStateGain = 4.5f;
constexpr float kEnhAlpha = 0.05f;

} // namespace ilbc
