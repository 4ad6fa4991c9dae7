// The reconnect countdown; see ReconnectCountdown.h.
#include "ui/main/ReconnectCountdown.h"

void TReconnectCountdown::Start()
{
    m_count = kSeconds;
    m_pending = true;
}

void TReconnectCountdown::Reset()
{
    m_count = kSeconds;
    m_pending = false;
}

TReconnectCountdown::Step TReconnectCountdown::Tick(bool haveCredentials)
{
    Step step;
    if (!m_pending) {
        step.stop = true;
        return step;
    }
    if (m_count > 0) {
        step.shown = m_count--;
        return step;
    }
    // Round again: show the full count at once and try the login.
    m_count = kSeconds;
    step.shown = m_count--;
    step.login = haveCredentials;
    step.reconnectText = true;
    return step;
}
