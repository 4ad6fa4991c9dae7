#pragma once
// A worker thread with a stop flag, a wake-able sleep and start/stop time-outs. Derived
// classes put their loop in execute() and must call stop() in their own destructor, so
// that the loop never runs against a half-destroyed object.

#include "voice/base/Sync.h"

#include <atomic>
#include <thread>

class VoiceThread {
public:
    VoiceThread() = default;
    virtual ~VoiceThread();
    VoiceThread(const VoiceThread &) = delete;
    VoiceThread &operator=(const VoiceThread &) = delete;

    // Starts the loop; true once execute() has begun within timeoutMs.
    bool start(int timeoutMs = 10000);
    // Asks the loop to end and waits up to timeoutMs (-1: no limit). Asked from the
    // worker itself it only sets the flag. True when the thread is no longer running.
    bool stop(int timeoutMs);
    void askStop();
    bool shouldStop() const { return m_stop.load(std::memory_order_acquire); }
    bool isRunning() const { return m_running.load(std::memory_order_acquire); }
    bool isCurrentThread() const;
    // Sleeps up to ms or until askStop()/wake(); false when a stop was asked.
    bool sleep(int ms);
    void wake() { m_wake.set(); }
    // Guards state that the loop and its owner share (formats, queues).
    TimedLock &threadLock() { return m_threadLock; }
    // Raises the thread to a real-time class where the system allows it; kept quiet
    // where it does not (ordinary users normally may not).
    static void raisePriority();

protected:
    virtual void execute() = 0;

private:
    void run();
    void joinIfDone();

    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_running{false};
    std::atomic<std::thread::id> m_id{};
    AutoResetEvent m_started;
    AutoResetEvent m_finished;
    AutoResetEvent m_wake;
    TimedLock m_threadLock;
};
