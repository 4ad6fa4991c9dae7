// G.711 segment rules and the lookup tables built from them.
#include "voice/base/G711.h"

#include <array>

namespace g711 {

namespace {

// Returns the index of the first segment end at or above value, from 0 to 7, and 8 when value is
// above all eight ends; both encoders treat 8 as the clipping case.
int segmentOf(int value, const int *ends)
{
    for (int i = 0; i < 8; ++i)
        if (value <= ends[i])
            return i;
    return 8;
}

// A-law depends on the top 13 bits only; mu-law rounds the magnitude of negative samples,
// so its table covers every 16-bit value. One load encodes a sample.
struct Tables {
    // Indexed by the sample's 16-bit pattern shifted right by 3, so entry i holds the code for
    // sample i << 3; the upper half of the table holds the negative samples.
    std::array<uint8_t, 8192> aEncode{};
    // Indexed by the sample's full 16-bit pattern, so negative samples sit in the upper half.
    std::array<uint8_t, 65536> muEncode{};
    std::array<int16_t, 256> aDecode{};
    std::array<int16_t, 256> muDecode{};

    Tables()
    {
        for (int i = 0; i < 8192; ++i)
            aEncode[i] = linearToALawRule(static_cast<int16_t>(static_cast<uint16_t>(i << 3)));
        for (int i = 0; i < 65536; ++i)
            muEncode[i] = linearToMuLawRule(static_cast<int16_t>(static_cast<uint16_t>(i)));
        for (int i = 0; i < 256; ++i) {
            aDecode[i] = aLawToLinearRule(static_cast<uint8_t>(i));
            muDecode[i] = muLawToLinearRule(static_cast<uint8_t>(i));
        }
    }
};

const Tables &tables()
{
    // A function-local static is built once, on first use, and C++ makes that first construction
    // thread-safe; every table lookup goes through here.
    static const Tables instance;
    return instance;
}

constexpr int kMuBias = 0x84;
constexpr int kMuClip = 8159;

} // namespace

uint8_t linearToALawRule(int16_t sample)
{
    static const int kEnds[8] = {0x1F, 0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF};
    int value = sample >> 3;
    int mask;
    // The two masks differ only in the top bit, so the final XOR sets the top bit for non-negative
    // samples and clears it for negative ones; negatives are first folded to -value - 1, so -1
    // becomes 0.
    if (value >= 0) {
        mask = 0xD5;
    } else {
        mask = 0x55;
        value = -value - 1;
    }
    // Example: sample 1000 gives value 125, segment 2, low nibble (125 >> 2) & 0x0F = 15, code
    // 0x2F, and 0x2F ^ 0xD5 = 0xFA.
    int seg = segmentOf(value, kEnds);
    if (seg >= 8)
        return static_cast<uint8_t>(0x7F ^ mask);
    int code = seg << 4;
    code |= (seg < 2) ? (value >> 1) & 0x0F : (value >> seg) & 0x0F;
    return static_cast<uint8_t>(code ^ mask);
}

int16_t aLawToLinearRule(uint8_t code)
{
    // Undoes the encoder's XOR: 0xFA becomes 0xAF, nibble 15 gives t = 240, segment 2 adds 0x108
    // for 504 and shifts once to 1008, positive because the top bit is set.
    int a = code ^ 0x55;
    int t = (a & 0x0F) << 4;
    int seg = (a & 0x70) >> 4;
    if (seg == 0)
        t += 8;
    else {
        t += 0x108;
        if (seg > 1)
            t <<= seg - 1;
    }
    return static_cast<int16_t>((a & 0x80) ? t : -t);
}

uint8_t linearToMuLawRule(int16_t sample)
{
    static const int kEnds[8] = {0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF, 0x1FFF};
    // mu-law takes the magnitude of a negative sample (A-law its one's complement).
    int value;
    int mask;
    if (sample < 0) {
        value = (-static_cast<int>(sample)) >> 2;
        mask = 0x7F;
    } else {
        value = sample >> 2;
        mask = 0xFF;
    }
    // Example: 32767 gives 8191, which is clipped to 8159; adding 33 gives 8192, above every end,
    // so segment 8 returns 0x7F ^ 0xFF = 0x80.
    if (value > kMuClip)
        value = kMuClip;
    value += kMuBias >> 2;
    int seg = segmentOf(value, kEnds);
    if (seg >= 8)
        return static_cast<uint8_t>(0x7F ^ mask);
    int code = (seg << 4) | ((value >> (seg + 1)) & 0x0F);
    return static_cast<uint8_t>(code ^ mask);
}

int16_t muLawToLinearRule(uint8_t code)
{
    int u = ~code & 0xFF;
    int t = ((u & 0x0F) << 3) + kMuBias;
    // Example: code 0x80 inverts to 0x7F, so t = 120 + 132 = 252; shifting by segment 7 gives
    // 32256, and subtracting the bias gives 32124.
    t <<= (u & 0x70) >> 4;
    return static_cast<int16_t>((u & 0x80) ? kMuBias - t : t - kMuBias);
}

// Uses the same index arithmetic as the table build, so the table and the rule agree for every
// sample.
uint8_t linearToALaw(int16_t sample) { return tables().aEncode[static_cast<uint16_t>(sample) >> 3]; }
int16_t aLawToLinear(uint8_t code) { return tables().aDecode[code]; }
uint8_t linearToMuLaw(int16_t sample) { return tables().muEncode[static_cast<uint16_t>(sample)]; }
int16_t muLawToLinear(uint8_t code) { return tables().muDecode[code]; }

void encodeALaw(const int16_t *in, uint8_t *out, size_t count)
{
    const uint8_t *table = tables().aEncode.data();
    for (size_t i = 0; i < count; ++i)
        out[i] = table[static_cast<uint16_t>(in[i]) >> 3];
}

void decodeALaw(const uint8_t *in, int16_t *out, size_t count)
{
    const int16_t *table = tables().aDecode.data();
    for (size_t i = 0; i < count; ++i)
        out[i] = table[in[i]];
}

void encodeMuLaw(const int16_t *in, uint8_t *out, size_t count)
{
    const uint8_t *table = tables().muEncode.data();
    for (size_t i = 0; i < count; ++i)
        out[i] = table[static_cast<uint16_t>(in[i])];
}

void decodeMuLaw(const uint8_t *in, int16_t *out, size_t count)
{
    const int16_t *table = tables().muDecode.data();
    for (size_t i = 0; i < count; ++i)
        out[i] = table[in[i]];
}

} // namespace g711
