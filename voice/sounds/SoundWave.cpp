// WAV sound files into the player's 8/16-bit, mono/stereo PCM.
#include "voice/sounds/SoundWave.h"

#include "voice/base/PcmRoutines.h"
#include "voice/base/WaveFormat.h"
#include "voice/devices/RiffFile.h"

namespace {

constexpr uint32_t kSoundMinRate = 1000;
constexpr uint32_t kSoundMaxRate = 768000;
// 65535 is the largest rate the uint16_t rate field of PlayableSound can hold.
constexpr uint32_t kSoundMaxPlayerRate = 65535;

} // namespace

bool DecodeSoundWave(const uint8_t *file, size_t size, PlayableSound &sound, std::string &why)
{
    const RiffWaveInfo info = ParseRiffWave(file, size);
    // A nonzero parse status or a missing format chunk both refuse the file.
    if (info.status != 0 || !info.format) {
        why = "not a WAVE sound";
        return false;
    }
    const WaveFormat &format = *info.format;
    const bool isFloat = format.formatTag == kWaveFormatIeeeFloat;
    if (!format.isPcm() && !isFloat) {
        why = "not a PCM WAVE sound (" + FormatTagName(format.formatTag) + ")";
        return false;
    }
    if (format.channels > 2) {
        why = "more than two channels";
        return false;
    }
    // The frame layout must agree with itself; the byte rate is never used.
    const uint32_t sampleBytes = (format.bitsPerSample + 7u) / 8u;
    // Float must be 32-bit, while integers may be up to 32 bits; for example, 24-bit stereo needs
    // a blockAlign of 3 × 2 = 6.
    const bool depthOk = isFloat ? format.bitsPerSample == 32 : format.bitsPerSample <= 32;
    if (!depthOk || format.blockAlign != sampleBytes * format.channels) {
        why = "unsupported sample layout";
        return false;
    }
    if (format.samplesPerSec < kSoundMinRate || format.samplesPerSec > kSoundMaxRate) {
        why = "unsupported sample rate";
        return false;
    }
    if (info.dataChunks.empty()) {
        why = "WAVE sound without data";
        return false;
    }
    for (const auto &chunk : info.dataChunks) {
        // The 32-bit word just before a chunk's data is its declared size; a declared size larger
        // than the bytes present refuses the file, and streamed chunks are exempt.
        if (!chunk.streamed && ReadLe32(file + chunk.offset - 4) > chunk.size) {
            why = "WAVE sound shorter than its header says";
            return false;
        }
    }
    const uint32_t frameBytes = format.blockAlign;
    // 24- and 32-bit integers and float go through SamplesTo16, while 8- and 16-bit samples are
    // copied unchanged.
    const bool toSixteen = sampleBytes > 2 || isFloat;
    std::vector<uint8_t> data;
    size_t whole = 0;
    for (const auto &chunk : info.dataChunks)
        whole += chunk.size;
    // For 24-bit input, for example, 3 source bytes become 2 output bytes per sample.
    data.reserve(toSixteen ? whole / sampleBytes * 2 : whole);
    // Frames may straddle two data chunks: they are joined before a frame is cut.
    std::vector<uint8_t> pending;
    for (const auto &chunk : info.dataChunks) {
        const uint8_t *bytes = file + chunk.offset;
        if (!toSixteen) {
            // A partial frame copied here is trimmed after the loop.
            data.insert(data.end(), bytes, bytes + chunk.size);
            continue;
        }
        pending.insert(pending.end(), bytes, bytes + chunk.size);
        // Only whole frames are converted and the rest carries into the next chunk; with 6-byte
        // frames, a 10-byte chunk converts 1 frame and keeps 4 bytes.
        const size_t frames = pending.size() / frameBytes;
        const size_t at = data.size();
        data.resize(at + frames * format.channels * 2);
        SamplesTo16(pending.data(), frames * format.channels, sampleBytes, isFloat, data.data() + at);
        pending.erase(pending.begin(), pending.begin() + static_cast<long>(frames * frameBytes));
    }
    const uint16_t bits = sampleBytes == 1 ? 8 : 16;
    const uint32_t outFrameBytes = bits / 8u * format.channels;
    // This drops a trailing partial frame; with 16-bit stereo, 4103 bytes become 4100.
    data.resize(data.size() / outFrameBytes * outFrameBytes);
    if (data.empty()) {
        why = "WAVE sound without data";
        return false;
    }
    uint32_t rate = format.samplesPerSec;
    if (rate > kSoundMaxPlayerRate) {
        // Brought down by the smallest whole factor that fits the player; the routine
        // picks the nearest source frame for each frame it writes.
        const uint32_t factor = (rate + kSoundMaxPlayerRate - 1) / kSoundMaxPlayerRate;
        const uint32_t target = rate / factor;
        const auto frames = static_cast<uint32_t>(data.size() / outFrameBytes);
        std::vector<uint8_t> slower(static_cast<size_t>(ResampledFrames(frames, target, rate)) * outFrameBytes);
        const uint32_t written = ResamplePcm(data.data(), slower.data(), frames, target, rate, bits, bits,
                                             format.channels, format.channels, static_cast<uint32_t>(slower.size()));
        // The buffer keeps only what ResamplePcm reports as written.
        slower.resize(written);
        data = std::move(slower);
        rate = target;
    }
    sound.rate = static_cast<uint16_t>(rate);
    sound.bits = bits;
    sound.channels = format.channels;
    sound.data = std::move(data);
    // The result is false when resampling leaves no bytes.
    return !sound.data.empty();
}
