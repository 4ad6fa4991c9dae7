// A plug-in whose encoder fails every other frame and whose 20 ms pair is a decoder
// twice, for the codec device's selection and error paths.
#include "voice/codecs/PluginCodecDefinition.h"

#include <cstring>

namespace {
int g_calls = 0;
void *create(const PluginCodecDefinition *) { return &g_calls; }
void destroy(const PluginCodecDefinition *, void *) {}
int code(const PluginCodecDefinition *d, void *, const void *, unsigned *fromLength, void *to, unsigned *toLength,
         unsigned *)
{
    // Odd calls fail; even ones produce a frame whose first byte counts the calls.
    if (++g_calls % 2 == 1)
        return 0;
    std::memset(to, g_calls, d->bytesPerFrame);
    *fromLength = d->samplesPerFrame * 2;
    *toLength = d->bytesPerFrame;
    return 1;
}
PluginCodecDefinition make(const char *source, unsigned samples, unsigned bytes)
{
    PluginCodecDefinition d{};
    d.sourceFormat = source;
    d.sampleRate = 8000;
    d.samplesPerFrame = samples;
    d.bytesPerFrame = bytes;
    d.createCodec = create;
    d.destroyCodec = destroy;
    d.codecFunction = code;
    return d;
}
PluginCodecDefinition g_defs[] = {make(" L16 ", 160, 10), make("X", 160, 10), make("X", 160, 10), make("X", 160, 10)};
} // namespace

extern "C" {
__attribute__((visibility("default"))) unsigned PWLibPlugin_GetAPIVersion(void) { return 0; }
__attribute__((visibility("default"))) PluginCodecDefinition *OpalCodecPlugin_GetCodecs(unsigned *count, unsigned)
{
    *count = 4;
    return g_defs;
}
}
