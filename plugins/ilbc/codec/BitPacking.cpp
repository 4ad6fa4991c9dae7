// Class-by-class bit packing of the frame parameters; BitPacking.h describes the layout.
#include "plugins/ilbc/codec/BitPacking.h"

#include "plugins/ilbc/codec/IlbcTables.h"

namespace ilbc {
namespace {

// Rows of the bit allocation tables.
constexpr int kRowLsf = 0;
// Rows 0..5 are left to the LSF indices, three per LSF set; each row holds one bit width per
// sensitivity class.
constexpr int kRowStart = 6;
constexpr int kRowFirst = 7;
constexpr int kRowScale = 8;
constexpr int kRowState = 9;
constexpr int kRowExtIndex = 10;
constexpr int kRowExtGain = 13;
constexpr int kRowIndex = 16;
// Index rows run from kRowIndex + 3 * b + s, so rows 16..27 hold four coded sub-blocks of three
// stages before the gain rows begin.
constexpr int kRowGain = 28;

// Visits every parameter in payload order as (allocation row, value).
template <typename Params, typename Visit>
void forEachField(Mode mode, Params &params, Visit &&visit)
{
    // Packing and unpacking both walk this one order, so moving a visit changes the layout for
    // both sides; the unpacking visitor writes through the reference it is given.
    const Geometry g = geometry(mode);
    for (int k = 0; k < 3 * g.lsfSets; ++k)
        visit(kRowLsf + k, params.lsf[k]);
    visit(kRowStart, params.start);
    visit(kRowFirst, params.first);
    visit(kRowScale, params.scale);
    for (int n = 0; n < g.stateLength; ++n)
        visit(kRowState, params.state[n]);
    for (int s = 0; s < kStages; ++s)
        visit(kRowExtIndex + s, params.extIndex[s]);
    for (int s = 0; s < kStages; ++s)
        visit(kRowExtGain + s, params.extGain[s]);
    for (int b = 0; b < g.codedSubBlocks; ++b)
        for (int s = 0; s < kStages; ++s)
            visit(kRowIndex + 3 * b + s, params.index[b][s]);
    for (int b = 0; b < g.codedSubBlocks; ++b)
        for (int s = 0; s < kStages; ++s)
            visit(kRowGain + 3 * b + s, params.gain[b][s]);
}

// Each row gives the widths of its field in classes 0, 1 and 2; a width of 0 means the field has
// no bits in that class.
const int (*allocation(Mode mode))[3] { return mode == Mode::k20ms ? tables::kUlp20ms : tables::kUlp30ms; }

class BitWriter {
public:
    explicit BitWriter(uint8_t *out) : m_out(out) {}
    // Writes the low width bits of value, most significant first, into bytes filled from bit 7
    // down; each bit is cleared and then set, so the payload need not be zeroed first. Writing 5
    // with width 3 at position 6 sets byte 0 bits 1 and 0 to 1 and 0, then byte 1 bit 7 to 1.
    void write(unsigned value, int width)
    {
        for (int b = width - 1; b >= 0; --b) {
            const unsigned bit = (value >> b) & 1u;
            uint8_t &byte = m_out[m_pos >> 3];
            const int shift = 7 - (m_pos & 7);
            byte = static_cast<uint8_t>((byte & ~(1u << shift)) | (bit << shift));
            ++m_pos;
        }
    }

private:
    uint8_t *m_out;
    int m_pos = 0;
};

class BitReader {
public:
    explicit BitReader(const uint8_t *in) : m_in(in) {}
    unsigned read(int width)
    {
        unsigned value = 0;
        for (int b = 0; b < width; ++b) {
            // Mirrors BitWriter::write: each bit is taken from bit 7 down of the current byte and
            // shifted in at the low end.
            value = (value << 1) | ((m_in[m_pos >> 3] >> (7 - (m_pos & 7))) & 1u);
            ++m_pos;
        }
        return value;
    }

private:
    const uint8_t *m_in;
    int m_pos = 0;
};

// The first coded sub-block's stages 1 and 2 search 0..43, 108..171 and 236..255 only;
// those values travel as 0..127.
int compact(int v)
{
    // Maps 0..43 to itself, 108..171 to 44..107 and 236..255 to 108..127; for example, 120 becomes
    // 56 and 240 becomes 112.
    if (v >= 108 && v < 172)
        return v - 64;
    if (v >= 236)
        return v - 128;
    return v;
}

int expand(int v)
{
    // Inverse of compact on 0..127; for example, 56 becomes 120 and 112 becomes 240.
    if (v >= 44 && v < 108)
        return v + 64;
    if (v >= 108 && v < 128)
        return v + 128;
    return v;
}

} // namespace

void packFrame(Mode mode, const FrameParams &params, uint8_t *payload)
{
    // The copy keeps the caller's parameters holding real indices while the two indices are
    // compacted for transmission.
    FrameParams p = params;
    p.index[0][1] = compact(p.index[0][1]);
    p.index[0][2] = compact(p.index[0][2]);
    const auto *ulp = allocation(mode);
    BitWriter writer(payload);
    // Each class pass sends every field's slice for that class, so all class-0 bits come before
    // any class-1 bits.
    for (int cls = 0; cls < 3; ++cls) {
        forEachField(mode, p, [&](int row, int value) {
            const int width = ulp[row][cls];
            if (width == 0)
                return;
            // The bits of the later classes are shifted off, and write keeps only the low width
            // bits. With widths 4, 2, 1, the value 90 (1011010) goes out as 1011, then 01, then 0.
            int below = 0;
            for (int c = cls + 1; c < 3; ++c)
                below += ulp[row][c];
            writer.write(static_cast<unsigned>(value) >> below, width);
        });
    }
    // The empty-frame flag is the payload's final bit, after all three classes.
    writer.write(static_cast<unsigned>(p.emptyFlag & 1), 1);
}

FrameParams unpackFrame(Mode mode, const uint8_t *payload)
{
    // The fields start at zero, so the first class read fills the top bits of each value.
    FrameParams p;
    const auto *ulp = allocation(mode);
    BitReader reader(payload);
    for (int cls = 0; cls < 3; ++cls) {
        forEachField(mode, p, [&](int row, int &value) {
            const int width = ulp[row][cls];
            // Each slice is appended below the bits read so far; reading 1011, then 01, then 0
            // rebuilds 90.
            if (width > 0)
                value = (value << width) + static_cast<int>(reader.read(width));
        });
    }
    p.emptyFlag = static_cast<int>(reader.read(1));
    // Expansion can only run after the last class, once the compacted values are complete.
    p.index[0][1] = expand(p.index[0][1]);
    p.index[0][2] = expand(p.index[0][2]);
    return p;
}

bool frameIsUsable(Mode mode, const FrameParams &params)
{
    // A usable frame has the flag clear and a START value from 1 to the mode's maxStart.
    return params.emptyFlag == 0 && params.start >= 1 && params.start <= geometry(mode).maxStart;
}

} // namespace ilbc
