// The iLBC decoder through the plug-in's codec functions: every reference stream decodes
// to the reference output sample for sample (enhancer on, off, and with lost frames), lost
// and unusable frames are concealed, lengths other than one frame are refused, and two
// contexts never share state.
#include "tests/plugins/ilbc/PluginLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The order must match the suffixes array in the vector test and the outputs array in caseName,
// which both index by this value.
enum class Output { Enhanced, Plain, WithLosses };

struct VectorCase {
    const char *input;
    // kDecoder30 or kDecoder20. The encoder of the same mode sits at the index just before it.
    unsigned decoder; // definition index
    Output output;
};

// Any index other than kDecoder30 is named "20ms".
std::string modeName(unsigned decoder) { return decoder == kDecoder30 ? "30ms" : "20ms"; }

std::string caseName(const VectorCase &c)
{
    static const char *const outputs[] = {"Enhanced", "Plain", "WithLosses"};
    std::string input = c.input;
    // Underscores are dropped so that "_" separates only the three parts; speech_recorded with
    // kDecoder30 and Plain gives speechrecorded_30ms_Plain.
    input.erase(std::remove(input.begin(), input.end(), '_'), input.end());
    return input + "_" + modeName(c.decoder) + "_" + outputs[static_cast<int>(c.output)];
}

std::vector<int16_t> samplesOf(const std::vector<uint8_t> &bytes)
{
    // Samples are taken in host byte order, and a trailing odd byte is dropped.
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

class IlbcDecoderVectors : public ::testing::TestWithParam<VectorCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(IlbcPluginLibrary::instance().loaded()) << IlbcPluginLibrary::instance().error();
        // Four definitions are expected, two encoders and two decoders, so kDecoder30, kDecoder20
        // and the index minus one all stay in range.
        ASSERT_EQ(IlbcPluginLibrary::instance().count(), 4u);
    }
};

} // namespace

TEST_P(IlbcDecoderVectors, MatchesTheReferenceSampleForSample)
{
    const VectorCase &c = GetParam();
    // For example "ref/signals_20ms"; the suffix then picks the reference output.
    const std::string stem = std::string("ref/") + c.input + "_" + modeName(c.decoder);
    static const char *const suffixes[] = {"_dec.pcm", "_dec_noenh.pcm", "_dec_loss.pcm"};
    const std::vector<uint8_t> bits = readIlbcVector(stem + ".bit");
    const std::vector<int16_t> expected = samplesOf(readIlbcVector(stem + suffixes[static_cast<int>(c.output)]));
    // One 16-bit value per frame, where zero means the frame is lost. Frames past the end of the
    // pattern are always kept.
    const std::vector<int16_t> pattern = samplesOf(readIlbcVector("ref/loss_" + modeName(c.decoder) + ".pattern"));

    IlbcContext decoder(c.decoder);
    const unsigned bytes = decoder.definition().bytesPerFrame;
    const unsigned samples = decoder.definition().samplesPerFrame;
    ASSERT_FALSE(bits.empty());
    // The bitstream must be whole frames, and the reference output must be exactly one frame of
    // samples per frame.
    ASSERT_EQ(bits.size() % bytes, 0u);
    const size_t frames = bits.size() / bytes;
    ASSERT_EQ(expected.size(), frames * samples);
    if (c.output == Output::Plain) {
        // The enhancer is switched off before the first frame, since the switch is refused
        // afterwards.
        ASSERT_TRUE(decoder.setEnhancer(false));
    }

    size_t lost = 0;
    for (size_t f = 0; f < frames; ++f) {
        std::vector<uint8_t> payload(bits.begin() + f * bytes, bits.begin() + (f + 1) * bytes);
        // The pattern applies only to the WithLosses outputs. The other two decode every frame as
        // it is.
        if (c.output == Output::WithLosses && f < pattern.size() && pattern[f] == 0) {
            payload.clear();
            ++lost;
        }
        // An empty payload tells the decoder the frame is lost, and it conceals it.
        const std::vector<int16_t> pcm = decoder.decode(payload);
        for (unsigned i = 0; i < samples; ++i)
            ASSERT_EQ(pcm[i], expected[f * samples + i]) << "frame " << f << " sample " << i;
    }
    if (c.output == Output::WithLosses) {
        // This makes sure the pattern actually exercised concealment in this stream.
        EXPECT_GT(lost, 10u) << "the pattern loses frames in this stream";
    }
}

// Three inputs, two modes and three outputs give 18 cases.
INSTANTIATE_TEST_SUITE_P(References, IlbcDecoderVectors, ::testing::ValuesIn([] {
                             std::vector<VectorCase> cases;
                             for (const char *input : {"speech_recorded", "speech_synth", "signals"})
                                 for (unsigned decoder : {kDecoder30, kDecoder20})
                                     for (Output output : {Output::Enhanced, Output::Plain, Output::WithLosses})
                                         cases.push_back({input, decoder, output});
                             return cases;
                         }()),
                         [](const auto &info) { return caseName(info.param); });

class IlbcDecoderContract : public ::testing::TestWithParam<unsigned> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(IlbcPluginLibrary::instance().loaded()) << IlbcPluginLibrary::instance().error();
    }

    // The first frames of the recorded speech in this decoder's mode.
    std::vector<std::vector<uint8_t>> frames(size_t count) const
    {
        const unsigned bytes = IlbcPluginLibrary::instance().definition(GetParam()).bytesPerFrame;
        const std::vector<uint8_t> bits = readIlbcVector("ref/speech_recorded_" + modeName(GetParam()) + ".bit");
        std::vector<std::vector<uint8_t>> out;
        // Stops early if the stream is shorter than count frames; callers check the size they got.
        for (size_t f = 0; f < count && (f + 1) * bytes <= bits.size(); ++f)
            out.emplace_back(bits.begin() + f * bytes, bits.begin() + (f + 1) * bytes);
        return out;
    }
};

TEST_P(IlbcDecoderContract, RefusesAnyLengthButOneFrameWithoutTouchingTheOutput)
{
    IlbcContext decoder(GetParam());
    const unsigned bytes = decoder.definition().bytesPerFrame;
    const unsigned pcmBytes = decoder.definition().samplesPerFrame * 2;
    // Three frames of input, so every tested length reads inside the buffer.
    std::vector<uint8_t> in(3 * bytes, 0x5a);
    for (unsigned length : {1u, bytes - 1, bytes + 1, 2 * bytes}) {
        // The 16 extra bytes of 0xee catch a write past one frame as well as any write at all.
        std::vector<uint8_t> out(pcmBytes + 16, 0xee);
        unsigned fromLength = length;
        unsigned toLength = pcmBytes;
        // A return of 0 means the call was refused.
        EXPECT_EQ(decoder.call(in.data(), fromLength, out.data(), toLength), 0) << length << " bytes";
        EXPECT_EQ(out, std::vector<uint8_t>(pcmBytes + 16, 0xee)) << length << " bytes";
    }
    // Too little room for one frame of PCM, and a missing payload with a length.
    std::vector<uint8_t> out(pcmBytes);
    unsigned fromLength = bytes;
    // Two bytes short is one sample short of a frame.
    unsigned toLength = pcmBytes - 2;
    EXPECT_EQ(decoder.call(in.data(), fromLength, out.data(), toLength), 0);
    fromLength = bytes;
    toLength = pcmBytes;
    // A null payload with a nonzero length is refused, unlike the loss with length 0 tested
    // further on.
    EXPECT_EQ(decoder.call(nullptr, fromLength, out.data(), toLength), 0);
    // The encoder of the same mode takes exactly one frame of PCM too.
    IlbcContext encoder(GetParam() - 1);
    std::vector<uint8_t> pcm(2 * pcmBytes);
    std::vector<uint8_t> payload(bytes);
    // One sample short of a frame and one sample over are both refused.
    for (unsigned length : {pcmBytes - 2, pcmBytes + 2}) {
        fromLength = length;
        toLength = bytes;
        EXPECT_EQ(encoder.call(pcm.data(), fromLength, payload.data(), toLength), 0) << length << " bytes";
    }
}

TEST_P(IlbcDecoderContract, LostAndUnusableFramesAreConcealedAlike)
{
    // Frames 0 to 3 build the decoder's state, frame 4 is the one replaced, and frame 5 shows the
    // state that follows.
    const auto good = frames(6);
    ASSERT_EQ(good.size(), 6u);
    const unsigned bytes = IlbcPluginLibrary::instance().definition(GetParam()).bytesPerFrame;

    // The same frame made unusable three ways: the empty-frame flag (the last bit), all
    // zero bytes (start sub-block 0), and a start sub-block beyond the frame.
    std::vector<uint8_t> flagged = good[4];
    flagged.back() |= 0x01;
    const std::vector<uint8_t> zeros(bytes, 0);
    std::vector<uint8_t> badStart = good[4];
    // START sits right after the LSF indices: bits 20..21 (20 ms) or 40..42 (30 ms).
    if (GetParam() == kDecoder20)
        badStart[2] &= static_cast<uint8_t>(~0x0c); // START = 0
    else
        badStart[5] |= 0xe0; // START = 7

    // The reference is a genuine loss at frame 4 followed by frame 5, decoded after the same four
    // frames.
    std::vector<std::vector<int16_t>> reference;
    {
        IlbcContext decoder(GetParam());
        for (int f = 0; f < 4; ++f)
            decoder.decode(good[f]);
        reference.push_back(decoder.decode({}));
        reference.push_back(decoder.decode(good[5]));
    }
    for (const auto &unusable : {flagged, zeros, badStart}) {
        // Each unusable frame gets a fresh decoder, so all three start from the same four-frame
        // state as the reference.
        IlbcContext decoder(GetParam());
        for (int f = 0; f < 4; ++f)
            decoder.decode(good[f]);
        EXPECT_EQ(decoder.decode(unusable), reference[0]);
        EXPECT_EQ(decoder.decode(good[5]), reference[1]) << "the state after the frame is that of a loss";
    }
    // A loss writes a whole frame and reports nothing consumed, with or without a buffer.
    IlbcContext decoder(GetParam());
    std::vector<int16_t> pcm(decoder.definition().samplesPerFrame, 0x1234);
    unsigned fromLength = 0;
    unsigned toLength = static_cast<unsigned>(pcm.size() * 2);
    // With a length of 0 the call is a loss even though the pointer is not null.
    const uint8_t dummy = 0;
    ASSERT_NE(decoder.call(&dummy, fromLength, pcm.data(), toLength), 0);
    EXPECT_EQ(fromLength, 0u);
    EXPECT_EQ(toLength, pcm.size() * 2);
    EXPECT_EQ(pcm, std::vector<int16_t>(pcm.size(), 0)) << "a loss before any frame is silence";
}

TEST_P(IlbcDecoderContract, ContextsKeepTheirOwnState)
{
    const auto good = frames(8);
    // Decoding in a context of its own gives the output that the shared run below must match frame
    // for frame.
    IlbcContext alone(GetParam());
    std::vector<std::vector<int16_t>> expected;
    for (const auto &frame : good)
        expected.push_back(alone.decode(frame));

    IlbcContext first(GetParam());
    IlbcContext second(GetParam());
    IlbcContext encoder(GetParam() - 1);
    std::vector<uint8_t> pcm(first.definition().samplesPerFrame * 2, 0x40);
    std::vector<uint8_t> payload(first.definition().bytesPerFrame);
    for (size_t f = 0; f < good.size(); ++f) {
        EXPECT_EQ(first.decode(good[f]), expected[f]) << "frame " << f;
        // Between two frames of the first, the second decodes other data and an encoder works.
        second.decode(good[good.size() - 1 - f]);
        second.decode({});
        unsigned fromLength = static_cast<unsigned>(pcm.size());
        unsigned toLength = static_cast<unsigned>(payload.size());
        // The encoder takes one frame of PCM filled with 0x40 and must succeed between the decoder
        // calls.
        EXPECT_NE(encoder.call(pcm.data(), fromLength, payload.data(), toLength), 0);
    }
    // The enhancer switch is per context and only before the first frame.
    EXPECT_FALSE(first.setEnhancer(false));
}

// Instances are named "30ms" and "20ms".
INSTANTIATE_TEST_SUITE_P(Modes, IlbcDecoderContract, ::testing::Values(kDecoder30, kDecoder20),
                         [](const auto &info) { return modeName(info.param); });
