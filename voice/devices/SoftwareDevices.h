#pragma once
// Devices without a sound card, paced by a timer or by the data: the software device
// base, the WAV file reader/writer `unaRiffStream` and the PCM resampler.

#include "voice/base/AcmRegistry.h"
#include "voice/base/PcmRoutines.h"
#include "voice/devices/RiffFile.h"
#include "voice/devices/WaveDevices.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

class unaMsAcmCodec;

// A periodic tick on its own thread. Software devices take one per real-time run; tests
// hand in a subclass that ticks by hand.
class unaMMTimer {
public:
    explicit unaMMTimer(uint32_t interval = 40, uint32_t resolution = 0);
    virtual ~unaMMTimer();
    virtual void setInterval(uint32_t ms) { m_interval = ms ? ms : 1; }
    uint32_t interval() const { return m_interval; }
    // The tick precision asked for: as given, or a tenth of the interval (at least 1 ms).
    uint32_t resolution() const { return m_resolution ? m_resolution : (m_interval / 10 ? m_interval / 10 : 1); }
    virtual void start(std::function<void()> onTick);
    virtual void stop();

private:
    class Ticker;
    uint32_t m_interval;
    uint32_t m_resolution;
    std::unique_ptr<Ticker> m_ticker;
};

class unaWaveSoftwareDevice : public unaWaveDevice {
public:
    ~unaWaveSoftwareDevice() override;
    bool setFormat(bool isSource, const WaveFormat &format) override;
    bool primaryIsSource() const override { return true; }
    void setRealTime(bool value) override;
    // The timer used for real-time pacing (null: a thread-backed unaMMTimer).
    void setTimer(std::unique_ptr<unaMMTimer> timer);

protected:
    unaWaveSoftwareDevice(bool realTime, int32_t overNum, bool hasOutputQueue);
    int doOpen(uint32_t flags) override;
    int doClose(int timeout) override;
    int prepareHeader(unaMsAcmDeviceHeader *) override { return 0; }
    int unprepareHeader(unaMsAcmDeviceHeader *) override { return 0; }
    int afterOpen() override;
    void afterClose(int result) override;
    int addHeader(unaWaveHeader *) override { return 0; }
    // True when the kind may produce now (a pending tick, or data-paced).
    bool pace();
    void onThreadStart() override;

    std::atomic<uint32_t> m_idleWait{20};

private:
    void retime();
    std::atomic<uint32_t> m_pendingTicks{0};
    std::unique_ptr<unaMMTimer> m_timer;
};

using unaOnRiffStreamIsDone = std::function<void(class unaRiffStream *sender)>;

class unaRiffStream : public unaWaveSoftwareDevice {
public:
    // Reader. PCM comes out as the file holds it; 32-bit float samples come out as 16-bit
    // PCM (SamplesTo16); any other format goes through the codec for its tag.
    unaRiffStream(const std::string &fileName, unaMsAcm *acm, bool loop = false, bool realTime = false);
    // Writer.
    unaRiffStream(const std::string &fileName, unaMsAcm *acm, uint16_t formatTag, const WaveFormat &pcmFormat);
    ~unaRiffStream() override;

    int status() const { return m_status; }
    bool isWriter() const { return m_writer; }
    int64_t getPosition() override;
    bool flush(bool wait) override;
    void setLoop(bool value) { m_loop.store(value); }
    void setOnStreamIsDone(unaOnRiffStreamIsDone handler);
    uint32_t sampleCount() const { return m_info.sampleCount; }
    uint64_t dataTotal() const { return m_info.dataTotal; }
    bool reportedEnd() const { return m_reportedEnd.load(); }
    unaMsAcmCodec *codec() const { return m_codec.get(); }

    // Set the file up and return the new status (status() from then on).
    int openForReading(const std::string &fileName);
    int openForWriting(const std::string &fileName, const WaveFormat &pcmFormat, uint16_t formatTag);

protected:
    int afterOpen() override;
    void afterClose(int result) override;
    bool serviceHeader(unaWaveHeader *header, bool fromDevice) override;

private:
    int prepareReading(const std::string &fileName);
    int prepareWriting(const std::string &fileName, const WaveFormat &pcmFormat, uint16_t formatTag);
    bool serviceReader();
    void serviceWriter();
    void writeFile(const uint8_t *data, uint32_t size);

    bool m_writer;
    int m_status = -1;
    std::string m_fileName;
    unaMsAcm *m_acm;
    std::atomic<bool> m_loop{false};
    std::vector<uint8_t> m_file;
    RiffWaveInfo m_info;
    std::unique_ptr<RiffDataCursor> m_cursor;
    std::unique_ptr<unaMsAcmCodec> m_codec;
    bool m_floatSamples = false; // the reader turns the file's float samples into 16-bit
    std::vector<uint8_t> m_srcBuffer, m_dstBuffer;
    uint32_t m_accumulated = 0;
    std::atomic<bool> m_reportedEnd{false};
    std::mutex m_doneMutex;
    unaOnRiffStreamIsDone m_onStreamIsDone;
    // Writer.
    uint16_t m_writerTag = 1;
    WaveFormat m_writerPcm;
    FILE *m_out = nullptr;
    std::atomic<uint64_t> m_written{0};
    std::atomic<bool> m_writing{false}; // the worker holds data it has not written yet
    long m_dataSizeAt = 0;
};

class unaWaveResampler : public unaWaveSoftwareDevice {
public:
    explicit unaWaveResampler(bool realTime = false, int32_t overNum = 5);
    ~unaWaveResampler() override;

    bool setResampleFormat(bool isSource, uint32_t rate, uint16_t bits, uint16_t channels);
    bool primaryIsSource() const override { return false; }
    bool flush(bool wait) override;

protected:
    bool serviceHeader(unaWaveHeader *header, bool fromDevice) override;

private:
    PcmRecord m_src, m_dst;
    bool m_hasSrc = false, m_hasDst = false;
};
