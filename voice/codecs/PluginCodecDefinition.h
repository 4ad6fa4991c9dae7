#pragma once
// The codec plug-in interface as the plug-in library exports it: a C array of codec
// definitions with create, destroy and codec functions. The record keeps its slot order
// (22 four-byte slots on the 32-bit layout); on 64-bit builds the pointers widen.
// Shared by the loader in voice/ and the plug-ins under plugins/; no other includes.

#ifdef __cplusplus
extern "C" {
#endif

struct PluginCodecDefinition;

typedef void *(*PluginCodecCreateFunction)(const struct PluginCodecDefinition *definition);
typedef void (*PluginCodecDestroyFunction)(const struct PluginCodecDefinition *definition, void *context);
// Non-zero on success; fromLength and toLength come back as bytes consumed and produced.
typedef int (*PluginCodecFunction)(const struct PluginCodecDefinition *definition, void *context, const void *from,
                                   unsigned *fromLength, void *to, unsigned *toLength, unsigned *flags);

struct PluginCodecDefinition {
    unsigned version;                        /* slot 0 */
    const void *info;                        /* slot 1 */
    unsigned flags;                          /* slot 2 */
    const char *description;                 /* slot 3 */
    const char *sourceFormat;                /* slot 4: "L16" marks an encoder */
    const char *destinationFormat;           /* slot 5 */
    const void *userData;                    /* slot 6 */
    unsigned sampleRate;                     /* slot 7 */
    unsigned bitsPerSecond;                  /* slot 8 */
    unsigned microsecondsPerFrame;           /* slot 9 */
    unsigned samplesPerFrame;                /* slot 10 */
    unsigned bytesPerFrame;                  /* slot 11 */
    unsigned recommendedFramesPerPacket;     /* slot 12 */
    unsigned maxFramesPerPacket;             /* slot 13 */
    unsigned char rtpPayload;                /* slot 14 */
    const char *sdpFormat;                   /* slot 15 */
    PluginCodecCreateFunction createCodec;   /* slot 16 */
    PluginCodecDestroyFunction destroyCodec; /* slot 17 */
    PluginCodecFunction codecFunction;       /* slot 18 */
    const void *codecControls;               /* slot 19 */
    unsigned char capabilityType;            /* slot 20 */
    const void *capabilityData;              /* slot 21 */
};

typedef struct PluginCodecDefinition *(*PluginGetCodecsFunction)(unsigned *count, unsigned version);
typedef unsigned (*PluginGetApiVersionFunction)(void);

#define PLUGIN_GET_CODECS_NAME "OpalCodecPlugin_GetCodecs"
#define PLUGIN_GET_API_VERSION_NAME "PWLibPlugin_GetAPIVersion"

#ifdef __cplusplus
}
#endif
