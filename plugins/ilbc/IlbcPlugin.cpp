// The iLBC plug-in's entry points: four codec definitions (30 ms and 20 ms, encoder and
// decoder, 8000 Hz 16-bit mono PCM) whose create, destroy and codec functions put one
// codec state from codec/ behind each context. Nothing is shared between contexts.

#include "plugins/ilbc/IlbcPluginControls.h"
#include "plugins/ilbc/codec/Decoder.h"
#include "plugins/ilbc/codec/Encoder.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace {

// Any definition whose frame is not 160 samples is taken as 30 ms.
ilbc::Mode modeOf(const PluginCodecDefinition *definition)
{
    return definition->samplesPerFrame == 160 ? ilbc::Mode::k20ms : ilbc::Mode::k30ms;
}

// Encoders are the definitions fed "L16" PCM. A null sourceFormat counts as a decoder.
bool isEncoder(const PluginCodecDefinition *definition)
{
    return definition->sourceFormat && std::strcmp(definition->sourceFormat, "L16") == 0;
}

// One context: an encoder, or a decoder that is made on the first frame so that the
// enhancer can still be switched before it.
struct Context {
    ilbc::Mode mode;
    std::unique_ptr<ilbc::Encoder> encoder;
    std::unique_ptr<ilbc::Decoder> decoder;
    // This is read only when the decoder is made. setEnhancer refuses once the decoder exists.
    bool enhance = true;
};

void *createCodec(const PluginCodecDefinition *definition)
{
    if (!definition)
        return nullptr;
    // A decoder context starts with neither codec. If allocation fails, null is returned as it is.
    auto *context = new (std::nothrow) Context{modeOf(definition), nullptr, nullptr};
    if (context && isEncoder(definition))
        context->encoder = std::make_unique<ilbc::Encoder>(context->mode);
    return context;
}

void destroyCodec(const PluginCodecDefinition *, void *context) { delete static_cast<Context *>(context); }

int encodeFrame(const PluginCodecDefinition *definition, void *context, const void *from, unsigned *fromLength,
                void *to, unsigned *toLength, unsigned *)
{
    auto *c = static_cast<Context *>(context);
    // 0 means failure. A decoder context has no encoder and is refused here.
    if (!c || !c->encoder || !from || !fromLength || !to || !toLength)
        return 0;
    const ilbc::Geometry g = ilbc::geometry(c->mode);
    const unsigned pcmBytes = static_cast<unsigned>(g.blockLength) * 2;
    // The definition's frame must match the mode, the input must be exactly one block, and the
    // output must hold one payload. For example, the 30 ms definition needs 240 * 2 = 480 input
    // bytes.
    if (definition->samplesPerFrame * 2 != pcmBytes || *fromLength != pcmBytes
        || *toLength < static_cast<unsigned>(g.bytes))
        return 0;
    // The input is copied into a local int16_t block because from carries no alignment promise.
    int16_t pcm[ilbc::kMaxBlock];
    std::memcpy(pcm, from, pcmBytes);
    c->encoder->encode(pcm, static_cast<uint8_t *>(to));
    *toLength = static_cast<unsigned>(g.bytes);
    return 1;
}

// A call with no bytes stands for a lost frame and is concealed; a frame of any other
// length than one payload is refused.
int decodeFrame(const PluginCodecDefinition *, void *context, const void *from, unsigned *fromLength, void *to,
                unsigned *toLength, unsigned *)
{
    auto *c = static_cast<Context *>(context);
    // An encoder context is refused. from may be null only for a lost frame, which is checked
    // below.
    if (!c || c->encoder || !fromLength || !to || !toLength)
        return 0;
    const ilbc::Geometry g = ilbc::geometry(c->mode);
    const unsigned pcmBytes = static_cast<unsigned>(g.blockLength) * 2;
    const bool lost = *fromLength == 0;
    // A lost frame (length 0) needs no input. A real frame must be exactly one payload and
    // non-null, and the output must hold a whole block in either case.
    if ((!lost && (*fromLength != static_cast<unsigned>(g.bytes) || !from)) || *toLength < pcmBytes)
        return 0;
    // After this point setEnhancer refuses this context, so the enhancer setting is fixed.
    if (!c->decoder)
        c->decoder = std::make_unique<ilbc::Decoder>(c->mode, c->enhance);
    int16_t pcm[ilbc::kMaxBlock];
    // A null payload asks the decoder to conceal the lost frame.
    c->decoder->decode(lost ? nullptr : static_cast<const uint8_t *>(from), pcm);
    std::memcpy(to, pcm, pcmBytes);
    *toLength = pcmBytes;
    return 1;
}

int setEnhancer(const PluginCodecDefinition *, void *context, const char *, void *parm, unsigned *parmLength)
{
    auto *c = static_cast<Context *>(context);
    // This is refused on an encoder context, after the first decoded frame, or when parm is not
    // exactly one int.
    if (!c || c->encoder || c->decoder || !parm || !parmLength || *parmLength != sizeof(int))
        return 0;
    c->enhance = *static_cast<const int *>(parm) != 0;
    return 1;
}

// The entry with a null name marks the end of the table.
const IlbcPluginControl g_decoderControls[] = {
    {ILBC_CONTROL_SET_ENHANCER, setEnhancer},
    {nullptr, nullptr},
};

PluginCodecDefinition definition(const char *description, const char *source, const char *destination, unsigned samples,
                                 unsigned bytes, bool encoder)
{
    PluginCodecDefinition d{};
    d.version = 1;
    d.description = description;
    d.sourceFormat = source;
    d.destinationFormat = destination;
    d.sampleRate = 8000;
    // For example, 50 bytes per 240 samples gives 50*8*8000/240 = 13333 bit/s, and 38 bytes per
    // 160 samples gives 15200.
    d.bitsPerSecond = bytes * 8 * 8000 / samples;
    // One sample at 8000 Hz lasts 125 microseconds, so 240 samples give 30000 and 160 give 20000.
    d.microsecondsPerFrame = samples * 125;
    d.samplesPerFrame = samples;
    d.bytesPerFrame = bytes;
    d.recommendedFramesPerPacket = 1;
    d.maxFramesPerPacket = 1;
    // 96 lies in the dynamic RTP payload range, so the SDP name, not the number, identifies the
    // codec.
    d.rtpPayload = 96;
    d.sdpFormat = "iLBC";
    d.createCodec = createCodec;
    d.destroyCodec = destroyCodec;
    d.codecFunction = encoder ? encodeFrame : decodeFrame;
    // Only decoders expose the enhancer control.
    d.codecControls = encoder ? nullptr : g_decoderControls;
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
    // A null count or a version below 1 yields no definitions, and count is zeroed when it exists.
    if (!count || version < 1) {
        if (count)
            *count = 0;
        return nullptr;
    }
    *count = sizeof(g_definitions) / sizeof(g_definitions[0]);
    return g_definitions;
}
}
