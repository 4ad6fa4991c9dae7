// The iLBC plug-in as shipped on Linux: a deterministic stand-in with iLBC's framing
// (30 ms: 240 samples <-> 50 bytes; 20 ms: 160 samples <-> 38 bytes; 8000 Hz). It keeps
// speech recognisable between two Zelvo clients but is not iLBC on the wire: each coded
// byte is the A-law of the mean of 5 samples, the rest of the frame is zero, and decoding
// repeats each value 5 times.

#include "voice/base/G711.h"
#include "voice/codecs/PluginCodecDefinition.h"

#include <cstdint>
#include <cstring>

namespace {

// Five input samples make one coded byte. 240 samples give 48 of the 50 payload bytes, and 160
// samples give 32 of 38.
constexpr unsigned kDecimation = 5;

// The int is never read. The context is only checked for null.
void *createCodec(const PluginCodecDefinition *) { return new int(0); }

void destroyCodec(const PluginCodecDefinition *, void *context) { delete static_cast<int *>(context); }

int encodeFrame(const PluginCodecDefinition *definition, void *context, const void *from, unsigned *fromLength,
                void *to, unsigned *toLength, unsigned *)
{
    const unsigned pcmBytes = definition->samplesPerFrame * 2;
    // The input may be longer than one frame. Only the first frame is read, and fromLength reports
    // how much was used.
    if (!context || !from || !to || *fromLength < pcmBytes || *toLength < definition->bytesPerFrame)
        return 0;
    const auto *in = static_cast<const uint8_t *>(from);
    auto *out = static_cast<uint8_t *>(to);
    const unsigned values = definition->samplesPerFrame / kDecimation;
    for (unsigned v = 0; v < values; ++v) {
        int sum = 0;
        for (unsigned k = 0; k < kDecimation; ++k) {
            int16_t s;
            // memcpy reads each sample without assuming alignment, in the host's byte order.
            std::memcpy(&s, in + 2 * (v * kDecimation + k), 2);
            // Five 16-bit samples sum to at most 163835 in size, well inside int.
            sum += s;
        }
        // Integer division truncates toward zero. For example, 100, 101, 102, 103 and 104 sum to
        // 510, average 102, and that value is then A-law coded.
        out[v] = g711::linearToALaw(static_cast<int16_t>(sum / static_cast<int>(kDecimation)));
    }
    // The remaining bytes are zeroed: 2 in a 30 ms frame (50 - 48) and 6 in a 20 ms frame (38 -
    // 32).
    std::memset(out + values, 0, definition->bytesPerFrame - values);
    *fromLength = pcmBytes;
    *toLength = definition->bytesPerFrame;
    return 1;
}

int decodeFrame(const PluginCodecDefinition *definition, void *context, const void *from, unsigned *fromLength,
                void *to, unsigned *toLength, unsigned *)
{
    const unsigned pcmBytes = definition->samplesPerFrame * 2;
    // Only the first samplesPerFrame / 5 bytes are decoded. The zero padding and anything past
    // bytesPerFrame are ignored.
    if (!context || !from || !to || *fromLength < definition->bytesPerFrame || *toLength < pcmBytes)
        return 0;
    const auto *in = static_cast<const uint8_t *>(from);
    auto *out = static_cast<uint8_t *>(to);
    const unsigned values = definition->samplesPerFrame / kDecimation;
    for (unsigned v = 0; v < values; ++v) {
        // Each decoded value is held for 5 samples, giving a step shape rather than an
        // interpolation.
        const int16_t s = g711::aLawToLinear(in[v]);
        for (unsigned k = 0; k < kDecimation; ++k)
            std::memcpy(out + 2 * (v * kDecimation + k), &s, 2);
    }
    *fromLength = definition->bytesPerFrame;
    *toLength = pcmBytes;
    return 1;
}

PluginCodecDefinition definition(const char *description, const char *source, const char *destination, unsigned samples,
                                 unsigned bytes, bool encoder)
{
    PluginCodecDefinition d{};
    d.version = 1;
    d.description = description;
    d.sourceFormat = source;
    d.destinationFormat = destination;
    d.sampleRate = 8000;
    // This gives the same rates as the real plug-in, 13333 and 15200 bit/s, so the framing looks
    // like iLBC to the client.
    d.bitsPerSecond = bytes * 8 * 8000 / samples;
    d.microsecondsPerFrame = samples * 125;
    d.samplesPerFrame = samples;
    d.bytesPerFrame = bytes;
    d.recommendedFramesPerPacket = 1;
    d.maxFramesPerPacket = 1;
    d.rtpPayload = 96;
    d.sdpFormat = "iLBC";
    d.createCodec = createCodec;
    d.destroyCodec = destroyCodec;
    // No codecControls are set, so these decoders offer no enhancer control.
    d.codecFunction = encoder ? encodeFrame : decodeFrame;
    return d;
}

PluginCodecDefinition g_definitions[] = {
    definition("iLBC 30 ms encoder", "L16", "iLBC-13k3", 240, 50, true),
    definition("iLBC 30 ms decoder", "iLBC-13k3", "L16", 240, 50, false),
    definition("iLBC 20 ms encoder", "L16", "iLBC-15k2", 160, 38, true),
    definition("iLBC 20 ms decoder", "iLBC-15k2", "L16", 160, 38, false),
};

} // namespace

extern "C" {

__attribute__((visibility("default"))) unsigned PWLibPlugin_GetAPIVersion(void) { return 0; }

__attribute__((visibility("default"))) PluginCodecDefinition *OpalCodecPlugin_GetCodecs(unsigned *count,
                                                                                        unsigned version)
{
    // A null count or a version below 1 returns null, with count zeroed when it exists.
    if (!count || version < 1) {
        if (count)
            *count = 0;
        return nullptr;
    }
    *count = sizeof(g_definitions) / sizeof(g_definitions[0]);
    return g_definitions;
}
}
