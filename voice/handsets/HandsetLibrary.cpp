// Plug-in loading and the callback registry.
#include "voice/handsets/HandsetLibrary.h"

#include <cstring>
#include <dlfcn.h>
#include <map>
#include <mutex>

namespace {
// A live bridge: the scheduler to post on, the handler to call, and a weak link to the bridge's
// alive flag.
struct HandsetRegistryEntry {
    Scheduler *scheduler;
    void *target;
    std::weak_ptr<bool> alive;
};
std::mutex g_handsetRegistryMutex;
std::map<intptr_t, HandsetRegistryEntry> g_handsetRegistry;
// Ids start at 1 and only increase, so a context of 0 or a reused old id never finds an entry.
intptr_t g_handsetNextId = 1;
} // namespace

HandsetLibrary::HandsetLibrary(const std::string &programDir, const std::string &fileName)
{
    // Only an absolute directory and a bare file name are accepted. Anything else leaves the
    // library unloaded.
    if (programDir.empty() || programDir.front() != '/' || fileName.find('/') != std::string::npos)
        return;
    m_handle = ::dlopen((programDir + "/" + fileName).c_str(), RTLD_NOW | RTLD_LOCAL);
}

HandsetLibrary::~HandsetLibrary() { unload(); }

void *HandsetLibrary::symbol(const char *name) const { return m_handle ? ::dlsym(m_handle, name) : nullptr; }

void HandsetLibrary::unload()
{
    if (m_handle)
        ::dlclose(m_handle);
    // The handle is cleared, so repeated calls and the destructor close it at most once.
    m_handle = nullptr;
}

HandsetBridge::HandsetBridge(Scheduler &scheduler, void *target) : m_alive(std::make_shared<bool>(true))
{
    std::lock_guard<std::mutex> guard(g_handsetRegistryMutex);
    m_id = g_handsetNextId++;
    // The registry holds only a weak pointer. The bridge owns the alive flag, and resetting it in
    // the destructor expires every copy already posted.
    g_handsetRegistry[m_id] = {&scheduler, target, m_alive};
}

HandsetBridge::~HandsetBridge()
{
    std::lock_guard<std::mutex> guard(g_handsetRegistryMutex);
    g_handsetRegistry.erase(m_id);
    m_alive.reset();
}

void HandsetBridge::post(void *context, std::function<void(void *)> fn)
{
    std::lock_guard<std::mutex> guard(g_handsetRegistryMutex);
    // The context is read back as a registry id. An unknown id drops the call.
    const auto it = g_handsetRegistry.find(reinterpret_cast<intptr_t>(context));
    if (it == g_handsetRegistry.end())
        return;
    // The posted call runs only while the handler still exists on the main thread.
    it->second.scheduler->post([alive = it->second.alive, target = it->second.target, fn = std::move(fn)] {
        if (!alive.expired())
            fn(target);
    });
}

std::string HandsetCopyText(intptr_t text)
{
    if (!text)
        return {};
    const char *p = reinterpret_cast<const char *>(text);
    // Reads at most kHandsetMaxText bytes, so text without a terminator within that limit is cut
    // off there. A zero pointer gives an empty string.
    return std::string(p, ::strnlen(p, kHandsetMaxText));
}
