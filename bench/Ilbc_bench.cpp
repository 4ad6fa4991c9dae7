// The iLBC codec on the recorded-speech test vector, both frame modes: encode, decode
// (enhancer on) and the two together, beside G.711 A-law on the same samples. The
// "realtime" counter is seconds of audio per second of CPU time.
#include "plugins/ilbc/codec/Decoder.h"
#include "plugins/ilbc/codec/Encoder.h"
#include "voice/base/G711.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// Samples per second, used to turn a count of samples into seconds of audio.
constexpr double kSampleRate = 8000.0;

const std::vector<int16_t> &recordedSpeech()
{
    // Read once from the file named by ZELVO_ILBC_SPEECH as raw 16-bit samples in the host's byte
    // order; an odd last byte is dropped and a missing file gives no samples.
    static const std::vector<int16_t> samples = [] {
        std::ifstream in(ZELVO_ILBC_SPEECH, std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::vector<int16_t> s(bytes.size() / 2);
        std::memcpy(s.data(), bytes.data(), s.size() * 2);
        return s;
    }();
    return samples;
}

ilbc::Mode modeOf(const benchmark::State &state)
{
    // Arg 20 selects the 20 ms mode; any other value, such as 30, selects the 30 ms mode.
    return state.range(0) == 20 ? ilbc::Mode::k20ms : ilbc::Mode::k30ms;
}

std::vector<uint8_t> encodeAll(ilbc::Mode mode, const std::vector<int16_t> &pcm)
{
    const ilbc::Geometry g = ilbc::geometry(mode);
    // Only whole frames are coded: with a block of 240 samples, 1,000 samples make 4 frames and
    // the last 40 are left out.
    const size_t frames = pcm.size() / g.blockLength;
    std::vector<uint8_t> bits(frames * g.bytes);
    // A fresh encoder on each call, so no state carries from one iteration to the next.
    ilbc::Encoder encoder(mode);
    for (size_t f = 0; f < frames; ++f)
        encoder.encode(pcm.data() + f * g.blockLength, bits.data() + f * g.bytes);
    return bits;
}

void decodeAll(ilbc::Mode mode, const std::vector<uint8_t> &bits, std::vector<int16_t> &out)
{
    const ilbc::Geometry g = ilbc::geometry(mode);
    const size_t frames = bits.size() / g.bytes;
    // out is reused across iterations; after the first, resizing to the same size keeps its
    // storage.
    out.resize(frames * g.blockLength);
    ilbc::Decoder decoder(mode);
    for (size_t f = 0; f < frames; ++f)
        decoder.decode(bits.data() + f * g.bytes, out.data() + f * g.blockLength);
}

void reportRealTime(benchmark::State &state, size_t samplesPerIteration)
{
    // kIsIterationInvariantRate multiplies the value by the iterations and divides by the time
    // taken, giving seconds of audio per second of CPU time.
    state.counters["realtime"] = benchmark::Counter(static_cast<double>(samplesPerIteration) / kSampleRate,
                                                    benchmark::Counter::kIsIterationInvariantRate);
}

size_t codedSamples(ilbc::Mode mode)
{
    const size_t block = ilbc::geometry(mode).blockLength;
    // Rounds down to whole blocks, matching the samples encodeAll actually codes.
    return recordedSpeech().size() / block * block;
}

void IlbcEncode(benchmark::State &state)
{
    const ilbc::Mode mode = modeOf(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(encodeAll(mode, recordedSpeech()).data());
    reportRealTime(state, codedSamples(mode));
}

void IlbcDecode(benchmark::State &state)
{
    const ilbc::Mode mode = modeOf(state);
    // Encoded once before the loop, so only decoding is timed.
    const std::vector<uint8_t> bits = encodeAll(mode, recordedSpeech());
    std::vector<int16_t> out;
    for (auto _ : state) {
        decodeAll(mode, bits, out);
        benchmark::DoNotOptimize(out.data());
    }
    reportRealTime(state, codedSamples(mode));
}

void IlbcEncodeDecode(benchmark::State &state)
{
    const ilbc::Mode mode = modeOf(state);
    std::vector<int16_t> out;
    for (auto _ : state) {
        decodeAll(mode, encodeAll(mode, recordedSpeech()), out);
        benchmark::DoNotOptimize(out.data());
    }
    reportRealTime(state, codedSamples(mode));
}

void G711EncodeDecode(benchmark::State &state)
{
    const std::vector<int16_t> &in = recordedSpeech();
    // Buffers are made before the loop; A-law codes one byte per sample.
    std::vector<uint8_t> coded(in.size());
    std::vector<int16_t> out(in.size());
    for (auto _ : state) {
        g711::encodeALaw(in.data(), coded.data(), in.size());
        g711::decodeALaw(coded.data(), out.data(), in.size());
        benchmark::DoNotOptimize(out.data());
    }
    reportRealTime(state, in.size());
}

} // namespace

BENCHMARK(IlbcEncode)->Arg(20)->Arg(30)->Unit(benchmark::kMillisecond);
BENCHMARK(IlbcDecode)->Arg(20)->Arg(30)->Unit(benchmark::kMillisecond);
BENCHMARK(IlbcEncodeDecode)->Arg(20)->Arg(30)->Unit(benchmark::kMillisecond);
BENCHMARK(G711EncodeDecode)->Unit(benchmark::kMillisecond);
