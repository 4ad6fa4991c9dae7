#pragma once
// The common stream shape of the backends: a queue of headers served in order by one I/O
// thread. Subclasses move the data of one header (transfer) and say how they wait.

#include "platform/audio/WaveBackend.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class QueuedStream : public WaveStream {
public:
    QueuedStream(WaveDirection direction, const WavePcmSpec &pcmFormat, WaveCallback callback);
    ~QueuedStream() override;

    int add(WaveBufferHeader *header) override;
    int start() override;
    int reset() override;
    int close() override;
    uint64_t position() const override { return m_frames.load(); }

    WaveDirection direction() const { return m_direction; }
    const WavePcmSpec &pcmFormat() const { return m_spec; }
    size_t queuedCount();

protected:
    // Starts the I/O thread; subclasses call it at the end of their set-up.
    void startThread();
    // Moves one header's data; false when stopping interrupted it (the header is then
    // returned as it is). Runs on the I/O thread, without the queue lock.
    virtual bool transfer(WaveBufferHeader *header) = 0;
    // Completes a header: flags, position, callback.
    void complete(WaveBufferHeader *header);
    // True while the thread must give up the header it works on (close or reset).
    bool interrupted() const { return m_stop.load() || m_resetting.load(); }
    // Whether the I/O thread serves the queue by itself (false: a test drives it).
    virtual bool selfServed() const { return true; }
    // Takes the front header, or null.
    WaveBufferHeader *takeFront();
    // Takes the front header when take(header) says so, in one step with the look, so a
    // header added meanwhile cannot come before it; null otherwise.
    WaveBufferHeader *takeFrontIf(const std::function<bool(const WaveBufferHeader &)> &take);
    // Takes the header at a queue position, or null.
    WaveBufferHeader *takeAt(size_t index);
    uint32_t frameBytes() const { return m_spec.channels * (m_spec.bits / 8 ? m_spec.bits / 8 : 1); }

private:
    void run();

    WaveDirection m_direction;
    WavePcmSpec m_spec;
    WaveCallback m_callback;
    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::deque<WaveBufferHeader *> m_queue;
    bool m_started = false;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_resetting{false};
    WaveBufferHeader *m_busy = nullptr;
    std::atomic<bool> m_closed{false};
    std::atomic<uint64_t> m_frames{0};
    std::thread m_thread;
};
