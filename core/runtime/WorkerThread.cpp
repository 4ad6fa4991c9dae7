// Shared worker thread; see WorkerThread.h.
#include "core/runtime/WorkerThread.h"

#include "core/runtime/FaultGuard.h"

#include "core/runtime/ThreadEventData.h"

#include <QtGlobal>

#include <algorithm>
#include <exception>
#include <system_error>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

// What a run posts: runs fn on the owning thread when the run still counts there. The
// receiver dies with the WorkerThread, and Qt frees its pending items unrun then, so
// the owner is alive whenever this runs.
class WorkerThread::Call final : public TThreadEventData {
public:
    Call(const WorkerThread *worker, uint64_t generation, std::function<void()> fn)
        : m_worker(worker), m_generation(generation), m_fn(std::move(fn))
    {}
    void Handle() override { m_worker->deliver(m_generation, m_fn); }

private:
    const WorkerThread *m_worker;
    uint64_t m_generation;
    std::function<void()> m_fn;
};

WorkerThread::WorkerThread() : m_receiver(std::make_unique<ThreadEventReceiver>()) {}

WorkerThread::~WorkerThread()
{
    stop();
    // Destroying the receiver frees whatever the last run posted and was not run yet.
    m_receiver.reset();
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

bool WorkerThread::start(std::function<void()> body)
{
    stop();
    if (m_wakeFd < 0) {
        m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (m_wakeFd < 0)
            return false;
    } else {
        // A wake meant for the previous run must not cut the first wait of this one short.
        uint64_t count = 0;
        [[maybe_unused]] const ssize_t n = ::read(m_wakeFd, &count, sizeof count);
    }
    m_stop = false;
    m_runGeneration = m_generation;
    try {
        // The boundary of the worker's loop: a fault ends the run, the program goes on.
        m_thread = std::thread([body = std::move(body)] { RunGuarded("worker thread", body); });
    } catch (const std::system_error &) {
        return false;
    }
    return true;
}

void WorkerThread::stop()
{
    if (m_thread.joinable() && m_thread.get_id() == std::this_thread::get_id()) {
        requestStop();
        return;
    }
    if (m_thread.joinable())
        requestStop();
    join();
}

void WorkerThread::join()
{
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
    // From now on nothing the ended run posted counts.
    ++m_generation;
}

void WorkerThread::requestStop()
{
    m_stop = true;
    wake();
}

void WorkerThread::wake()
{
    if (m_wakeFd < 0)
        return;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(m_wakeFd, &one, sizeof one);
}

bool WorkerThread::waitForWake(int timeoutMs)
{
    if (m_stop)
        return true;
    pollfd wakeFd{m_wakeFd, POLLIN, 0};
    const int slice = timeoutMs < 0 ? kMaxWaitSliceMs : std::min(timeoutMs, kMaxWaitSliceMs);
    if (::poll(&wakeFd, 1, slice) <= 0)
        return m_stop;
    uint64_t wakes = 0;
    [[maybe_unused]] const ssize_t n = ::read(m_wakeFd, &wakes, sizeof wakes);
    return true;
}

void WorkerThread::post(std::function<void()> fn)
{
    PostThreadEvent(m_receiver.get(), kThreadEventMessage,
                    std::make_unique<Call>(this, m_runGeneration, std::move(fn)));
}

void WorkerThread::deliver(uint64_t generation, const std::function<void()> &fn) const
{
    if (generation == m_generation && fn)
        fn();
}
