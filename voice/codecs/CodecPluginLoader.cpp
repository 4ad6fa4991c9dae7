// Plug-in loading: allow-list, program folder, both entry points required.
#include "voice/codecs/CodecPluginLoader.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <dlfcn.h>
#include <mutex>
#include <unistd.h>

namespace {

// Resolves a library name against a process-wide policy made of one folder and an allow-list, then
// opens the library with dlopen and fills a caller-owned record with its two entry points and a
// reference count. The policy is a function-local static guarded by g_policyMutex. Readers get a
// copy, so a name is resolved against a snapshot even while setCodecPluginPolicy replaces the
// policy. Loads and unloads pair up per record: the first load opens the library, later loads only
// count, and the last unload closes it.
std::mutex g_policyMutex;

std::string programFolder()
{
    char path[PATH_MAX];
    // readlink does not terminate the text, so its returned length builds the string. If it fails,
    // or the path has no slash, the folder is empty and resolveCodecPluginName refuses every name.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0)
        return {};
    std::string exe(path, static_cast<size_t>(n));
    const auto slash = exe.rfind('/');
    return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

CodecPluginPolicy &policy()
{
    // Both callers hold g_policyMutex, so reading and replacing the instance never overlap.
    static CodecPluginPolicy instance{programFolder(), {"ilbccodec_pwplugin.so"}};
    return instance;
}

// Strips every byte up to space, control characters included, from both ends: " x.so\n" becomes
// "x.so".
std::string trimmed(const std::string &name)
{
    size_t b = 0, e = name.size();
    while (b < e && static_cast<unsigned char>(name[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(name[e - 1]) <= ' ')
        --e;
    return name.substr(b, e - b);
}

} // namespace

CodecPluginPolicy codecPluginPolicy()
{
    std::lock_guard<std::mutex> lock(g_policyMutex);
    return policy();
}

void setCodecPluginPolicy(CodecPluginPolicy p)
{
    std::lock_guard<std::mutex> lock(g_policyMutex);
    policy() = std::move(p);
}

std::string resolveCodecPluginName(const std::string &libraryName)
{
    std::string name = trimmed(libraryName);
    // The Windows name is mapped after trimming, so padding around it still matches.
    if (name == "ilbccodec_pwplugin.dll")
        name = "ilbccodec_pwplugin.so";
    // Path separators and the dot entries are refused before the allow-list check, so only a plain
    // file name inside the policy folder can be returned.
    if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos || name == "."
        || name == "..")
        return {};
    const auto p = codecPluginPolicy();
    if (p.folder.empty() || std::find(p.allowed.begin(), p.allowed.end(), name) == p.allowed.end())
        return {};
    return p.folder + "/" + name;
}

int LoadCodecPlugin(CodecPluginRecord &record, const std::string &libraryName)
{
    // A record that already holds a module returns 0 without looking at libraryName.
    if (record.module) {
        if (record.refCount > 0)
            ++record.refCount;
        return 0;
    }
    const std::string path = resolveCodecPluginName(libraryName);
    if (path.empty())
        return kPluginNameRefused;
    // errno is cleared first, so a failed dlopen that leaves errno unset reports ENOENT rather
    // than a stale value.
    errno = 0;
    void *module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module)
        return errno ? errno : ENOENT;
    auto getCodecs = reinterpret_cast<PluginGetCodecsFunction>(dlsym(module, PLUGIN_GET_CODECS_NAME));
    auto getApiVersion = reinterpret_cast<PluginGetApiVersionFunction>(dlsym(module, PLUGIN_GET_API_VERSION_NAME));
    // Both symbols must resolve; otherwise the library is closed again and the record is left
    // untouched.
    if (!getCodecs || !getApiVersion) {
        dlclose(module);
        return kPluginMissingEntryPoint;
    }
    record.module = module;
    record.getCodecs = getCodecs;
    record.getApiVersion = getApiVersion;
    record.refCount = 1;
    return 0;
}

// A record with refCount 0 is left alone. At 1, the entry points are cleared before dlclose, so
// they never point into a closed library.
int UnloadCodecPlugin(CodecPluginRecord &record)
{
    if (record.refCount > 1) {
        --record.refCount;
        return 0;
    }
    if (record.refCount == 1) {
        record.getCodecs = nullptr;
        record.getApiVersion = nullptr;
        if (record.module)
            dlclose(record.module);
        record.module = nullptr;
        record.refCount = 0;
    }
    return 0;
}
