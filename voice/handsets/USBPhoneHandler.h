/*
 * Drives one USB Phone handset through the plug-in's C functions. The constructor loads the
 * library, puts the bridge's context and three event functions into m_events, and opens the first
 * device. Plug-in events are posted through the bridge, so PhoneHook, PhoneDTMF and PhoneFunc run
 * on the scheduler's thread and turn raw codes into the OnHook, OnDtmfText and OnCallKey
 * callbacks. The destructor closes the device before it drops the bridge.
 */
#pragma once
// The USB Phone handset over the handset_usbphone.so plug-in: hook, keys and the ringer.

#include "voice/handsets/HandsetLibrary.h"
#include "voice/handsets/HandsetPlugins.h"

#include <functional>
#include <memory>
#include <string>

class TUSBPhoneHandler {
public:
    static constexpr const char *kPluginName = "handset_usbphone.so";

    TUSBPhoneHandler(Scheduler &scheduler, const std::string &programDir);
    ~TUSBPhoneHandler();

    bool Active() const { return m_active; }
    bool OpenFirstDevice();
    void SetRinger(bool on);
    bool Ringer() const { return m_ringer; }

    // Events of the plug-in, on the main thread.
    void PhoneHook(int32_t hook);
    void PhoneDTMF(int32_t key, int32_t state);
    void PhoneFunc(int32_t func, int32_t state);

    std::function<void(TUSBPhoneHandler &, int key)> OnCallKey;
    std::function<void(TUSBPhoneHandler &, const std::string &text)> OnDtmfText;
    std::function<void(TUSBPhoneHandler &, bool onHook)> OnHook;

private:
    using GetCount = int (*)();
    using GetId = int (*)(int, char *, int);
    using OpenDevice = int (*)(const char *, const ZelvoUsbPhoneEvents *);
    using SetState = int (*)(int, int);
    using CloseDevice = void (*)();

    HandsetLibrary m_library;
    std::unique_ptr<HandsetBridge> m_bridge;
    ZelvoUsbPhoneEvents m_events{};
    std::string m_deviceId;
    bool m_ringer = false;
    // Set only by a successful OpenFirstDevice; SetRinger and the destructor's close depend on it.
    bool m_active = false;
};
