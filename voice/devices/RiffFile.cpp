// RIFF chunk walk and data cursor.
#include "voice/devices/RiffFile.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kMaxDepth = 16;

bool isId(const uint8_t *p, const char *id) { return std::memcmp(p, id, 4) == 0; }

void walk(const uint8_t *data, size_t begin, size_t end, int depth, RiffWaveInfo &info)
{
    size_t pos = begin;
    while (pos + 8 <= end) {
        const uint8_t *head = data + pos;
        const size_t room = end - (pos + 8);
        const size_t size = std::min<size_t>(ReadLe32(head + 4), room);
        const size_t body = pos + 8;
        if ((isId(head, "RIFF") || isId(head, "LIST")) && size >= 4) {
            if (depth < kMaxDepth)
                walk(data, body + 4, body + size, depth + 1, info);
        } else if (isId(head, "fmt ") && size >= 16) {
            auto format = UnpackWaveFormat(data + body, size);
            // A compressed format needs its extra-byte count and every extra byte.
            const bool complete = format && (format->isPcm() || (size >= 18 && format->cbSize <= size - 18));
            if (complete && format->samplesPerSec && format->bitsPerSample && format->channels) {
                if (!format->isPcm())
                    format->extra.resize(format->cbSize);
                if (!info.format || !FormatsEqual(*info.format, *format))
                    info.format = format;
            }
        } else if (isId(head, "fact") && size >= 4) {
            info.sampleCount = ReadLe32(data + body);
        } else if (isId(head, "data")) {
            info.dataChunks.push_back({body, static_cast<uint32_t>(size)});
            info.dataTotal += size;
        }
        pos = body + size;
        pos += pos & 1; // chunks start at even offsets
    }
}

} // namespace

RiffWaveInfo ParseRiffWave(const uint8_t *data, size_t size)
{
    RiffWaveInfo info;
    if (!data || size < 12 || !isId(data, "RIFF"))
        return info;
    const size_t rootSize = std::min<size_t>(ReadLe32(data + 4), size - 8);
    if (rootSize >= 4)
        walk(data, 12, 8 + rootSize, 1, info);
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
        std::memset(buffer + filled, silence, size - filled);
        m_end = true;
        return true;
    }
    return true;
}
