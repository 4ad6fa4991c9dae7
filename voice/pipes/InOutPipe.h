#pragma once
// The media pipe base: a pipe owns one worker, takes blocks from its providers, hands
// what its worker produces to its consumers, passes its format record down the chain and
// switches its consumers on and off with itself. Every wait is bounded.

#include "core/runtime/Scheduler.h"
#include "voice/base/Sync.h"
#include "voice/base/VoiceThread.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class unavclInOutPipe;

using unavclPipeDataEvent = std::function<void(unavclInOutPipe *sender, uint8_t *data, uint32_t len)>;

// The activation time-out of pipes (ms); AddConsumer and the active setter use it.
constexpr int kPipeTimeout = 3000;

// Blocks written into a pipe with enableDataProxy go through this ring to the pipe's own
// thread. Single producer, single consumer; 40 slots hold at most 39 blocks.
class unaDataProxyThread : public VoiceThread {
public:
    static constexpr int kSlots = 40;
    explicit unaDataProxyThread(unavclInOutPipe &pipe) : m_pipe(pipe) {}
    ~unaDataProxyThread() override;
    // Bytes taken (0: dropped because the ring is full or closing).
    uint32_t PutBlock(const uint8_t *data, uint32_t len, unavclInOutPipe *provider);

protected:
    void execute() override;

private:
    struct Slot {
        uint32_t len = 0;
        unavclInOutPipe *provider = nullptr;
        std::vector<uint8_t> buffer;
    };
    unavclInOutPipe &m_pipe;
    Slot m_slots[kSlots];
    std::atomic<int> m_write{0}, m_read{0};
    std::atomic<bool> m_closing{false};
    AutoResetEvent m_event;
};

class unavclInOutPipe {
public:
    explicit unavclInOutPipe(Scheduler *scheduler = nullptr);
    virtual ~unavclInOutPipe();
    unavclInOutPipe(const unavclInOutPipe &) = delete;
    unavclInOutPipe &operator=(const unavclInOutPipe &) = delete;

    bool Open();
    void Close(int timeout = 0);
    // Closes this pipe alone: its queued data is dropped and nothing more comes out of
    // it, while its consumers stay open (a rewired stage leaving a running chain).
    void CloseAlone(int timeout = 0);
    bool SetActiveTimeout(bool requested, int timeout, bool propagate = true);
    bool active();
    void setActive(bool value) { SetActiveTimeout(value, kPipeTimeout); }

    unavclInOutPipe *consumer();
    void setConsumer(unavclInOutPipe *value);
    unavclInOutPipe *GetConsumer(int index);
    int consumerCount();
    int consumerIndex(unavclInOutPipe *pipe);
    int providerIndex(unavclInOutPipe *pipe);
    // Links c after this pipe; true when c ends up in this pipe's state within the pipe
    // time-out (a consumer that cannot open reports false instead of holding the caller).
    virtual bool AddConsumer(unavclInOutPipe *c);
    virtual void RemoveConsumer(unavclInOutPipe *c);
    virtual void AddProvider(unavclInOutPipe *p);
    virtual void RemoveProvider(unavclInOutPipe *p);

    // Published properties.
    std::string dumpInput() const { return m_dumpInput; }
    void setDumpInput(const std::string &v) { m_dumpInput = v; }
    std::string dumpOutput() const { return m_dumpOutput; }
    void setDumpOutput(const std::string &v) { m_dumpOutput = v; }
    bool isFormatProvider() const { return m_isFormatProvider; }
    void setIsFormatProvider(bool v) { m_isFormatProvider = v; }
    bool autoActivate() const { return m_autoActivate; }
    void setAutoActivate(bool v) { m_autoActivate = v; }
    // Whether an open that failed is tried again until the activation time-out, for a
    // device that comes up late (the default). A pipe that the main loop opens is set not
    // to: its open then fails at once instead of holding the loop for the time-out, and
    // the caller decides what a failed open means.
    bool retryFailedOpen() const { return m_retryFailedOpen.load(); }
    void setRetryFailedOpen(bool v) { m_retryFailedOpen.store(v); }
    bool enableDataProxy() const { return m_enableDataProxy.load(); }
    void setEnableDataProxy(bool v) { m_enableDataProxy.store(v); }
    void setOnDataAvailable(unavclPipeDataEvent h) { m_onDataAvailable = std::move(h); }
    void setOnDataDSP(unavclPipeDataEvent h) { m_onDataDSP = std::move(h); }

    uint64_t inBytes() const { return m_inBytes.load(); }
    uint64_t outBytes() const { return m_outBytes.load(); }
    // Component loading: while loading, the active setter only stores the wish; Loaded()
    // then opens the pipe when it was asked to.
    void setLoading(bool v) { m_loading = v; }
    virtual void Loaded();
    // Format records from pipes of this machine may choose the codec driver and library;
    // records that came over the network never do.
    virtual bool isLocalFormatSource() const { return false; }
    virtual int64_t GetPosition() { return 0; }

    virtual uint32_t DoWrite(const uint8_t *data, uint32_t len, unavclInOutPipe *provider) = 0;
    virtual uint32_t DoRead(uint8_t *buffer, uint32_t len) = 0;
    virtual uint32_t GetAvailableDataLen(int direction) = 0;
    virtual bool ApplyFormat(const uint8_t *record, uint32_t len, bool restoreActive, unavclInOutPipe *provider);

protected:
    virtual bool DoOpen();
    virtual void DoClose();
    virtual bool IsActive() = 0;
    virtual bool EnterDevice(int timeout) = 0;
    virtual void LeaveDevice() = 0;
    virtual bool OnNewData(uint8_t *data, uint32_t len, unavclInOutPipe *provider);
    virtual std::vector<uint8_t> GetFormatRecord() { return {}; }

    bool HandFormatOn(bool flag);
    void PropagateActive(bool requested, int timeout);
    void resetFormatChecksum() { m_formatChecksum.store(0); }
    // Unlinks and closes; every derived destructor calls it first, while its worker exists.
    void destroyPipe();
    std::vector<unavclInOutPipe *> providers();
    std::vector<unavclInOutPipe *> consumers();
    Scheduler *scheduler() const { return m_scheduler; }
    void appendDump(bool input, const uint8_t *data, uint32_t len);

private:
    friend class unaDataProxyThread;
    void WriteInto(unavclInOutPipe *c, uint8_t *data, uint32_t len, unavclInOutPipe *provider);
    void dumpHeader(const std::string &name, const char *what);

    Scheduler *m_scheduler;
    TimedLock m_consumersLock, m_providersLock, m_gate;
    std::vector<unavclInOutPipe *> m_consumers, m_providers;
    std::atomic<int32_t> m_activationLock{0};
    bool m_loading = false;
    bool m_requestedActive = false;
    std::atomic<uint32_t> m_formatChecksum{0};
    std::atomic<uint64_t> m_inBytes{0}, m_outBytes{0};
    std::string m_dumpInput, m_dumpOutput;
    std::atomic<bool> m_dumpingInput{false}, m_dumpingOutput{false};
    std::mutex m_dumpMutex;
    bool m_isFormatProvider = false;
    bool m_autoActivate = true;
    std::atomic<bool> m_enableDataProxy{false};
    std::atomic<bool> m_retryFailedOpen{true};
    unavclPipeDataEvent m_onDataAvailable, m_onDataDSP;
    std::unique_ptr<unaDataProxyThread> m_proxy;
    std::mutex m_proxyMutex;
    bool m_destroyed = false;
};
