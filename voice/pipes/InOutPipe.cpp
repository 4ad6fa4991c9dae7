// Pipe linking, format hand-over, activation, data path, proxy ring and dump files.
#include "voice/pipes/InOutPipe.h"

#include "core/text/Checksum.h"

#include <algorithm>
#include <ctime>
#include <fstream>
#include <thread>

namespace {
// A producer thread waits this long for a consumer list that someone else holds.
constexpr int kDeliveryLockMs = 100;
} // namespace

// Proxy ring -------------------------------------------------------------------------

unaDataProxyThread::~unaDataProxyThread()
{
    // Set before the stop, so PutBlock turns away new blocks while the thread winds down.
    m_closing.store(true);
    stop(-1);
}

// A single-producer ring: the write index names the last filled slot, and one slot always stays
// empty, so full (next equals read) differs from empty (read equals write). The thread starts on
// the first block, with both indexes reset. A block that finds the ring full is dropped, and 0 is
// returned.
uint32_t unaDataProxyThread::PutBlock(const uint8_t *data, uint32_t len, unavclInOutPipe *provider)
{
    if (m_closing.load() || len == 0)
        return 0;
    if (!isRunning()) {
        m_write.store(0);
        m_read.store(0);
        start(10000);
    }
    const int write = m_write.load(std::memory_order_relaxed);
    const int next = write + 1 == kSlots ? 0 : write + 1;
    if (next == m_read.load(std::memory_order_acquire))
        return 0; // full: the block is dropped
    Slot &slot = m_slots[next];
    slot.len = len;
    slot.provider = provider;
    // Slot buffers grow as needed and are reused, never shrunk; len keeps the block's real size.
    if (slot.buffer.size() < len)
        slot.buffer.resize(len);
    std::copy(data, data + len, slot.buffer.begin());
    // The release store publishes the slot's contents before the reader can see the new index.
    m_write.store(next, std::memory_order_release);
    m_event.set();
    return len;
}

void unaDataProxyThread::execute()
{
    while (!shouldStop()) {
        try {
            // The 50 ms wait bounds how long a stop request goes unnoticed when no block arrives.
            if (m_read.load() == m_write.load(std::memory_order_acquire))
                m_event.wait(50);
            while (!shouldStop() && m_read.load() != m_write.load(std::memory_order_acquire)) {
                const int read = m_read.load() + 1 == kSlots ? 0 : m_read.load() + 1;
                // The reader claims the slot before using it; the full check keeps the writer off
                // the slot at the read index.
                m_read.store(read, std::memory_order_release);
                Slot &slot = m_slots[read];
                // The in-byte count grows by what DoWrite took, while the dump records the whole
                // block.
                const uint32_t taken = m_pipe.DoWrite(slot.buffer.data(), slot.len, slot.provider);
                if (taken > 0)
                    m_pipe.m_inBytes.fetch_add(taken);
                m_pipe.appendDump(true, slot.buffer.data(), slot.len);
            }
        } catch (const std::exception &) {
            // One failed block must not end the proxy thread.
        }
    }
}

// Pipe -------------------------------------------------------------------------------

unavclInOutPipe::unavclInOutPipe(Scheduler *scheduler) : m_scheduler(scheduler) {}

unavclInOutPipe::~unavclInOutPipe() { destroyPipe(); }

// Runs once. The peers are unlinked from snapshots, since each Remove call edits the lists on both
// sides. The proxy is freed last under its mutex.
void unavclInOutPipe::destroyPipe()
{
    if (m_destroyed)
        return;
    m_destroyed = true;
    Close(kPipeTimeout);
    for (auto *p : providers())
        p->RemoveConsumer(this);
    for (auto *c : consumers())
        c->RemoveProvider(this);
    std::lock_guard<std::mutex> lock(m_proxyMutex);
    m_proxy.reset();
}

std::vector<unavclInOutPipe *> unavclInOutPipe::providers()
{
    TimedLockGuard guard(m_providersLock, -1);
    // A copy is returned so callers can walk it while links change.
    return m_providers;
}

std::vector<unavclInOutPipe *> unavclInOutPipe::consumers()
{
    TimedLockGuard guard(m_consumersLock, -1);
    return m_consumers;
}

bool unavclInOutPipe::Open() { return SetActiveTimeout(true, kPipeTimeout); }

// A time-out of 0 means the default pipe time-out.
void unavclInOutPipe::Close(int timeout) { SetActiveTimeout(false, timeout == 0 ? kPipeTimeout : timeout); }

void unavclInOutPipe::CloseAlone(int timeout)
{
    // Like Close, but consumers are not switched off along with this pipe.
    SetActiveTimeout(false, timeout == 0 ? kPipeTimeout : timeout, false);
}

bool unavclInOutPipe::active()
{
    // While loading, the requested state is reported; Loaded applies it later.
    if (m_loading)
        return m_requestedActive;
    return IsActive();
}

unavclInOutPipe *unavclInOutPipe::consumer()
{
    TimedLockGuard guard(m_consumersLock, -1);
    return m_consumers.empty() ? nullptr : m_consumers.front();
}

void unavclInOutPipe::setConsumer(unavclInOutPipe *value)
{
    TimedLockGuard guard(m_consumersLock, -1);
    unavclInOutPipe *first = m_consumers.empty() ? nullptr : m_consumers.front();
    // Only the first consumer is replaced; any others stay linked.
    if (first == value)
        return;
    if (first)
        RemoveConsumer(first);
    if (value)
        AddConsumer(value);
}

unavclInOutPipe *unavclInOutPipe::GetConsumer(int index)
{
    TimedLockGuard guard(m_consumersLock, -1);
    return index >= 0 && index < static_cast<int>(m_consumers.size()) ? m_consumers[index] : nullptr;
}

int unavclInOutPipe::consumerCount()
{
    TimedLockGuard guard(m_consumersLock, -1);
    return static_cast<int>(m_consumers.size());
}

int unavclInOutPipe::consumerIndex(unavclInOutPipe *pipe)
{
    TimedLockGuard guard(m_consumersLock, -1);
    auto it = std::find(m_consumers.begin(), m_consumers.end(), pipe);
    return it == m_consumers.end() ? -1 : static_cast<int>(it - m_consumers.begin());
}

int unavclInOutPipe::providerIndex(unavclInOutPipe *pipe)
{
    TimedLockGuard guard(m_providersLock, -1);
    auto it = std::find(m_providers.begin(), m_providers.end(), pipe);
    return it == m_providers.end() ? -1 : static_cast<int>(it - m_providers.begin());
}

// Links both ways: after adding c here it asks c to add this pipe as provider, which calls back
// here, finds c present and stops the recursion. Only a new link resets the checksum so the format
// is handed on again. With auto-activation it also brings consumers to this pipe's state,
// returning whether c matches it.
bool unavclInOutPipe::AddConsumer(unavclInOutPipe *c)
{
    if (!c)
        return false;
    bool added = false;
    {
        TimedLockGuard guard(m_consumersLock, -1);
        if (std::find(m_consumers.begin(), m_consumers.end(), c) == m_consumers.end()) {
            m_consumers.push_back(c);
            added = true;
        }
    }
    if (c->providerIndex(this) < 0)
        c->AddProvider(this);
    if (!added)
        return true;
    const bool isActive = active();
    resetFormatChecksum();
    HandFormatOn(isActive);
    if (!m_autoActivate)
        return true;
    PropagateActive(isActive, kPipeTimeout);
    return c->active() == isActive;
}

void unavclInOutPipe::RemoveConsumer(unavclInOutPipe *c)
{
    {
        TimedLockGuard guard(m_consumersLock, -1);
        std::erase(m_consumers, c);
    }
    // The check on the other side ends the mutual Remove calls after one round.
    if (c && c->providerIndex(this) >= 0)
        c->RemoveProvider(this);
}

void unavclInOutPipe::AddProvider(unavclInOutPipe *p)
{
    if (!p)
        return;
    {
        TimedLockGuard guard(m_providersLock, -1);
        if (std::find(m_providers.begin(), m_providers.end(), p) == m_providers.end())
            m_providers.push_back(p);
    }
    // Same two-way linking as AddConsumer, seen from the consumer's side.
    if (p->consumerIndex(this) < 0)
        p->AddConsumer(this);
}

void unavclInOutPipe::RemoveProvider(unavclInOutPipe *p)
{
    {
        TimedLockGuard guard(m_providersLock, -1);
        std::erase(m_providers, p);
    }
    if (p && p->consumerIndex(this) >= 0)
        p->RemoveConsumer(this);
}

// Sends the format record to every consumer unless its CRC-32 matches the last one sent, in which
// case true is returned without sending. The result is the AND of all consumers' results; ok is
// placed last so every consumer is called even after a failure.
bool unavclInOutPipe::HandFormatOn(bool flag)
{
    if (!m_isFormatProvider || consumerCount() == 0)
        return false;
    const std::vector<uint8_t> record = GetFormatRecord();
    if (record.empty())
        return false;
    uint32_t crc = 0xFFFFFFFFu;
    Crc32Update(record.data(), record.size(), crc);
    crc = ~crc;
    if (crc == m_formatChecksum.load())
        return true;
    m_formatChecksum.store(crc);
    bool ok = true;
    for (auto *c : consumers())
        ok = c->ApplyFormat(record.data(), static_cast<uint32_t>(record.size()), flag, this) && ok;
    return ok;
}

// The consumer lock is held while each consumer changes state, and each consumer propagates to its
// own consumers in turn.
void unavclInOutPipe::PropagateActive(bool requested, int timeout)
{
    if (!m_autoActivate)
        return;
    TimedLockGuard guard(m_consumersLock, -1);
    for (auto *c : m_consumers)
        c->SetActiveTimeout(requested, timeout);
}

// While loading, only the request is recorded. The activation lock is 0 when free, 1 while opening
// and -1 while closing. The format is handed on before an open so consumers are set up before data
// flows. The break ends the loop after one full attempt; only a busy activation lock or a gate not
// had in time goes round again, until the time-out passes or the state already matches. A negative
// time-out means no limit.
bool unavclInOutPipe::SetActiveTimeout(bool requested, int timeout, bool propagate)
{
    if (m_loading) {
        m_requestedActive = requested;
        return m_requestedActive;
    }
    const int32_t lockValue = requested ? 1 : -1;
    const long long start = steadyMs();
    do {
        int32_t expected = 0;
        if (!m_activationLock.compare_exchange_strong(expected, lockValue)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        TimedLockGuard gate(m_gate, timeout);
        if (!gate) {
            m_activationLock.store(0);
            continue;
        }
        if (requested)
            HandFormatOn(requested);
        if (active() != requested) {
            try {
                if (requested)
                    DoOpen();
                else
                    DoClose();
            } catch (const std::exception &) {
                // An open or close that throws leaves the state as it is; the loop retries.
            }
        }
        if (propagate)
            PropagateActive(requested, timeout);
        m_activationLock.store(0);
        break;
    } while ((timeout < 0 || steadyMs() - start <= timeout) && active() != requested);
    // A failed open is retried until the time-out, as a slow device may come up late.
    while (requested && m_retryFailedOpen.load() && !active() && (timeout >= 0 && steadyMs() - start <= timeout)) {
        // Retries run 20 ms apart and need a time-out of 0 or more, so a call with no limit never
        // enters this loop.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        int32_t expected = 0;
        if (!m_activationLock.compare_exchange_strong(expected, 1))
            continue;
        {
            TimedLockGuard gate(m_gate, timeout);
            if (gate && !active()) {
                try {
                    DoOpen();
                } catch (const std::exception &) {
                }
                if (active())
                    PropagateActive(true, timeout);
            }
        }
        m_activationLock.store(0);
    }
    return active();
}

bool unavclInOutPipe::OnNewData(uint8_t *data, uint32_t len, unavclInOutPipe *provider)
{
    if (!data || len == 0)
        return false;
    // The DSP callback gets the writable buffer before any consumer sees it.
    if (m_onDataDSP)
        m_onDataDSP(this, data, len);
    {
        // The consumer list is waited on for only 100 ms. If the lock is not had, this block
        // reaches no consumer but is still dumped, counted and reported. Inactive consumers are
        // skipped.
        TimedLockGuard guard(m_consumersLock, kDeliveryLockMs);
        if (guard)
            for (auto *c : m_consumers)
                if (c->active())
                    WriteInto(c, data, len, provider);
    }
    appendDump(false, data, len);
    m_outBytes.fetch_add(len);
    if (m_onDataAvailable)
        m_onDataAvailable(this, data, len);
    return true;
}

void unavclInOutPipe::WriteInto(unavclInOutPipe *c, uint8_t *data, uint32_t len, unavclInOutPipe *provider)
{
    (void)provider;
    // The proxy is made on first use under the consumer's proxy mutex. When one is used, the
    // consumer's in-byte count and input dump are done on the proxy thread.
    if (c->enableDataProxy()) {
        std::lock_guard<std::mutex> lock(c->m_proxyMutex);
        if (!c->m_proxy)
            c->m_proxy = std::make_unique<unaDataProxyThread>(*c);
        c->m_proxy->PutBlock(data, len, this);
        return;
    }
    const uint32_t taken = c->DoWrite(data, len, this);
    // The input dump records the whole block, even when DoWrite took less.
    c->appendDump(true, data, len);
    if (taken > 0)
        c->m_inBytes.fetch_add(taken);
}

bool unavclInOutPipe::ApplyFormat(const uint8_t *record, uint32_t len, bool restoreActive, unavclInOutPipe *)
{
    // A record shorter than 20 bytes is rejected.
    if (!record || len < 20)
        return false;
    // The base has no format of its own: it passes the record on.
    bool ok = true;
    for (auto *c : consumers())
        ok = c->ApplyFormat(record, len, restoreActive, this) && ok;
    return ok;
}

void unavclInOutPipe::Loaded()
{
    const bool wanted = m_requestedActive;
    // Loading is ended before Open, so Open acts instead of only recording the request.
    m_loading = false;
    if (wanted)
        Open();
}

void unavclInOutPipe::dumpHeader(const std::string &name, const char *what)
{
    // Opening in append mode creates the file if it is missing and keeps earlier logs.
    std::ofstream out(name, std::ios::app | std::ios::binary);
    if (!out)
        return;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof(stamp), "%Y-%m-%d %H:%M", &local);
    out << "\r\n--- Log " << what << ": " << stamp << " ---\r\n";
}

bool unavclInOutPipe::DoOpen()
{
    m_inBytes.store(0);
    m_outBytes.store(0);
    std::lock_guard<std::mutex> lock(m_dumpMutex);
    auto begin = [this](const std::string &name, std::atomic<bool> &flag) {
        // A name made only of spaces and tabs turns dumping off. Otherwise dumping is on only if
        // the file can be read after the header was written.
        const bool use = name.find_first_not_of(" \t") != std::string::npos;
        if (use)
            dumpHeader(name, "Started");
        flag.store(use && std::ifstream(name).good());
    };
    begin(m_dumpOutput, m_dumpingOutput);
    begin(m_dumpInput, m_dumpingInput);
    return true;
}

void unavclInOutPipe::DoClose()
{
    {
        std::lock_guard<std::mutex> lock(m_proxyMutex);
        // The proxy is stopped first, so it writes no input dump after the Stopped header.
        if (m_proxy)
            m_proxy->stop(-1);
    }
    std::lock_guard<std::mutex> lock(m_dumpMutex);
    if (m_dumpingOutput.exchange(false))
        dumpHeader(m_dumpOutput, "Stopped");
    if (m_dumpingInput.exchange(false))
        dumpHeader(m_dumpInput, "Stopped");
}

void unavclInOutPipe::appendDump(bool input, const uint8_t *data, uint32_t len)
{
    // The flag is read without the lock so the common no-dump case costs nothing; the file is
    // opened anew for each block.
    if (!(input ? m_dumpingInput.load() : m_dumpingOutput.load()))
        return;
    std::lock_guard<std::mutex> lock(m_dumpMutex);
    std::ofstream out(input ? m_dumpInput : m_dumpOutput, std::ios::app | std::ios::binary);
    out.write(reinterpret_cast<const char *>(data), len);
}
