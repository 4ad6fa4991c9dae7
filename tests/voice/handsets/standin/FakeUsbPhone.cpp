// A USB Phone plug-in for the tests: one device "DEV-1", the ringer states it was set
// to, and events fired from a thread of its own.
#include "voice/handsets/HandsetPlugins.h"

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

namespace {
// Event table kept by UsbPhone_OpenDevice and emptied by UsbPhone_CloseDevice; each FakeUsb_Fire
// function reads a copy of it.
ZelvoUsbPhoneEvents g_fakeUsbEvents{};
// Each UsbPhone_SetState call adds state * 10 + action in call order, so state 2 with action 1 is
// stored as 21; closing the device leaves this list as it is.
std::vector<int> g_fakeUsbStates;
} // namespace

extern "C" __attribute__((visibility("default"))) int UsbPhone_GetDeviceCount() { return 1; }

extern "C" __attribute__((visibility("default"))) int UsbPhone_GetDeviceId(int item, char *id, int size)
{
    // Only item 1 exists, and the buffer needs room for the five characters of "DEV-1" plus the
    // terminator; the function returns 1 for failure and 0 for success.
    if (item != 1 || size < 6)
        return 1;
    std::strcpy(id, "DEV-1");
    return 0;
}

extern "C" __attribute__((visibility("default"))) int UsbPhone_OpenDevice(const char *id,
                                                                          const ZelvoUsbPhoneEvents *events)
{
    // The table is copied by value, so the caller's struct does not have to outlive this call.
    if (std::strcmp(id, "DEV-1") != 0 || !events)
        return 1;
    g_fakeUsbEvents = *events;
    return 0;
}

extern "C" __attribute__((visibility("default"))) int UsbPhone_SetState(int state, int action)
{
    g_fakeUsbStates.push_back(state * 10 + action);
    return 0;
}

extern "C" __attribute__((visibility("default"))) void UsbPhone_CloseDevice() { g_fakeUsbEvents = {}; }

extern "C" __attribute__((visibility("default"))) size_t FakeUsb_States(int *out, size_t size)
{
    // Copies at most size entries and returns how many it copied; this is zero when size is 0.
    const size_t n = std::min(size, g_fakeUsbStates.size());
    std::copy_n(g_fakeUsbStates.begin(), n, out);
    return n;
}

extern "C" __attribute__((visibility("default"))) void FakeUsb_FireDtmf(int32_t key)
{
    // The callback runs on a new thread with a copy of the table, and join makes the fire call
    // return only after the callback has finished.
    const ZelvoUsbPhoneEvents events = g_fakeUsbEvents;
    if (events.dtmf)
        std::thread([&] { events.dtmf(events.context, key, 0); }).join();
}

extern "C" __attribute__((visibility("default"))) void FakeUsb_FireHook(int32_t hook)
{
    const ZelvoUsbPhoneEvents events = g_fakeUsbEvents;
    if (events.hook)
        std::thread([&] { events.hook(events.context, hook); }).join();
}

extern "C" __attribute__((visibility("default"))) void FakeUsb_FireFunc(int32_t func)
{
    const ZelvoUsbPhoneEvents events = g_fakeUsbEvents;
    if (events.func)
        std::thread([&] { events.func(events.context, func, 0); }).join();
}
