// The USB Phone handset: the first device, its events and the ringer.
#include "voice/handsets/USBPhoneHandler.h"

namespace {
// Each plug-in event copies its arguments into a task posted through the bridge, so the handler
// method runs on the scheduler's thread and only while the bridge still exists.
void UsbPhoneHookEvent(void *context, int32_t hook)
{
    HandsetBridge::post(context, [hook](void *t) { static_cast<TUSBPhoneHandler *>(t)->PhoneHook(hook); });
}
void UsbPhoneDtmfEvent(void *context, int32_t key, int32_t state)
{
    HandsetBridge::post(context, [key, state](void *t) { static_cast<TUSBPhoneHandler *>(t)->PhoneDTMF(key, state); });
}
void UsbPhoneFuncEvent(void *context, int32_t func, int32_t state)
{
    HandsetBridge::post(context,
                        [func, state](void *t) { static_cast<TUSBPhoneHandler *>(t)->PhoneFunc(func, state); });
}
} // namespace

TUSBPhoneHandler::TUSBPhoneHandler(Scheduler &scheduler, const std::string &programDir)
    : m_library(programDir, kPluginName), m_bridge(std::make_unique<HandsetBridge>(scheduler, this))
{
    // The bridge's context goes to the plug-in instead of this, so a late event cannot reach a
    // handler that is already destroyed.
    m_events = {m_bridge->context(), &UsbPhoneHookEvent, &UsbPhoneDtmfEvent, &UsbPhoneFuncEvent};
    OpenFirstDevice();
}

TUSBPhoneHandler::~TUSBPhoneHandler()
{
    if (m_active)
        if (auto close = reinterpret_cast<CloseDevice>(m_library.symbol("UsbPhone_CloseDevice")))
            close();
    // The device is closed first, so no more callbacks come; dropping the bridge then leaves any
    // task that is already posted with no handler to run.
    m_bridge.reset();
}

bool TUSBPhoneHandler::OpenFirstDevice()
{
    m_active = false;
    auto count = reinterpret_cast<GetCount>(m_library.symbol("UsbPhone_GetDeviceCount"));
    auto getId = reinterpret_cast<GetId>(m_library.symbol("UsbPhone_GetDeviceId"));
    auto open = reinterpret_cast<OpenDevice>(m_library.symbol("UsbPhone_OpenDevice"));
    if (!count || !getId || !open || count() <= 0)
        return false;
    char id[kHandsetMaxText] = {};
    // Devices are numbered from 1. The last byte of id is held back, so the zeroed buffer stays
    // terminated.
    if (getId(1, id, sizeof id - 1) != 0)
        return false;
    m_deviceId = HandsetCopyText(reinterpret_cast<intptr_t>(id));
    if (m_deviceId.empty() || open(m_deviceId.c_str(), &m_events) != 0)
        return false;
    m_active = true;
    return true;
}

void TUSBPhoneHandler::SetRinger(bool on)
{
    m_ringer = on;
    if (!m_active)
        return;
    if (auto setState = reinterpret_cast<SetState>(m_library.symbol("UsbPhone_SetState")))
        setState(8, on ? 0 : 1);
}

void TUSBPhoneHandler::PhoneHook(int32_t hook)
{
    if (OnHook)
        OnHook(*this, hook == 256);
}

void TUSBPhoneHandler::PhoneDTMF(int32_t key, int32_t state)
{
    // Only state 0 is acted on; other states are dropped.
    if (state != 0)
        return;
    std::string text;
    // Keys 512-521 are the digits 0-9, so 515 gives "3"; 526 is * and 527 is #. Any other key
    // still fires OnDtmfText, with an empty text.
    if (key >= 512 && key <= 521)
        text = std::string(1, static_cast<char>('0' + key - 512));
    else if (key == 526)
        text = "*";
    else if (key == 527)
        text = "#";
    if (OnDtmfText)
        OnDtmfText(*this, text);
}

void TUSBPhoneHandler::PhoneFunc(int32_t func, int32_t state)
{
    if (state != 0)
        return;
    if (func == 776 && OnCallKey)
        OnCallKey(*this, 776);
    else if (func == 774 && OnHook)
        OnHook(*this, false);
}
