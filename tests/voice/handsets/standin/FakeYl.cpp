// A YL handset plug-in for the tests: records every control and fires notices from a
// thread of its own.
#include "voice/handsets/HandsetPlugins.h"

#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {
// Guards both the registration and the log, for control calls and for the test hooks alike.
std::mutex g_fakeYlMutex;
ZelvoYlRegistration g_fakeYlRegistration{};
std::vector<std::pair<uint32_t, std::string>> g_fakeYlLog;
} // namespace

extern "C" __attribute__((visibility("default"))) int YL_DeviceIoControl(uint32_t code, void *buffer, uint32_t length,
                                                                         void *, uint32_t)
{
    std::lock_guard<std::mutex> guard(g_fakeYlMutex);
    // Code 0 with a buffer of exactly the registration's size registers the callback and is logged
    // with empty bytes; any other code 0 call falls through and is logged like other codes.
    if (code == 0 && buffer && length == sizeof(ZelvoYlRegistration)) {
        std::memcpy(&g_fakeYlRegistration, buffer, sizeof g_fakeYlRegistration);
        g_fakeYlLog.emplace_back(code, std::string());
        return 0;
    }
    // Code 0xFFFF clears the registration, so later fires do nothing, and it is still logged
    // below.
    if (code == 0xFFFF)
        g_fakeYlRegistration = {};
    // A null buffer is logged as empty; otherwise length raw bytes are kept, embedded zeros
    // included.
    g_fakeYlLog.emplace_back(code, buffer ? std::string(static_cast<const char *>(buffer), length) : std::string());
    return 0;
}

// Test hooks.
extern "C" __attribute__((visibility("default"))) size_t FakeYl_Count()
{
    std::lock_guard<std::mutex> guard(g_fakeYlMutex);
    return g_fakeYlLog.size();
}

extern "C" __attribute__((visibility("default"))) uint32_t FakeYl_Entry(size_t index, char *bytes, size_t *size)
{
    std::lock_guard<std::mutex> guard(g_fakeYlMutex);
    // at throws std::out_of_range for an index at or past FakeYl_Count. *size is the capacity on
    // input and the number of bytes copied on output, and the return value is the logged code.
    const auto &entry = g_fakeYlLog.at(index);
    *size = std::min(*size, entry.second.size());
    std::memcpy(bytes, entry.second.data(), *size);
    return entry.first;
}

extern "C" __attribute__((visibility("default"))) void FakeYl_Clear()
{
    std::lock_guard<std::mutex> guard(g_fakeYlMutex);
    g_fakeYlLog.clear();
}

// Fires (wParam, lParam) from another thread; a text goes as a buffer that is wiped
// as soon as the callback returns.
extern "C" __attribute__((visibility("default"))) void FakeYl_Fire(int32_t wParam, intptr_t lParam, const char *text)
{
    // The registration is copied under the lock, and the lock is released before the callback
    // runs, so the callback can call YL_DeviceIoControl without blocking on it.
    ZelvoYlRegistration registration;
    {
        std::lock_guard<std::mutex> guard(g_fakeYlMutex);
        registration = g_fakeYlRegistration;
    }
    if (!registration.callback)
        return;
    std::thread([&] {
        std::string buffer = text ? text : "";
        // Makes the terminator part of size(), so the memset below overwrites it too.
        buffer.push_back('\0');
        // When text is given, lParam is ignored and the callback gets the address of the thread's
        // own copy instead.
        registration.callback(registration.context, wParam, text ? reinterpret_cast<intptr_t>(buffer.data()) : lParam);
        std::memset(buffer.data(), 'X', buffer.size());
    }).join();
}
