// The iLBC decoder through the plug-in's codec functions on arbitrary input: the first
// byte picks the mode and the enhancer, then each frame takes one mark byte (lost, or a
// payload of one frame, or a wrong length) and its bytes. No crash, no sanitizer report,
// wrong lengths refused, and every call that succeeds writes one whole frame.
#include "plugins/ilbc/IlbcPluginControls.h"
#include "voice/codecs/PluginCodecDefinition.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" PluginCodecDefinition *OpalCodecPlugin_GetCodecs(unsigned *count, unsigned version);

namespace {

void setEnhancer(const PluginCodecDefinition &definition, void *context, bool on)
{
    for (auto *c = static_cast<const IlbcPluginControl *>(definition.codecControls); c && c->name; ++c) {
        if (std::strcmp(c->name, ILBC_CONTROL_SET_ENHANCER) == 0) {
            int value = on ? 1 : 0;
            unsigned length = sizeof(value);
            if (!c->control(&definition, context, c->name, &value, &length))
                std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    unsigned count = 0;
    PluginCodecDefinition *definitions = OpalCodecPlugin_GetCodecs(&count, 1);
    const PluginCodecDefinition &definition = definitions[(data[0] & 1) ? 3 : 1];
    void *context = definition.createCodec(&definition);
    setEnhancer(definition, context, (data[0] & 2) == 0);

    const unsigned bytes = definition.bytesPerFrame;
    const unsigned pcmBytes = definition.samplesPerFrame * 2;
    // One more sample's room than a frame, to catch a write past the frame.
    std::vector<int16_t> pcm(definition.samplesPerFrame + 1);
    size_t at = 1;
    while (at < size) {
        const uint8_t mark = data[at++];
        unsigned length = bytes;
        if (mark % 8 == 0)
            length = 0; // lost frame
        else if (mark % 8 == 1)
            length = mark / 8; // a wrong length (0..31), always refused unless 0
        const size_t available = size - at;
        std::vector<uint8_t> payload(data + at, data + at + (length < available ? length : available));
        at += payload.size();
        unsigned fromLength = static_cast<unsigned>(payload.size());
        unsigned toLength = pcmBytes;
        pcm.back() = 0x5a5a;
        unsigned flags = 0;
        const int ok = definition.codecFunction(&definition, context, payload.empty() ? nullptr : payload.data(),
                                                &fromLength, pcm.data(), &toLength, &flags);
        const bool wholeFrame = payload.size() == bytes;
        if ((ok != 0) != (payload.empty() || wholeFrame))
            std::abort();
        if (ok && (toLength != pcmBytes || fromLength != payload.size()))
            std::abort();
        if (pcm.back() != 0x5a5a)
            std::abort();
    }
    definition.destroyCodec(&definition, context);
    return 0;
}
