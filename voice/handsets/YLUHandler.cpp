// The YL handset: controls out, notices in.
#include "voice/handsets/YLUHandler.h"

namespace {
// One display mode is shared by all handlers and is 0 until a mode is set. ShowIncomingCall and
// ShowOutgoingCall act only from idle, and notices 11 and 12 read it.
int g_ylDisplayMode = 0;
}

int TYLUHandler::DisplayMode() { return g_ylDisplayMode; }
void TYLUHandler::ResetDisplayMode() { g_ylDisplayMode = 0; }

TYLUHandler::TYLUHandler(Scheduler &scheduler, const std::string &programDir)
    : m_library(programDir, kPluginName), m_bridge(std::make_unique<HandsetBridge>(scheduler, this))
{
    // Null when the library or the symbol is missing; Open and every control then do nothing.
    m_ioControl = reinterpret_cast<ZelvoYlDeviceIoControl>(m_library.symbol("YL_DeviceIoControl"));
}

TYLUHandler::~TYLUHandler()
{
    Close();
    // After close the plug-in calls back no more; the bridge goes first all the same,
    // so a late notice finds nothing.
    m_bridge.reset();
}

void TYLUHandler::Control(uint32_t code, const void *buffer, uint32_t length)
{
    if (m_ioControl)
        m_ioControl(code, const_cast<void *>(buffer), length, nullptr, 0);
}

// Runs on a plug-in thread. Only notices 1 and 10 carry a text, which is copied from lParam here;
// for the rest the text stays empty and lParam travels as a plain value.
void TYLUHandler::Callback(void *context, int32_t wParam, intptr_t lParam)
{
    // Texts live only during the call: copy them here, bounded, and post the copy.
    std::string text = wParam == 1 || wParam == 10 ? HandsetCopyText(lParam) : std::string();
    HandsetBridge::post(context, [wParam, lParam, text = std::move(text)](void *target) {
        static_cast<TYLUHandler *>(target)->HandleNotice(wParam, lParam, text);
    });
}

void TYLUHandler::Open()
{
    if (!m_ioControl)
        return;
    // The bridge's context goes to the plug-in instead of this, so a notice that arrives after
    // destruction is posted to nobody.
    ZelvoYlRegistration registration{&TYLUHandler::Callback, m_bridge->context()};
    m_ioControl(0, &registration, sizeof registration, nullptr, 0);
}

void TYLUHandler::Close()
{
    m_active = false;
    Control(0xFFFF);
}

void TYLUHandler::SetIdleMode()
{
    g_ylDisplayMode = kModeIdle;
    Control(4097);
}

void TYLUHandler::ResetToIdle()
{
    // Sends the idle control, then SetIdleMode records idle and sends it again.
    Control(4097);
    SetIdleMode();
}

void TYLUHandler::SetTalkMode()
{
    g_ylDisplayMode = kModeTalking;
    Control(4102);
}

void TYLUHandler::ShowIncomingCall(const std::string &text)
{
    // Only from idle: a second call, or a call while talking, leaves both display and mode as they
    // are.
    if (g_ylDisplayMode != kModeIdle)
        return;
    g_ylDisplayMode = kModeIncoming;
    Control(4099, text.data(), static_cast<uint32_t>(text.size()));
}

void TYLUHandler::ShowOutgoingCall(const std::string &text)
{
    if (g_ylDisplayMode != kModeIdle)
        return;
    g_ylDisplayMode = kModeOutgoing;
    Control(4100, text.data(), static_cast<uint32_t>(text.size()));
}

void TYLUHandler::SetRing(bool on)
{
    const uint8_t value = on ? 1 : 0;
    Control(4104, &value, 1);
}

void TYLUHandler::SetDisplayNumber(const std::string &text)
{
    Control(260, text.data(), static_cast<uint32_t>(text.size()));
}

void TYLUHandler::HandleNotice(int32_t wParam, intptr_t lParam, const std::string &text)
{
    switch (wParam) {
    case 1:
        m_active = true;
        if (OnMessage)
            OnMessage(text);
        break;
    case 10:
        m_number = text;
        if (OnMessage)
            OnMessage(text);
        if (OnNumChange)
            OnNumChange(text);
        break;
    case 11: {
        int digit = -1;
        // Key codes 128-137 are the digits 0-9, so 131 gives 3; 20, 139, 140, 141 and 142 map to
        // 10, 11, 12, 60 and 50. Key 145 is no digit and acts as yes only in idle or incoming
        // mode.
        if (lParam >= 128 && lParam <= 137)
            digit = static_cast<int>(lParam - 128);
        else if (lParam == 20)
            digit = 10;
        else if (lParam == 139)
            digit = 11;
        else if (lParam == 140)
            digit = 12;
        else if (lParam == 141)
            digit = 60;
        else if (lParam == 142)
            digit = 50;
        if (digit >= 0) {
            if (OnDigit)
                OnDigit(static_cast<uint16_t>(digit));
        } else if (lParam == 145 && (g_ylDisplayMode == kModeIdle || g_ylDisplayMode == kModeIncoming) && OnYes) {
            OnYes();
        }
        break;
    }
    // A yes notice counts only while an incoming call is shown, though key 145 also accepts idle.
    case 12:
        if (g_ylDisplayMode == kModeIncoming && OnYes)
            OnYes();
        break;
    case 13:
        if (OnNo)
            OnNo();
        break;
    case 14: Control(4115); break;
    case 15: Control(4114); break;
    case -1:
        m_active = false;
        // Error 183 only marks the handset inactive and reports it; any other error also closes
        // the plug-in.
        if (lParam == 183) {
            if (OnMessage)
                OnMessage("Open by other device");
        } else {
            Control(0xFFFF);
            if (OnMessage)
                OnMessage("OTHER ERROR");
        }
        break;
    default: break;
    }
}
