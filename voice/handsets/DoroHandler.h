#pragma once
// The Doro handset over the handset_k10xx.so plug-in: keys, yes and no. The library is
// let go on a timer after close, giving the plug-in time to stop its own thread.

#include "voice/handsets/HandsetLibrary.h"
#include "voice/handsets/HandsetPlugins.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TDoroHandler {
public:
    using TDigitEvent = std::function<void(uint16_t digit)>;
    using TNotifyEvent = std::function<void()>;

    static constexpr const char *kPluginName = "handset_k10xx.so";
    static constexpr int kNoticeKey = 0x07E9;
    static constexpr int kNoticeOther = 0x07EA;
    static constexpr int kUnloadDelayMs = 500;
    // Library state: -2 not loaded, -1 loaded, 1 opened, 0 closed.
    enum LibraryState { kNotLoaded = -2, kLoaded = -1, kOpened = 1, kClosed = 0 };

    TDoroHandler(Scheduler &scheduler, const std::string &programDir);
    // Closes; the library itself is released kUnloadDelayMs later on the scheduler.
    ~TDoroHandler();

    bool Active() const { return m_active; }
    int LibraryState() const { return m_state; }
    void Open();
    void Close();
    void HandleNotice(int32_t message, int32_t wParam);

    TDigitEvent OnDigit;
    TNotifyEvent OnYes;
    TNotifyEvent OnNo;

private:
    static void Callback(void *context, int32_t message, int32_t wParam);

    Scheduler &m_scheduler;
    std::shared_ptr<HandsetLibrary> m_library;
    std::unique_ptr<HandsetBridge> m_bridge;
    ZelvoOpenHid m_openHid = nullptr;
    ZelvoCloseHid m_closeHid = nullptr;
    int m_state = kNotLoaded;
    bool m_active = false;
};
