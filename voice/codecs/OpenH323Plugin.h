#pragma once
// The encoder base with its lazy-write thread, and `una_openH323plugin`, which codes
// frames through one definition of a codec plug-in library. The codec device calls
// encode() synchronously; the lazy-write path only serves data put into its own queue.

#include "voice/base/ChunkQueue.h"
#include "voice/base/Sync.h"
#include "voice/base/VoiceThread.h"
#include "voice/codecs/CodecPluginLoader.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

constexpr int kEncoderOk = 0;
constexpr int kEncoderBadIndex = 1;
constexpr int kEncoderCodecFailed = 5;
constexpr int kEncoderLoadFailed = 0x10000001;
constexpr int kEncoderNotConfigured = 0x10000004;

class unaAbstractEncoder;

class unaLazyWriteThread : public VoiceThread {
public:
    explicit unaLazyWriteThread(unaAbstractEncoder &encoder) : m_encoder(encoder) {}
    ~unaLazyWriteThread() override { stop(-1); }
    void write(const void *data, uint32_t size);
    // Lets the loop code what is queued, waiting while it does (not from the loop itself).
    void drain();
    void wakeUp() { m_wake.set(); }

protected:
    void execute() override;

private:
    unaAbstractEncoder &m_encoder;
    AutoResetEvent m_wake;
    ChunkQueue m_input{1000};
    std::vector<uint8_t> m_scratch;
    std::atomic<bool> m_draining{false};
};

// encoder, data, in/out accept (initially false), size.
using unaEncoderDataAvailableEvent =
    std::function<void(unaAbstractEncoder *encoder, const uint8_t *data, bool &accept, uint32_t size)>;

class unaAbstractEncoder {
public:
    explicit unaAbstractEncoder(int priority = 0);
    virtual ~unaAbstractEncoder();

    int setConfig(int index);
    int open();
    int close();
    // Codes one chunk into dst; returns the bytes produced (0 on failure) and sets size
    // to the bytes consumed.
    uint32_t encode(const void *data, uint32_t &size, uint32_t dstCapacity, void *dst);
    void flushOutput();

    bool configured() const { return m_configured; }
    bool opened() const { return m_opened; }
    int lastError() const { return m_lastError; }
    uint32_t inputFrameSize() const { return m_inputFrameSize; }
    uint32_t outputFrameSize() const { return m_outputFrameSize; }
    int32_t totalProduced() const { return m_total; }
    ChunkQueue &outputQueue() { return m_outputQueue; }
    void setOnDataAvailable(unaEncoderDataAvailableEvent handler) { m_onDataAvailable = std::move(handler); }

protected:
    friend class unaLazyWriteThread;
    virtual bool doDataAvailable(const uint8_t *data, uint32_t size);
    virtual int applyConfig(int index) = 0;
    virtual int begin() = 0;
    virtual int end() = 0;
    virtual int encodeChunk(const void *data, uint32_t size, uint32_t &consumed) = 0;
    // Builds the lazy-write thread; derived constructors call it after their own set-up.
    void setUp();
    void tearDown();

    int m_priority;
    int m_lastError = 0;
    bool m_configured = false;
    bool m_opened = false;
    std::vector<uint8_t> m_output;
    uint32_t m_produced = 0;
    uint32_t m_inputFrameSize = 0;
    uint32_t m_outputFrameSize = 0;
    int32_t m_total = 0;
    TimedLock m_lock;

private:
    ChunkQueue m_outputQueue{1000};
    std::unique_ptr<unaLazyWriteThread> m_lazyWrite;
    unaEncoderDataAvailableEvent m_onDataAvailable;
};

class una_openH323plugin : public unaAbstractEncoder {
public:
    una_openH323plugin(const std::string &libraryName, int priority = 0);
    ~una_openH323plugin() override;

    bool loaded() const { return m_loaded; }
    uint32_t definitionCount() const { return m_count; }
    const PluginCodecDefinition *getDefinition(int index) const;
    // The active definition's kind when a context exists, else that of index (-1: the
    // selected one); false when there is neither.
    bool isEncoder(int index = -1) const;
    int selectCodec(int index);
    int selectedIndex() const { return m_selected; }
    // Whether a definition takes 16-bit linear PCM in ("L16", blanks trimmed).
    static bool definitionIsEncoder(const PluginCodecDefinition *definition);

protected:
    int applyConfig(int index) override;
    int begin() override;
    int end() override;
    int encodeChunk(const void *data, uint32_t size, uint32_t &consumed) override;

private:
    int loadLibrary();
    void unloadLibrary();

    std::string m_libraryName;
    CodecPluginRecord m_record;
    bool m_loaded = false;
    uint32_t m_count = 0;
    const PluginCodecDefinition *m_definitions = nullptr;
    const PluginCodecDefinition *m_active = nullptr;
    void *m_context = nullptr;
    int m_selected = -1;
};
