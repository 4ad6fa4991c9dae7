#pragma once
// The YL USB handset over the handset_ylu.so plug-in: display modes, ring and the
// notices of keys, hook and number. Notices reach the main thread through the Scheduler.

#include "voice/handsets/HandsetLibrary.h"
#include "voice/handsets/HandsetPlugins.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TYLUHandler {
public:
    using TDigitEvent = std::function<void(uint16_t digit)>;
    using TStringEvent = std::function<void(const std::string &text)>;
    using TNotifyEvent = std::function<void()>;

    static constexpr const char *kPluginName = "handset_ylu.so";
    // Display modes shared by every handler, as the handset has one display.
    static constexpr int kModeIdle = 1, kModeIncoming = 2, kModeOutgoing = 4, kModeTalking = 16;

    TYLUHandler(Scheduler &scheduler, const std::string &programDir);
    ~TYLUHandler();

    bool Active() const { return m_active; }
    bool IsLoaded() const { return m_library.isLoaded(); }
    int RecVolume() const { return 0; }
    void SetRecVolume(int) {}
    static int DisplayMode();
    static void ResetDisplayMode(); // back to "nothing set yet" (program start)

    void Open();
    void Close();
    void SetIdleMode();
    void ResetToIdle();
    void SetTalkMode();
    void ShowIncomingCall(const std::string &text);
    void ShowOutgoingCall(const std::string &text);
    void SetRing(bool on);
    void SetDisplayNumber(const std::string &text);
    const std::string &NumberText() const { return m_number; }

    // A notice of the plug-in, on the main thread.
    void HandleNotice(int32_t wParam, intptr_t lParam, const std::string &text);

    TDigitEvent OnDigit;
    TStringEvent OnNumChange;
    TStringEvent OnMessage;
    TNotifyEvent OnYes;
    TNotifyEvent OnNo;

private:
    void Control(uint32_t code, const void *buffer = nullptr, uint32_t length = 0);
    static void Callback(void *context, int32_t wParam, intptr_t lParam);

    HandsetLibrary m_library;
    ZelvoYlDeviceIoControl m_ioControl = nullptr;
    std::unique_ptr<HandsetBridge> m_bridge;
    bool m_active = false;
    std::string m_number;
};
