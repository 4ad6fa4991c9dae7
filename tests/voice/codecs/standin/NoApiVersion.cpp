// A plug-in that lacks the API-version entry point: the loader must refuse it.
#include "voice/codecs/PluginCodecDefinition.h"

extern "C" __attribute__((visibility("default"))) PluginCodecDefinition *OpalCodecPlugin_GetCodecs(unsigned *count,
                                                                                                   unsigned)
{
    *count = 0;
    return nullptr;
}
