#pragma once
// Reading a RIFF/WAVE file held in memory: the chunk walk that finds the format, the
// "fact" count and the data chunks, and a cursor that hands the data out chunk by chunk.
// Every size is capped by what the file holds; nothing reads past the buffer. An
// extensible format record naming PCM or float samples is reported as that plain tag.

#include "voice/base/WaveFormat.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

struct RiffDataChunk {
    size_t offset = 0;
    uint32_t size = 0;
    // Written as a stream: the header gave no length (0 or 0xFFFFFFFF) and the data runs
    // to the end of the file.
    bool streamed = false;
};

struct RiffWaveInfo {
    int status = -1; // 0 a format was found; -1 not RIFF; -2 no usable "fmt "
    std::optional<WaveFormat> format;
    uint32_t sampleCount = 0; // from "fact"
    std::vector<RiffDataChunk> dataChunks;
    uint64_t dataTotal = 0;
};

RiffWaveInfo ParseRiffWave(const uint8_t *data, size_t size);

// Hands out the data chunks in file order.
class RiffDataCursor {
public:
    RiffDataCursor(const uint8_t *file, const std::vector<RiffDataChunk> &chunks) : m_file(file), m_chunks(chunks) {}
    void reset();
    // Fills size bytes. At the end: without loop the rest is silence, the end flag is set
    // and the buffer counts as filled once; after that nothing fills. With loop reading
    // starts over, unless a whole pass found no data (then it ends as without loop).
    bool fill(uint8_t *buffer, uint32_t size, bool loop, uint8_t silence);
    bool atEnd() const { return m_end; }
    uint64_t played() const { return m_played; }

private:
    const uint8_t *m_file;
    const std::vector<RiffDataChunk> &m_chunks;
    size_t m_current = 0;
    uint32_t m_position = 0;
    uint64_t m_played = 0;
    bool m_end = false;
};
