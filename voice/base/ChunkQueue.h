#pragma once
// A chunked memory queue: writers append whole chunks, readers take bytes across chunk
// boundaries. Spent chunk buffers are kept for reuse so a steady stream allocates nothing.

#include "voice/base/Sync.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

class ChunkQueue {
public:
    explicit ChunkQueue(int lockTimeoutMs = 1000) : m_lockTimeoutMs(lockTimeoutMs) {}

    // Appends a chunk; false when the lock was not obtained within timeoutMs
    // (-2: the queue's own time-out).
    bool write(const void *data, size_t size, int timeoutMs = -2);
    // Takes up to size bytes; size 0 stands for the size of the next stored chunk.
    size_t read(void *buffer, size_t size, int timeoutMs = -2);
    size_t available() const { return m_available.load(std::memory_order_acquire); }
    size_t nextChunkSize();
    void clear();
    // How many spent chunk buffers are kept for reuse.
    void setSpareCount(size_t count);

private:
    int timeoutOf(int timeoutMs) const { return timeoutMs == -2 ? m_lockTimeoutMs : timeoutMs; }

    int m_lockTimeoutMs;
    TimedLock m_lock;
    std::deque<std::vector<uint8_t>> m_chunks;
    size_t m_frontOffset = 0;
    std::vector<std::vector<uint8_t>> m_spare;
    size_t m_spareCount = 7;
    std::atomic<size_t> m_available{0};
};
