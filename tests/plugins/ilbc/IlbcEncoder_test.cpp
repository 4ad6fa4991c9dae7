// The iLBC encoder through the plug-in's codec functions: every reference input encodes
// to the reference bitstream byte for byte in both modes, also when several encoder
// contexts work in turns. Then our frames against an independent decoder (libavcodec's,
// loaded by this test only): it must take every frame the encoder makes, and what it
// plays must follow both our own decoder's output and the input, frame by frame in
// energy. The two decoders' enhancers differ, so samples are not compared.
#include "tests/plugins/ilbc/PluginLibrary.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct EncoderCase {
    const char *input;
    unsigned encoder; // definition index
};

std::string modeName(unsigned encoder) { return encoder == kEncoder30 ? "30ms" : "20ms"; }

void PrintTo(const EncoderCase &c, std::ostream *os) { *os << c.input << " " << modeName(c.encoder); }

// One encoder context walking through an input frame by frame.
class EncoderRun {
public:
    EncoderRun(unsigned encoder, const std::string &input)
        : m_context(encoder), m_pcm(readIlbcVector("in/" + input + ".pcm")),
          m_expected(readIlbcVector("ref/" + input + "_" + modeName(encoder) + ".bit"))
    {}

    // Whole frames only: a trailing partial frame is not encoded.
    size_t frames() const { return m_pcm.size() / pcmBytes(); }
    bool inputsPresent() const { return !m_pcm.empty() && m_expected.size() == frames() * payloadBytes(); }

    // Encodes the next frame and checks it against the reference payload.
    void encodeNextAndCompare()
    {
        std::vector<uint8_t> payload(payloadBytes() + 8, 0xee);
        unsigned fromLength = pcmBytes();
        unsigned toLength = static_cast<unsigned>(payload.size());
        ASSERT_NE(m_context.call(m_pcm.data() + m_frame * pcmBytes(), fromLength, payload.data(), toLength), 0)
            << "frame " << m_frame;
        ASSERT_EQ(fromLength, pcmBytes());
        ASSERT_EQ(toLength, payloadBytes());
        const std::vector<uint8_t> expected(m_expected.begin() + m_frame * payloadBytes(),
                                            m_expected.begin() + (m_frame + 1) * payloadBytes());
        payload.resize(payloadBytes());
        ASSERT_EQ(payload, expected) << "frame " << m_frame;
        ++m_frame;
    }

private:
    unsigned pcmBytes() const { return m_context.definition().samplesPerFrame * 2; }
    unsigned payloadBytes() const { return m_context.definition().bytesPerFrame; }

    IlbcContext m_context;
    std::vector<uint8_t> m_pcm;
    std::vector<uint8_t> m_expected;
    size_t m_frame = 0;
};

// libavcodec, loaded at run time from its development link (scripts/install-deps
// installs it): only this test uses it, and nothing is linked against it.
class Avcodec {
public:
    static const Avcodec &instance()
    {
        static const Avcodec library;
        return library;
    }

    bool loaded() const { return m_loaded; }

    decltype(&avcodec_find_decoder) findDecoder = nullptr;
    decltype(&avcodec_alloc_context3) allocContext = nullptr;
    decltype(&avcodec_open2) open = nullptr;
    decltype(&avcodec_free_context) freeContext = nullptr;
    decltype(&av_packet_alloc) allocPacket = nullptr;
    decltype(&av_new_packet) newPacket = nullptr;
    decltype(&av_packet_free) freePacket = nullptr;
    decltype(&avcodec_send_packet) sendPacket = nullptr;
    decltype(&avcodec_receive_frame) receiveFrame = nullptr;
    decltype(&av_frame_alloc) allocFrame = nullptr;
    decltype(&av_frame_free) freeFrame = nullptr;

private:
    Avcodec()
    {
        void *handle = dlopen("libavcodec.so", RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return;
        // The frame functions live in libavutil, which libavcodec pulls in; dlsym on the
        // handle searches both.
        m_loaded = bind(handle, findDecoder, "avcodec_find_decoder")
                   && bind(handle, allocContext, "avcodec_alloc_context3") && bind(handle, open, "avcodec_open2")
                   && bind(handle, freeContext, "avcodec_free_context") && bind(handle, allocPacket, "av_packet_alloc")
                   && bind(handle, newPacket, "av_new_packet") && bind(handle, freePacket, "av_packet_free")
                   && bind(handle, sendPacket, "avcodec_send_packet")
                   && bind(handle, receiveFrame, "avcodec_receive_frame") && bind(handle, allocFrame, "av_frame_alloc")
                   && bind(handle, freeFrame, "av_frame_free");
    }

    template <typename Function>
    static bool bind(void *handle, Function &function, const char *name)
    {
        function = reinterpret_cast<Function>(dlsym(handle, name));
        return function != nullptr;
    }

    bool m_loaded = false;
};

struct CodecContextFree {
    void operator()(AVCodecContext *c) const { Avcodec::instance().freeContext(&c); }
};
struct PacketFree {
    void operator()(AVPacket *p) const { Avcodec::instance().freePacket(&p); }
};
struct FrameFree {
    void operator()(AVFrame *f) const { Avcodec::instance().freeFrame(&f); }
};

// libavcodec's iLBC decoder for payloads of `bytes` bytes (38: 20 ms, 50: 30 ms).
class AvcodecIlbc {
public:
    explicit AvcodecIlbc(unsigned bytes) : m_av(Avcodec::instance())
    {
        if (!m_av.loaded())
            return;
        const AVCodec *codec = m_av.findDecoder(AV_CODEC_ID_ILBC);
        if (!codec)
            return;
        m_context.reset(m_av.allocContext(codec));
        m_context->block_align = static_cast<int>(bytes);
        m_context->sample_rate = 8000;
        m_context->ch_layout = AV_CHANNEL_LAYOUT_MONO;
        if (m_av.open(m_context.get(), codec, nullptr) < 0)
            m_context.reset();
    }

    bool opened() const { return m_context != nullptr; }

    // Decodes one payload; false when the decoder refused it. Appends what it played.
    bool decode(const uint8_t *payload, unsigned bytes, std::vector<double> &out)
    {
        std::unique_ptr<AVPacket, PacketFree> packet(m_av.allocPacket());
        if (m_av.newPacket(packet.get(), static_cast<int>(bytes)) < 0)
            return false;
        std::memcpy(packet->data, payload, bytes);
        if (m_av.sendPacket(m_context.get(), packet.get()) < 0)
            return false;
        std::unique_ptr<AVFrame, FrameFree> frame(m_av.allocFrame());
        while (m_av.receiveFrame(m_context.get(), frame.get()) == 0) {
            for (int i = 0; i < frame->nb_samples; ++i) {
                if (frame->format == AV_SAMPLE_FMT_S16)
                    out.push_back(reinterpret_cast<const int16_t *>(frame->data[0])[i]);
                else if (frame->format == AV_SAMPLE_FMT_FLT)
                    out.push_back(32768.0 * reinterpret_cast<const float *>(frame->data[0])[i]);
                else
                    return false;
            }
        }
        return true;
    }

private:
    const Avcodec &m_av;
    std::unique_ptr<AVCodecContext, CodecContextFree> m_context;
};

double frameLevelDbfs(const double *samples, unsigned count)
{
    double energy = 0.0;
    for (unsigned i = 0; i < count; ++i)
        energy += samples[i] * samples[i];
    return 10.0 * std::log10(energy / count / (32768.0 * 32768.0) + 1e-20);
}

// Median over the frames whose level in `reference` is above -40 dBFS of the level
// difference between `reference` and `other` (frame f of `other` starting `shift` samples
// earlier); the frame count considered goes to `counted`.
double medianLevelDifference(const std::vector<double> &reference, const std::vector<double> &other, unsigned frame,
                             unsigned shift, size_t &counted)
{
    std::vector<double> differences;
    for (size_t start = shift; start + frame <= reference.size() && start - shift + frame <= other.size();
         start += frame) {
        const double level = frameLevelDbfs(reference.data() + start, frame);
        if (level > -40.0)
            differences.push_back(std::fabs(level - frameLevelDbfs(other.data() + start - shift, frame)));
    }
    counted = differences.size();
    if (differences.empty())
        return 0.0;
    std::nth_element(differences.begin(), differences.begin() + differences.size() / 2, differences.end());
    return differences[differences.size() / 2];
}

class IlbcEncoderVectors : public ::testing::TestWithParam<EncoderCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(IlbcPluginLibrary::instance().loaded()) << IlbcPluginLibrary::instance().error();
        ASSERT_EQ(IlbcPluginLibrary::instance().count(), 4u);
    }
};

} // namespace

TEST_P(IlbcEncoderVectors, MatchesTheReferenceBitstreamByteForByte)
{
    EncoderRun run(GetParam().encoder, GetParam().input);
    ASSERT_TRUE(run.inputsPresent());
    for (size_t f = 0; f < run.frames(); ++f)
        ASSERT_NO_FATAL_FAILURE(run.encodeNextAndCompare());
}

TEST_P(IlbcEncoderVectors, AnotherDecoderTakesEveryFrameAndPlaysWhatWeDo)
{
    const EncoderCase &c = GetParam();
    IlbcContext encoder(c.encoder);
    IlbcContext decoder(c.encoder + 1);
    const unsigned samples = encoder.definition().samplesPerFrame;
    const unsigned bytes = encoder.definition().bytesPerFrame;
    ASSERT_TRUE(Avcodec::instance().loaded()) << "libavcodec is missing: run scripts/install-deps";
    AvcodecIlbc other(bytes);
    ASSERT_TRUE(other.opened());

    const std::vector<uint8_t> pcm = readIlbcVector(std::string("in/") + c.input + ".pcm");
    const size_t frames = pcm.size() / (samples * 2);
    ASSERT_GT(frames, 100u);
    std::vector<double> input, ours, theirs;
    for (size_t f = 0; f < frames; ++f) {
        std::vector<uint8_t> payload(bytes);
        unsigned fromLength = samples * 2;
        unsigned toLength = bytes;
        ASSERT_NE(encoder.call(pcm.data() + f * samples * 2, fromLength, payload.data(), toLength), 0);
        ASSERT_TRUE(other.decode(payload.data(), bytes, theirs)) << "frame " << f << " refused";
        ASSERT_EQ(theirs.size(), (f + 1) * samples) << "frame " << f;
        for (const int16_t s : decoder.decode(payload))
            ours.push_back(s);
        for (unsigned i = 0; i < samples; ++i) {
            int16_t s;
            std::memcpy(&s, pcm.data() + (f * samples + i) * 2, 2);
            input.push_back(s);
        }
    }

    // Our decoder's enhancer looks ahead: its output lags the other's by 40 or 80 samples.
    const unsigned lag = c.encoder == kEncoder30 ? 80 : 40;
    size_t counted = 0;
    EXPECT_LT(medianLevelDifference(ours, theirs, samples, lag, counted), 1.5);
    EXPECT_GT(counted, frames / 5) << "enough frames carry sound";
    EXPECT_LT(medianLevelDifference(input, theirs, samples, 0, counted), 1.5);
}

INSTANTIATE_TEST_SUITE_P(References, IlbcEncoderVectors, ::testing::ValuesIn([] {
                             std::vector<EncoderCase> cases;
                             for (const char *input : {"speech_recorded", "speech_synth", "signals"})
                                 for (unsigned encoder : {kEncoder30, kEncoder20})
                                     cases.push_back({input, encoder});
                             return cases;
                         }()),
                         [](const auto &info) {
                             std::string input = info.param.input;
                             std::erase(input, '_');
                             return input + "_" + modeName(info.param.encoder);
                         });

TEST(IlbcEncoderContexts, ThreeEncodersInTurnEachMatchTheirReference)
{
    ASSERT_TRUE(IlbcPluginLibrary::instance().loaded()) << IlbcPluginLibrary::instance().error();
    EncoderRun speech30(kEncoder30, "speech_recorded");
    EncoderRun signals30(kEncoder30, "signals");
    EncoderRun speech20(kEncoder20, "speech_synth");
    for (EncoderRun *run : {&speech30, &signals30, &speech20})
        ASSERT_TRUE(run->inputsPresent());
    for (size_t f = 0; f < 60; ++f) {
        ASSERT_NO_FATAL_FAILURE(speech30.encodeNextAndCompare());
        ASSERT_NO_FATAL_FAILURE(signals30.encodeNextAndCompare());
        ASSERT_NO_FATAL_FAILURE(speech20.encodeNextAndCompare());
    }
}
