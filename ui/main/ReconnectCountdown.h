#pragma once
// The ten-second countdown that logs in again after a session ended without the user's
// doing. The window owns the timer and calls Tick once a second; this class decides
// what each tick shows and when the login is tried. It logs in only with the stored
// user name and password, and counts down again and again while none are stored.

class TReconnectCountdown {
public:
    static constexpr int kSeconds = 10;

    struct Step {
        bool stop = false;          // nothing pending: the timer is switched off
        int shown = -1;             // the number of seconds to show, -1 for none
        bool login = false;         // log in with the stored credentials now
        bool reconnectText = false; // then the "reconnecting" progress text
    };

    // SetReconnect(true) / SetReconnect(false).
    void Start();
    void Stop() { m_pending = false; }
    // A successful login dialog starts afresh.
    void Reset();

    bool Pending() const { return m_pending; }
    int Count() const { return m_count; }

    // One timer tick; haveCredentials: the stored user name and password are both set.
    Step Tick(bool haveCredentials);

private:
    bool m_pending = false;
    int m_count = kSeconds;
};
