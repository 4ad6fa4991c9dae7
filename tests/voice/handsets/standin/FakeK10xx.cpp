// A Doro handset plug-in for the tests. FAKE_K10XX_NO_OPEN leaves out OpenHid;
// FAKE_K10XX_OPEN_RESULT is what OpenHid returns.
#include "voice/handsets/HandsetPlugins.h"

#include <atomic>
#include <thread>

#ifndef FAKE_K10XX_OPEN_RESULT
#define FAKE_K10XX_OPEN_RESULT 0
#endif

namespace {
ZelvoHidCallback g_fakeHidCallback = nullptr;
void *g_fakeHidContext = nullptr;
std::atomic<int> g_fakeHidCloses{0};
} // namespace

#ifndef FAKE_K10XX_NO_OPEN
extern "C" __attribute__((visibility("default"))) int OpenHid(ZelvoHidCallback callback, void *context, int param)
{
    if (param != -1)
        return 2;
    g_fakeHidCallback = callback;
    g_fakeHidContext = context;
    return FAKE_K10XX_OPEN_RESULT;
}
#endif

extern "C" __attribute__((visibility("default"))) void CloseHid()
{
    ++g_fakeHidCloses;
    g_fakeHidCallback = nullptr;
}

extern "C" __attribute__((visibility("default"))) int FakeHid_Closes() { return g_fakeHidCloses.load(); }

// Fires a notice from a thread of the plug-in's own, also after a close (a late one).
extern "C" __attribute__((visibility("default"))) void FakeHid_Fire(int32_t message, int32_t wParam)
{
    const ZelvoHidCallback callback = g_fakeHidCallback;
    void *context = g_fakeHidContext;
    if (!callback)
        return;
    std::thread([=] { callback(context, message, wParam); }).join();
}
