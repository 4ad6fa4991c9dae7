// The Doro handset: open, close and the key notices.
#include "voice/handsets/DoroHandler.h"

#include <vector>

namespace {
// Libraries waiting out their delay before being let go, with their timers (module
// state, as the library is the module's).
struct DoroPendingUnload {
    // Shared, so the delayed release is the only place the library is finally let go.
    std::shared_ptr<HandsetLibrary> library;
    std::unique_ptr<Scheduler::Timer> timer;
};
// Each entry stays here until the posted erase, which keeps the raw pointer captured by its timer
// valid.
std::vector<std::unique_ptr<DoroPendingUnload>> g_doroPendingUnloads;
} // namespace

TDoroHandler::TDoroHandler(Scheduler &scheduler, const std::string &programDir)
    : m_scheduler(scheduler), m_library(std::make_shared<HandsetLibrary>(programDir, kPluginName)),
      m_bridge(std::make_unique<HandsetBridge>(scheduler, this))
{
    // A library that failed to load is never opened and needs no delayed release.
    m_state = m_library->isLoaded() ? kLoaded : kNotLoaded;
}

TDoroHandler::~TDoroHandler()
{
    if (m_active)
        Close();
    // Destroying the bridge first unregisters it, so any notice posted for this handler is dropped
    // instead of reaching a destroyed object.
    m_bridge.reset();
    // Open sets kNotLoaded after an unload, so that case also skips the delay.
    if (m_state == kNotLoaded)
        return;
    auto pending = std::make_unique<DoroPendingUnload>();
    auto *raw = pending.get();
    raw->library = std::move(m_library);
    Scheduler *scheduler = &m_scheduler;
    // At expiry the library goes; the entry with its timer is dropped from a posted call,
    // outside the timer's own callback.
    raw->timer = m_scheduler.singleShotTimer([raw, scheduler] {
        raw->library.reset();
        scheduler->post(
            [raw] { std::erase_if(g_doroPendingUnloads, [raw](const auto &entry) { return entry.get() == raw; }); });
    });
    raw->timer->start(kUnloadDelayMs);
    g_doroPendingUnloads.push_back(std::move(pending));
}

void TDoroHandler::Callback(void *context, int32_t message, int32_t wParam)
{
    // The plug-in's context is the bridge id. HandleNotice therefore runs from the scheduler, and
    // only while the bridge is registered.
    HandsetBridge::post(context, [message, wParam](void *target) {
        static_cast<TDoroHandler *>(target)->HandleNotice(message, wParam);
    });
}

void TDoroHandler::Open()
{
    if (!m_library || !m_library->isLoaded())
        return;
    m_openHid = reinterpret_cast<ZelvoOpenHid>(m_library->symbol("OpenHid"));
    m_closeHid = reinterpret_cast<ZelvoCloseHid>(m_library->symbol("CloseHid"));
    // Without OpenHid the library is released at once. The kNotLoaded state then makes the
    // destructor skip the delayed release.
    if (!m_openHid) {
        m_library->unload();
        m_state = kNotLoaded;
        return;
    }
    // OpenHid returning 0 means success. On any other result the handler stays inactive and its
    // state is unchanged.
    if (m_openHid(&TDoroHandler::Callback, m_bridge->context(), -1) == 0) {
        m_active = true;
        m_state = kOpened;
    }
}

void TDoroHandler::Close()
{
    m_active = false;
    // The handler is marked inactive even when CloseHid is missing. In that case the state stays
    // as it was.
    if (m_library && m_library->isLoaded() && m_closeHid) {
        m_closeHid();
        m_state = kClosed;
    }
}

void TDoroHandler::HandleNotice(int32_t message, int32_t wParam)
{
    if (message != kNoticeKey)
        return;
    int digit = -1;
    // Mapping: wParam 0–9 gives digits 0–9, 11–14 give 10–13, and 17 gives 14. For example, 12
    // gives digit 11. 15 is OnNo, 16 is OnYes, and anything else, including 10, is ignored.
    if (wParam >= 0 && wParam <= 9)
        digit = wParam;
    else if (wParam >= 11 && wParam <= 14)
        digit = wParam - 1;
    else if (wParam == 17)
        digit = 14;
    if (digit >= 0) {
        if (OnDigit)
            OnDigit(static_cast<uint16_t>(digit));
    } else if (wParam == 15) {
        if (OnNo)
            OnNo();
    } else if (wParam == 16) {
        if (OnYes)
            OnYes();
    }
}
