// Chunked memory queue.
#include "voice/base/ChunkQueue.h"

#include <algorithm>
#include <cstring>

// Copies the data into one new chunk, reusing a spare vector's storage when one exists. A zero
// size returns true without locking, and a lock timeout returns false. m_available grows under the
// lock after the push.
bool ChunkQueue::write(const void *data, size_t size, int timeoutMs)
{
    if (size == 0)
        return true;
    TimedLockGuard guard(m_lock, timeoutOf(timeoutMs));
    if (!guard)
        return false;
    std::vector<uint8_t> chunk;
    if (!m_spare.empty()) {
        chunk = std::move(m_spare.back());
        m_spare.pop_back();
    }
    chunk.assign(static_cast<const uint8_t *>(data), static_cast<const uint8_t *>(data) + size);
    m_chunks.push_back(std::move(chunk));
    m_available.fetch_add(size, std::memory_order_acq_rel);
    return true;
}

// Size 0 means the rest of the front chunk. Otherwise bytes are copied across chunks until size is
// reached or the queue is empty. For example, chunks of 5 and 3 bytes read with size 6 give 5 plus
// 1, leave m_frontOffset at 1 and return 6.
size_t ChunkQueue::read(void *buffer, size_t size, int timeoutMs)
{
    TimedLockGuard guard(m_lock, timeoutOf(timeoutMs));
    if (!guard || m_chunks.empty())
        return 0;
    if (size == 0)
        size = m_chunks.front().size() - m_frontOffset;
    auto *out = static_cast<uint8_t *>(buffer);
    size_t done = 0;
    while (done < size && !m_chunks.empty()) {
        auto &front = m_chunks.front();
        size_t take = std::min(size - done, front.size() - m_frontOffset);
        std::memcpy(out + done, front.data() + m_frontOffset, take);
        done += take;
        m_frontOffset += take;
        if (m_frontOffset == front.size()) {
            // Fully read chunks are kept for reuse by write, up to m_spareCount.
            if (m_spare.size() < m_spareCount)
                m_spare.push_back(std::move(front));
            m_chunks.pop_front();
            m_frontOffset = 0;
        }
    }
    m_available.fetch_sub(done, std::memory_order_acq_rel);
    return done;
}

size_t ChunkQueue::nextChunkSize()
{
    // The lock wait is m_lockTimeoutMs as stored, without timeoutOf.
    TimedLockGuard guard(m_lock, m_lockTimeoutMs);
    if (!guard || m_chunks.empty())
        return 0;
    return m_chunks.front().size() - m_frontOffset;
}

void ChunkQueue::clear()
{
    // Recycles chunks up to the spare limit, then resets the offset and the byte count.
    TimedLockGuard guard(m_lock, -1);
    while (!m_chunks.empty()) {
        if (m_spare.size() < m_spareCount)
            m_spare.push_back(std::move(m_chunks.front()));
        m_chunks.pop_front();
    }
    m_frontOffset = 0;
    m_available.store(0, std::memory_order_release);
}

void ChunkQueue::setSpareCount(size_t count)
{
    TimedLockGuard guard(m_lock, -1);
    m_spareCount = count;
    // Lowering the count drops the surplus spare buffers at once.
    if (m_spare.size() > count)
        m_spare.resize(count);
}
