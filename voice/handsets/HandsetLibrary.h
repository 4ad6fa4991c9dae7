#pragma once
// Loading a handset plug-in from the program folder, and the hand-over of its callbacks
// to the main thread. A callback finds its handler through a registry entry, so one that
// arrives after the handler is gone finds nothing and posts nothing.

#include "core/runtime/Scheduler.h"

#include <functional>
#include <memory>
#include <string>

class HandsetLibrary {
public:
    // Loads "<programDir>/<fileName>"; programDir must be absolute.
    HandsetLibrary(const std::string &programDir, const std::string &fileName);
    ~HandsetLibrary();
    HandsetLibrary(const HandsetLibrary &) = delete;
    HandsetLibrary &operator=(const HandsetLibrary &) = delete;

    bool isLoaded() const { return m_handle != nullptr; }
    void *symbol(const char *name) const;
    void unload();

private:
    void *m_handle = nullptr;
};

// A registry entry: context() goes to the plug-in; post() from any thread hands work for
// the target to the scheduler's thread while the entry exists.
class HandsetBridge {
public:
    HandsetBridge(Scheduler &scheduler, void *target);
    ~HandsetBridge();
    HandsetBridge(const HandsetBridge &) = delete;
    HandsetBridge &operator=(const HandsetBridge &) = delete;

    void *context() const { return reinterpret_cast<void *>(m_id); }
    // Posts fn(target) for the bridge of that context, when it still exists; fn runs
    // only if the bridge still exists then.
    static void post(void *context, std::function<void(void *target)> fn);

private:
    intptr_t m_id;
    std::shared_ptr<bool> m_alive;
};

// Texts from a plug-in are copied at most this long.
constexpr size_t kHandsetMaxText = 256;
std::string HandsetCopyText(intptr_t text);
