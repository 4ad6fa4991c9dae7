// Header queue and I/O thread shared by the backends.
#include "platform/audio/QueuedStream.h"

#include <chrono>

QueuedStream::QueuedStream(WaveDirection direction, const WavePcmSpec &pcmFormat, WaveCallback callback)
    : m_direction(direction), m_spec(pcmFormat), m_callback(std::move(callback))
{
    // Playback starts with the first header; capture waits for start().
    m_started = direction == WaveDirection::Playback;
}

QueuedStream::~QueuedStream() { close(); }

void QueuedStream::startThread()
{
    if (selfServed())
        m_thread = std::thread([this] { run(); });
}

int QueuedStream::add(WaveBufferHeader *header)
{
    if (!header || !header->data || m_closed.load())
        return kWaveErrInvalidParam;
    header->flags.fetch_and(~kWaveHeaderDone);
    header->flags.fetch_or(kWaveHeaderInQueue);
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_queue.push_back(header);
    }
    m_cond.notify_all();
    return kWaveOk;
}

int QueuedStream::start()
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_started = true;
    }
    m_cond.notify_all();
    return kWaveOk;
}

size_t QueuedStream::queuedCount()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_queue.size();
}

WaveBufferHeader *QueuedStream::takeFront() { return takeAt(0); }

WaveBufferHeader *QueuedStream::takeFrontIf(const std::function<bool(const WaveBufferHeader &)> &take)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_queue.empty() || !take(*m_queue.front()))
        return nullptr;
    auto *header = m_queue.front();
    m_queue.pop_front();
    return header;
}

WaveBufferHeader *QueuedStream::takeAt(size_t index)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (index >= m_queue.size())
        return nullptr;
    auto *header = m_queue[index];
    m_queue.erase(m_queue.begin() + static_cast<long>(index));
    return header;
}

void QueuedStream::complete(WaveBufferHeader *header)
{
    const uint32_t bytes = m_direction == WaveDirection::Capture ? header->bytesRecorded : header->bufferLength;
    m_frames.fetch_add(bytes / frameBytes());
    // One atomic step: the owner may free the header as soon as it sees it out of the
    // queue, so nothing here touches it afterwards.
    uint32_t flags = header->flags.load();
    while (!header->flags.compare_exchange_weak(flags, (flags & ~kWaveHeaderInQueue) | kWaveHeaderDone)) {
    }
    if (m_callback)
        m_callback(WaveNotice::Done, header);
}

int QueuedStream::reset()
{
    std::deque<WaveBufferHeader *> returned;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_resetting.store(true);
        // The header being filled or played is returned by the I/O thread itself as soon
        // as transfer() sees the reset; then nothing touches the others any more.
        if (!(m_thread.joinable() && m_thread.get_id() == std::this_thread::get_id()))
            m_cond.wait_for(lock, std::chrono::seconds(2), [this] { return m_busy == nullptr; });
        returned.swap(m_queue);
        m_resetting.store(false);
    }
    m_cond.notify_all();
    for (auto *header : returned)
        complete(header);
    return kWaveOk;
}

int QueuedStream::close()
{
    if (m_closed.exchange(true))
        return kWaveOk;
    {
        // Set under the lock: the I/O thread may have just found the flag clear and be
        // about to wait, and a notice given before it waits would be lost.
        std::lock_guard<std::mutex> guard(m_mutex);
        m_stop.store(true);
    }
    m_cond.notify_all();
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
    if (m_callback)
        m_callback(WaveNotice::Closed, nullptr);
    return kWaveOk;
}

void QueuedStream::run()
{
    for (;;) {
        WaveBufferHeader *header = nullptr;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_cond.wait(lock,
                        [this] { return m_stop.load() || (m_started && !m_resetting.load() && !m_queue.empty()); });
            if (m_stop.load())
                return;
            header = m_queue.front();
            m_busy = header;
        }
        transfer(header);
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_busy = nullptr;
            if (!m_queue.empty() && m_queue.front() == header)
                m_queue.pop_front();
            else
                header = nullptr; // reset() took it already
        }
        m_cond.notify_all();
        if (header)
            complete(header);
    }
}
