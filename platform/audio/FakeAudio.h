#pragma once
// The test backend. Headers complete by hand (in any order, with given capture bytes) or
// on a virtual clock; with the real clock capture yields a 1 kHz tone. Options make it
// withhold the open confirmation or never return headers, to test the devices' bounds.

#include "platform/audio/QueuedStream.h"

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

class FakeAudio;

class FakeWaveStream : public QueuedStream {
public:
    FakeWaveStream(FakeAudio &owner, WaveDirection direction, const WavePcmSpec &pcmFormat, WaveCallback callback);
    ~FakeWaveStream() override;

    int reset() override;
    size_t queued() { return queuedCount(); }
    // Completes the header at a queue position; capture copies the bytes (at most the
    // buffer) and records that many. False when no header is there.
    bool completeAt(size_t index, const std::vector<uint8_t> &captured = {});
    // Advances the virtual clock: headers complete in queue order once their audio time
    // has passed; capture gets the 1 kHz tone. Returns how many completed.
    size_t advanceClock(uint32_t ms);
    // Every byte played so far, in completion order.
    std::vector<uint8_t> played();
    size_t playedHeaders();

protected:
    bool selfServed() const override { return false; }
    bool transfer(WaveBufferHeader *) override { return true; }

private:
    void finish(WaveBufferHeader *header, const std::vector<uint8_t> *captured);

    FakeAudio &m_owner;
    std::mutex m_mutex;
    std::vector<uint8_t> m_played;
    size_t m_playedHeaders = 0;
    uint64_t m_clockUs = 0;
    uint64_t m_phase = 0;
};

class FakeAudio : public WaveBackend {
public:
    struct Options {
        bool realClock = false;    // headers complete on their own, paced
        bool confirmOpen = true;   // false: the Opened notice never comes
        bool returnOnReset = true; // false: reset keeps every header (a stuck driver)
        int openResult = 0;        // non-zero: open fails with it
        int devices = 2;
        // Devices (-1 the default) another program holds: they do not open.
        std::vector<std::pair<WaveDirection, int>> heldDevices;
    };
    FakeAudio() = default;
    explicit FakeAudio(Options options) : m_options(options) {}

    std::string name() const override { return "fake"; }
    int deviceCount(WaveDirection) override { return m_options.devices; }
    int open(WaveDirection direction, int deviceId, const WavePcmSpec &pcmFormat, WaveCallback callback,
             std::unique_ptr<WaveStream> &stream) override;
    bool deviceOpens(WaveDirection direction, int deviceId) override;

    const Options &options() const { return m_options; }
    void setOptions(const Options &options) { m_options = options; }
    // The open hand-driven stream of a direction, latest first; null when none.
    FakeWaveStream *stream(WaveDirection direction);
    int opened() const { return m_opened; }
    // Every open of a direction asked for, failed ones included.
    int openAttempts(WaveDirection direction) const { return m_openAttempts[static_cast<int>(direction)].load(); }

private:
    friend class FakeWaveStream;
    bool held(WaveDirection direction, int deviceId) const;
    void forget(FakeWaveStream *stream);

    Options m_options;
    std::mutex m_mutex;
    std::vector<FakeWaveStream *> m_streams;
    int m_opened = 0;
    std::atomic<int> m_openAttempts[2] = {0, 0};
};
