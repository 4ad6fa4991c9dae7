// Per-context controls of the iLBC plug-in's decoder definitions, reached through the
// definition's codecControls slot: a table of named functions ending with a null name.
// The client does not use them; tests and tools switch the decoder's enhancer with
// "set_enhancer" (parm: pointer to an int, 0 = off, 1 = on; parmLength: sizeof(int)).
// The enhancer is on by default; switch it only before the first frame.
#pragma once

#include "voice/codecs/PluginCodecDefinition.h"

extern "C" {

typedef int (*IlbcPluginControlFunction)(const PluginCodecDefinition *definition, void *context, const char *name,
                                         void *parm, unsigned *parmLength);

struct IlbcPluginControl {
    const char *name;
    IlbcPluginControlFunction control;
};
}

#define ILBC_CONTROL_SET_ENHANCER "set_enhancer"
