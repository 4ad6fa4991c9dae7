// Worker thread start and stop with time-outs.
#include "voice/base/VoiceThread.h"

#include <pthread.h>
#include <sched.h>

VoiceThread::~VoiceThread()
{
    // Derived destructors have stopped the loop already; this only reaps the thread.
    if (m_thread.joinable()) {
        // Joining from the thread itself would throw, so a worker that destroys its own object
        // detaches instead.
        if (m_thread.get_id() == std::this_thread::get_id())
            m_thread.detach();
        else {
            askStop();
            m_thread.join();
        }
    }
}

bool VoiceThread::start(int timeoutMs)
{
    if (isRunning())
        return true;
    joinIfDone();
    // Assigning a new std::thread over a joinable one terminates the program, so start refuses
    // while an earlier thread is still unjoined.
    if (m_thread.joinable())
        return false; // an earlier loop has not ended yet
    m_stop.store(false, std::memory_order_release);
    m_started.reset();
    m_finished.reset();
    m_wake.reset();
    // The events are reset first so that signals from a previous run do not count; the flag is set
    // before the thread exists, so isRunning is true as soon as start returns.
    m_running.store(true, std::memory_order_release);
    m_thread = std::thread([this] { run(); });
    return m_started.wait(timeoutMs);
}

void VoiceThread::run()
{
    m_id.store(std::this_thread::get_id());
    m_started.set();
    execute();
    m_id.store(std::thread::id{});
    // Cleared before m_finished is set, so a stop() woken by that event sees the thread not
    // running and joins it.
    m_running.store(false, std::memory_order_release);
    m_finished.set();
}

void VoiceThread::askStop()
{
    m_stop.store(true, std::memory_order_release);
    m_wake.set();
}

bool VoiceThread::isCurrentThread() const { return m_id.load() == std::this_thread::get_id(); }

bool VoiceThread::stop(int timeoutMs)
{
    askStop();
    // The worker cannot wait for its own end, so it only leaves the flag set.
    if (isCurrentThread())
        return false;
    if (isRunning() && !m_finished.wait(timeoutMs))
        return false;
    joinIfDone();
    return true;
}

void VoiceThread::joinIfDone()
{
    if (m_thread.joinable() && !isRunning() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

bool VoiceThread::sleep(int ms)
{
    if (shouldStop())
        return false;
    // The wait returns early on askStop() or wake(), both of which set m_wake.
    m_wake.wait(ms);
    return !shouldStop();
}

void VoiceThread::raisePriority()
{
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_FIFO);
    // Uses the lowest real-time priority; the result is ignored, so a refusal leaves the thread as
    // it was.
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
}
