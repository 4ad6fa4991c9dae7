// G.711 encode+decode next to SpanDSP's, and the resampler (8 kHz <-> 44.1 kHz) next to
// libspeexdsp's; each resampler's SNR against the ideal signal is printed as a counter.
#include "voice/base/G711.h"
#include "voice/base/PcmRoutines.h"

#include <benchmark/benchmark.h>
#include <spandsp.h>
#include <speex/speex_resampler.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kSamples = 8000; // one second of call audio

// Two tones, sampled at any rate: the ideal against which the resamplers are measured.
std::vector<int16_t> tones(uint32_t rate, size_t count)
{
    // The 440 Hz and 1230 Hz tones both lie below 4 kHz, so their 8 kHz and 44.1 kHz samplings
    // describe the same signal. Their peaks add to at most 12000, which stays within int16.
    std::vector<int16_t> s(count);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<int16_t>(9000 * std::sin(2 * M_PI * 440 * i / rate)
                                    + 3000 * std::sin(2 * M_PI * 1230 * i / rate));
    return s;
}

const std::vector<int16_t> &speech()
{
    static const std::vector<int16_t> samples = tones(8000, kSamples);
    return samples;
}

const std::vector<int16_t> &speechHigh()
{
    // One second at 44.1 kHz, the same length of time as speech(), so either one is the ideal for
    // the other's conversion.
    static const std::vector<int16_t> samples = tones(44100, 44100);
    return samples;
}

template <bool ALaw>
void G711_Ours(benchmark::State &state)
{
    const auto &in = speech();
    std::vector<uint8_t> coded(kSamples);
    std::vector<int16_t> out(kSamples);
    for (auto _ : state) {
        if (ALaw) {
            g711::encodeALaw(in.data(), coded.data(), kSamples);
            g711::decodeALaw(coded.data(), out.data(), kSamples);
        } else {
            g711::encodeMuLaw(in.data(), coded.data(), kSamples);
            g711::decodeMuLaw(coded.data(), out.data(), kSamples);
        }
        benchmark::DoNotOptimize(out.data());
    }
    // Each item is one sample, encoded and then decoded once per iteration.
    state.SetItemsProcessed(state.iterations() * kSamples);
}

template <bool ALaw>
void G711_Reference(benchmark::State &state)
{
    const auto &in = speech();
    std::vector<uint8_t> coded(kSamples);
    std::vector<int16_t> out(kSamples);
    for (auto _ : state) {
        // SpanDSP converts one sample per call, so both loops run over the whole second, as our
        // block calls do.
        for (size_t i = 0; i < kSamples; ++i)
            coded[i] = ALaw ? linear_to_alaw(in[i]) : linear_to_ulaw(in[i]);
        for (size_t i = 0; i < kSamples; ++i)
            out[i] = ALaw ? alaw_to_linear(coded[i]) : ulaw_to_linear(coded[i]);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}

// SNR in dB of b against a, at the lag (within +-maxLag) where they agree best; only the
// middle of the signal counts, away from the filters' edges.
double snrDb(const std::vector<int16_t> &a, const std::vector<int16_t> &b, int maxLag)
{
    double best = -1e9;
    // Only the middle three quarters count: for 8000 samples, indices 1000 through 6999.
    const size_t from = a.size() / 8, to = a.size() - a.size() / 8;
    for (int lag = -maxLag; lag <= maxLag; ++lag) {
        double signal = 0, noise = 0;
        for (size_t i = from; i < to; ++i) {
            const long j = static_cast<long>(i) + lag;
            // Positions shifted outside b are left out of both sums, so a lag near the edge
            // compares fewer samples rather than reading past the end.
            if (j < 0 || j >= static_cast<long>(b.size()))
                continue;
            signal += double(a[i]) * a[i];
            const double d = double(a[i]) - b[j];
            noise += d * d;
        }
        // An exact match has no noise, so it is scored as 200 dB instead of dividing by zero. The
        // best lag wins, which absorbs the resampler's delay.
        best = std::max(best, noise > 0 ? 10 * std::log10(signal / noise) : 200.0);
    }
    return best;
}

std::vector<int16_t> oursResample(const std::vector<int16_t> &in, uint32_t from, uint32_t to)
{
    // Sized from ResampledFrames with one frame to spare. ResamplePcm gets that room in bytes, two
    // per mono 16-bit sample, and returns the bytes written, so the vector is cut to bytes / 2
    // samples.
    std::vector<int16_t> out(ResampledFrames(static_cast<uint32_t>(in.size()), to, from) + 1);
    const uint32_t bytes =
        ResamplePcm(reinterpret_cast<const uint8_t *>(in.data()), reinterpret_cast<uint8_t *>(out.data()),
                    static_cast<uint32_t>(in.size()), to, from, 16, 16, 1, 1, static_cast<uint32_t>(out.size() * 2));
    out.resize(bytes / 2);
    return out;
}

std::vector<int16_t> speexResample(SpeexResamplerState *st, const std::vector<int16_t> &in, uint32_t from, uint32_t to)
{
    // The headroom over the rate ratio is 64 samples, so 8000 samples upward get 44100 + 64 =
    // 44164. Speex writes the samples it produced back into outLen, and the vector is cut to that.
    std::vector<int16_t> out(in.size() * to / from + 64);
    spx_uint32_t inLen = static_cast<spx_uint32_t>(in.size());
    spx_uint32_t outLen = static_cast<spx_uint32_t>(out.size());
    speex_resampler_process_int(st, 0, in.data(), &inLen, out.data(), &outLen);
    out.resize(outLen);
    return out;
}

// SNR of the converted signal against the same tones sampled at the target rate.
template <bool Up>
void Resample_Ours(benchmark::State &state)
{
    const auto &low = speech();
    const auto &high = speechHigh();
    for (auto _ : state) {
        auto out = Up ? oursResample(low, 8000, 44100) : oursResample(high, 44100, 8000);
        benchmark::DoNotOptimize(out.data());
    }
    // The SNR comes from one more conversion after the timed loop. The lag windows cover about the
    // same time: 200 / 44100 is about 4.5 ms, and 40 / 8000 is 5 ms.
    state.counters["snr_db"] =
        Up ? snrDb(high, oursResample(low, 8000, 44100), 200) : snrDb(low, oursResample(high, 44100, 8000), 40);
}

template <bool Up>
void Resample_Reference(benchmark::State &state)
{
    const auto &low = speech();
    int err = 0;
    SpeexResamplerState *up = speex_resampler_init(1, 8000, 44100, SPEEX_RESAMPLER_QUALITY_DEFAULT, &err);
    SpeexResamplerState *down = speex_resampler_init(1, 44100, 8000, SPEEX_RESAMPLER_QUALITY_DEFAULT, &err);
    const auto &high = speechHigh();
    for (auto _ : state) {
        // Clearing the filter history makes each iteration convert the second from silence instead
        // of continuing from the previous one.
        speex_resampler_reset_mem(Up ? up : down);
        auto out = Up ? speexResample(up, low, 8000, 44100) : speexResample(down, high, 44100, 8000);
        benchmark::DoNotOptimize(out.data());
    }
    // Cleared again so the conversion measured for SNR starts the same way the timed ones did.
    speex_resampler_reset_mem(up);
    speex_resampler_reset_mem(down);
    state.counters["snr_db"] = Up ? snrDb(high, speexResample(up, low, 8000, 44100), 200)
                                  : snrDb(low, speexResample(down, high, 44100, 8000), 40);
    speex_resampler_destroy(up);
    speex_resampler_destroy(down);
}

} // namespace

BENCHMARK(G711_Ours<true>)->Name("ALawEncodeDecode/Ours");
BENCHMARK(G711_Reference<true>)->Name("ALawEncodeDecode/Reference");
BENCHMARK(G711_Ours<false>)->Name("MuLawEncodeDecode/Ours");
BENCHMARK(G711_Reference<false>)->Name("MuLawEncodeDecode/Reference");
BENCHMARK(Resample_Ours<true>)->Name("Resample8kTo44k/Ours");
BENCHMARK(Resample_Reference<true>)->Name("Resample8kTo44k/Reference");
BENCHMARK(Resample_Ours<false>)->Name("Resample44kTo8k/Ours");
BENCHMARK(Resample_Reference<false>)->Name("Resample44kTo8k/Reference");
