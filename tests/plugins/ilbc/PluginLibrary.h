// The built iLBC plug-in, loaded with dlopen from the program folder exactly as the
// client loads it, and small helpers for driving its codec functions in tests.
#pragma once

#include "plugins/ilbc/IlbcPluginControls.h"
#include "voice/codecs/PluginCodecDefinition.h"

#include <cstdint>
#include <string>
#include <vector>

// Definition indices: encoder/decoder pairs, 30 ms first.
enum IlbcDefinition : unsigned { kEncoder30 = 0, kDecoder30 = 1, kEncoder20 = 2, kDecoder20 = 3 };

class IlbcPluginLibrary {
public:
    // The process-wide loaded plug-in (loaded once, never unloaded).
    static const IlbcPluginLibrary &instance();

    bool loaded() const { return m_definitions != nullptr; }
    const std::string &error() const { return m_error; }
    unsigned count() const { return m_count; }
    const PluginCodecDefinition &definition(unsigned index) const { return m_definitions[index]; }

private:
    IlbcPluginLibrary();

    PluginCodecDefinition *m_definitions = nullptr;
    unsigned m_count = 0;
    std::string m_error;
};

// One codec context of one definition, destroyed with the object.
class IlbcContext {
public:
    explicit IlbcContext(unsigned index);
    ~IlbcContext();
    IlbcContext(const IlbcContext &) = delete;
    IlbcContext &operator=(const IlbcContext &) = delete;

    // The decoder's "set_enhancer" control; false when the control refused.
    bool setEnhancer(bool on);

    // Calls the codec function; returns its result, and the lengths it reported.
    int call(const void *from, unsigned &fromLength, void *to, unsigned &toLength);

    // Decodes one payload (empty: a lost frame) into one frame of samples; fails the
    // calling test on refusal.
    std::vector<int16_t> decode(const std::vector<uint8_t> &payload);

    const PluginCodecDefinition &definition() const { return m_definition; }

private:
    const PluginCodecDefinition &m_definition;
    void *m_context;
};

std::vector<uint8_t> readIlbcVector(const std::string &relativePath);
