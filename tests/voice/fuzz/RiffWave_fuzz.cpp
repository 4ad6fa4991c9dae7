// libFuzzer target for the WAV reader: the chunk walk, then reading the data chunks out
// as the reader device does, with and without loop. Any read past the input is a find.
#include "voice/devices/RiffFile.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A copy of exactly the input, so that the sanitizer sees any read past it.
    std::vector<uint8_t> file(data, data + size);
    const RiffWaveInfo info = ParseRiffWave(file.data(), file.size());
    if (info.status != 0)
        return 0;
    uint32_t chunk = info.format->blockAlign ? info.format->blockAlign * 16u : 640u;
    if (chunk > 65536)
        chunk = 65536;
    std::vector<uint8_t> buffer(chunk);
    for (bool loop : {false, true}) {
        RiffDataCursor cursor(file.data(), info.dataChunks);
        for (int pass = 0; pass < 64 && cursor.fill(buffer.data(), chunk, loop, 0); ++pass) {
        }
    }
    return 0;
}
