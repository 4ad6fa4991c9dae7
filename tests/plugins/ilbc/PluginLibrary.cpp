// Loading the built plug-in for the tests; PluginLibrary.h says what it offers.
#include "tests/plugins/ilbc/PluginLibrary.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <fstream>
#include <iterator>

// Built on first call and kept for the life of the process; the dlopen handle is neither stored
// nor closed, so the definitions it hands out stay valid for every later IlbcContext.
const IlbcPluginLibrary &IlbcPluginLibrary::instance()
{
    static const IlbcPluginLibrary library;
    return library;
}

IlbcPluginLibrary::IlbcPluginLibrary()
{
    const std::string path = std::string(ZELVO_PLUGIN_DIR) + "/ilbccodec_pwplugin.so";
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    // On any early return m_definitions stays null, so loaded() is false and error() says why.
    if (!handle) {
        m_error = dlerror();
        return;
    }
    auto getCodecs = reinterpret_cast<PluginGetCodecsFunction>(dlsym(handle, PLUGIN_GET_CODECS_NAME));
    // The API-version entry point is only checked for presence; the codec list is the only one
    // called.
    if (!getCodecs || !dlsym(handle, PLUGIN_GET_API_VERSION_NAME)) {
        m_error = "an entry point is missing";
        return;
    }
    m_definitions = getCodecs(&m_count, 1);
}

// m_definition is declared before m_context, so it is bound before createCodec receives it; the
// index must be below count(), since definition() does not check it.
IlbcContext::IlbcContext(unsigned index)
    : m_definition(IlbcPluginLibrary::instance().definition(index)), m_context(m_definition.createCodec(&m_definition))
{}

IlbcContext::~IlbcContext() { m_definition.destroyCodec(&m_definition, m_context); }

bool IlbcContext::setEnhancer(bool on)
{
    // The control list ends at an entry with a null name; a null list means no controls, and the
    // method returns false.
    const auto *controls = static_cast<const IlbcPluginControl *>(m_definition.codecControls);
    for (; controls && controls->name; ++controls) {
        if (std::strcmp(controls->name, ILBC_CONTROL_SET_ENHANCER) == 0) {
            int value = on ? 1 : 0;
            unsigned length = sizeof(value);
            return controls->control(&m_definition, m_context, controls->name, &value, &length) != 0;
        }
    }
    return false;
}

int IlbcContext::call(const void *from, unsigned &fromLength, void *to, unsigned &toLength)
{
    // Flags start at zero and are not read back.
    unsigned flags = 0;
    return m_definition.codecFunction(&m_definition, m_context, from, &fromLength, to, &toLength, &flags);
}

std::vector<int16_t> IlbcContext::decode(const std::vector<uint8_t> &payload)
{
    // One frame of int16 samples, so the byte length is twice the count: a 30 ms definition at 8
    // kHz gives 240 samples and 480 bytes.
    std::vector<int16_t> pcm(m_definition.samplesPerFrame);
    unsigned fromLength = static_cast<unsigned>(payload.size());
    unsigned toLength = static_cast<unsigned>(pcm.size() * 2);
    // An empty payload goes in as a null pointer with length 0, the lost-frame case; these EXPECTs
    // record a failure but still return the frame.
    EXPECT_NE(call(payload.empty() ? nullptr : payload.data(), fromLength, pcm.data(), toLength), 0);
    EXPECT_EQ(fromLength, payload.size());
    EXPECT_EQ(toLength, pcm.size() * 2);
    return pcm;
}

std::vector<uint8_t> readIlbcVector(const std::string &relativePath)
{
    // A missing file leaves the stream failed and yields an empty vector, which callers test for.
    std::ifstream in(std::string(ZELVO_ILBC_VECTORS) + "/" + relativePath, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
