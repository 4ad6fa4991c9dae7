#pragma once
// Reference-counted loading of codec plug-in libraries with dlopen. Only allow-listed file
// names from the program folder load; the name the wire carries for the iLBC plug-in
// ("ilbccodec_pwplugin.dll") maps to the shared object beside the program.

#include "voice/codecs/PluginCodecDefinition.h"

#include <string>
#include <vector>

struct CodecPluginRecord {
    void *module = nullptr;
    int refCount = 0;
    PluginGetCodecsFunction getCodecs = nullptr;
    PluginGetApiVersionFunction getApiVersion = nullptr;
};

constexpr int kPluginMissingEntryPoint = -1;
constexpr int kPluginNameRefused = -2;

// 0 on success (or another reference on a loaded record); -1 when an entry point is
// missing (the library is unloaded again); -2 for a name that is not allowed; else the
// errno of the failed load.
int LoadCodecPlugin(CodecPluginRecord &record, const std::string &libraryName);
int UnloadCodecPlugin(CodecPluginRecord &record);

struct CodecPluginPolicy {
    std::string folder;               // the program folder by default
    std::vector<std::string> allowed; // file names that may load
};
// The program folder and the shipped plug-in by default; tests point it elsewhere.
CodecPluginPolicy codecPluginPolicy();
void setCodecPluginPolicy(CodecPluginPolicy policy);
// The file name a library name resolves to, or empty when it may not load.
std::string resolveCodecPluginName(const std::string &libraryName);
