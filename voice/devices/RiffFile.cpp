// RIFF chunk walk and data cursor.
#include "voice/devices/RiffFile.h"

#include <algorithm>
#include <cstring>

namespace {

// Nested RIFF or LIST chunks deeper than this are not entered, but the walk still steps over them,
// so a hostile nesting cannot exhaust the stack.
constexpr int kMaxDepth = 16;

bool isId(const uint8_t *p, const char *id) { return std::memcmp(p, id, 4) == 0; }

constexpr uint16_t kWaveFormatExtensible = 0xFFFE;
// The sub-format GUID of an extensible record is {tag-0000-0010-8000-00AA00389B71}.
constexpr uint8_t kSubFormatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                        0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr uint32_t kStreamedSize = 0xFFFFFFFF;

// An extensible record of PCM or float samples becomes the plain record of that tag; any
// other sub-format keeps the extensible tag, which no reader here decodes.
void plainExtensible(const uint8_t *body, size_t size, WaveFormat &format)
{
    // The record must be long enough to hold the sub-format GUID at body offset 24: 24 + 16 = 40
    // bytes of body and at least 22 declared extra bytes.
    if (format.formatTag != kWaveFormatExtensible || size < 40 || format.cbSize < 22)
        return;
    const uint8_t *guid = body + 24;
    if (std::memcmp(guid + 2, kSubFormatTail, sizeof kSubFormatTail) != 0)
        return;
    // The first two GUID bytes carry the plain tag; only the fixed tail after them was checked.
    const uint16_t tag = ReadLe16(guid);
    if (tag != kWaveFormatPcm && tag != kWaveFormatIeeeFloat)
        return;
    format.formatTag = tag;
    format.cbSize = 0;
    format.extra.clear();
}

// Context shared by every recursion level: the whole buffer, its size, whether the root gave no
// length, and the result being filled.
struct RiffWalk {
    const uint8_t *data;
    size_t fileEnd;
    bool streamedRoot; // the RIFF header itself gave no length
    RiffWaveInfo &info;
};

// Each chunk is an 8-byte id and size header followed by its body; the declared size is clamped to
// the room left in the parent, so with end 100, pos 12 and a declared 1000, room is 80 and only 80
// bytes are read.
void walk(const RiffWalk &riff, size_t begin, size_t end, int depth)
{
    const uint8_t *data = riff.data;
    RiffWaveInfo &info = riff.info;
    size_t pos = begin;
    while (pos + 8 <= end) {
        const uint8_t *head = data + pos;
        const size_t room = end - (pos + 8);
        const uint32_t declared = ReadLe32(head + 4);
        size_t size = std::min<size_t>(declared, room);
        const size_t body = pos + 8;
        // A RIFF or LIST body starts with a 4-byte form type, so the children begin at body + 4.
        if ((isId(head, "RIFF") || isId(head, "LIST")) && size >= 4) {
            if (depth < kMaxDepth)
                walk(riff, body + 4, body + size, depth + 1);
        } else if (isId(head, "fmt ") && size >= 16) {
            auto format = UnpackWaveFormat(data + body, size);
            if (format)
                plainExtensible(data + body, size, *format);
            // A compressed format needs its extra-byte count and every extra byte.
            const bool plain = format && (format->isPcm() || format->formatTag == kWaveFormatIeeeFloat);
            // A compressed record of 20 bytes with cbSize 2 passes (2 <= 20 - 18); with cbSize 3
            // it is skipped.
            const bool complete = plain || (format && size >= 18 && format->cbSize <= size - 18);
            if (complete && format->samplesPerSec && format->bitsPerSample && format->channels) {
                if (plain) {
                    format->cbSize = 0;
                    format->extra.clear();
                } else {
                    format->extra.resize(format->cbSize);
                }
                // A later usable format that differs replaces the earlier one, so the last
                // differing "fmt " wins.
                if (!info.format || !FormatsEqual(*info.format, *format))
                    info.format = format;
            }
        } else if (isId(head, "fact") && size >= 4) {
            info.sampleCount = ReadLe32(data + body);
        } else if (isId(head, "data")) {
            // A stream writer cannot know the length: its data runs to the end of the file.
            const bool streamed =
                depth == 1 && (declared == kStreamedSize || (declared == 0 && (riff.streamedRoot || body == end)));
            if (streamed)
                size = std::min<size_t>(riff.fileEnd - body, kStreamedSize - 1);
            info.dataChunks.push_back({body, static_cast<uint32_t>(size), streamed});
            info.dataTotal += size;
            if (streamed)
                return;
        }
        pos = body + size;
        // Odd sizes are padded: a 7-byte body at offset 20 ends at 27, and the next chunk is read
        // at 28.
        pos += pos & 1; // chunks start at even offsets
    }
}

} // namespace

RiffWaveInfo ParseRiffWave(const uint8_t *data, size_t size)
{
    RiffWaveInfo info;
    // Anything too short or not starting with "RIFF" keeps status -1.
    if (!data || size < 12 || !isId(data, "RIFF"))
        return info;
    const uint32_t declared = ReadLe32(data + 4);
    const bool streamed = declared == 0 || declared == kStreamedSize;
    // With 1000 bytes held and 2000 declared, rootSize is 992; a root of 0 or all ones takes the
    // whole buffer.
    const size_t rootSize = streamed ? size - 8 : std::min<size_t>(declared, size - 8);
    if (rootSize >= 4)
        walk({data, size, streamed, info}, 12, 8 + rootSize, 1);
    info.status = info.format ? 0 : -2;
    return info;
}

void RiffDataCursor::reset()
{
    m_current = 0;
    m_position = 0;
    m_played = 0;
    m_end = false;
}

bool RiffDataCursor::fill(uint8_t *buffer, uint32_t size, bool loop, uint8_t silence)
{
    if (m_end)
        return false;
    uint32_t filled = 0;
    bool restarted = false;
    bool dataSinceRestart = false;
    while (filled < size) {
        if (m_current < m_chunks.size()) {
            const auto &chunk = m_chunks[m_current];
            // take is 0 for an empty chunk; the chunk is then passed over without copying.
            const uint32_t take = std::min(size - filled, chunk.size - m_position);
            if (take > 0) {
                std::memcpy(buffer + filled, m_file + chunk.offset + m_position, take);
                filled += take;
                m_position += take;
                m_played += take;
                dataSinceRestart = true;
            }
            if (m_position >= chunk.size) {
                ++m_current;
                m_position = 0;
            }
            continue;
        }
        // A loop over data chunks that are all empty would never fill: it ends instead.
        if (loop && (!restarted || dataSinceRestart)) {
            m_current = 0;
            m_position = 0;
            restarted = true;
            dataSinceRestart = false;
            continue;
        }
        // The unfilled rest is silence and the call still reports a filled buffer; the next call
        // returns false at once.
        std::memset(buffer + filled, silence, size - filled);
        m_end = true;
        return true;
    }
    return true;
}
