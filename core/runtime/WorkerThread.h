#pragma once
// The one worker thread of ours: a std::thread with a stop flag, a wake descriptor that
// interrupts its wait for work, and a hand-over of results to the owning (main) thread. Each start
// is a new run with its own generation; what a run posted is dropped on arrival once that
// run was stopped or replaced, so a replaced connection never speaks for the next one.
// The worker never blocks on the owning thread, every wait in it is bounded, and a stop
// asked for from inside the worker only sets the flag.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

class ThreadEventReceiver;

class WorkerThread {
public:
    // The longest single wait inside the worker: a wait "until something happens" is cut
    // into slices of this length, so no wait hangs on one wake-up alone.
    static constexpr int kMaxWaitSliceMs = 60000;

    // Made, started, stopped and destroyed on the owning thread, whose event loop runs
    // what the worker posts.
    WorkerThread();
    // Stops and joins the run; what it posted and was not run yet is dropped.
    ~WorkerThread();
    WorkerThread(const WorkerThread &) = delete;
    WorkerThread &operator=(const WorkerThread &) = delete;

    // Runs body on a new thread as a new run; a run that still exists is stopped and
    // joined first. False, with nothing running, when the thread or the wake descriptor
    // cannot be made.
    bool start(std::function<void()> body);
    // Asks the run to end, wakes it and waits for it; from inside the worker it only
    // asks. What the run posted and was not run yet is dropped. Nothing without a run.
    void stop();
    // Waits for a run that ends by itself (it has posted its last item or is about to),
    // then drops what it posted, as stop does. Owning thread only.
    void join();
    // Sets the stop flag and wakes the worker; any thread.
    void requestStop();
    // A run exists: started and not yet stopped or joined.
    bool running() const { return m_thread.joinable(); }

    // Worker side (and any thread).
    bool stopRequested() const { return m_stop.load(); }
    // Interrupts the worker's current or next wait without asking it to stop.
    void wake();
    // Waits for a wake, a stop or timeoutMs (below 0: one slice); the wake is consumed.
    // True when woken or asked to stop, false when the time ran out.
    bool waitForWake(int timeoutMs);
    // Hands fn to the owning thread, where it runs unless this run has been stopped or
    // replaced by then. Called from the worker.
    void post(std::function<void()> fn);

private:
    class Call;
    void deliver(uint64_t generation, const std::function<void()> &fn) const;

    std::unique_ptr<ThreadEventReceiver> m_receiver;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    int m_wakeFd = -1;
    uint64_t m_generation = 0;    // owning thread: the run whose posts count
    uint64_t m_runGeneration = 0; // set before each run starts, read by the worker
};
