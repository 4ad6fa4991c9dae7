/*
 * Declares the three wave pipes of the call path on top of unavclInOutWavePipe: capture, playback
 * and codec. Each supplies CreateDevice, which builds its kind of worker from the pipe's settings,
 * and SetDeviceFormat, which hands a format to that worker or only stores it while no worker
 * exists. Each reaches its worker by casting device(), and keeps the settings it must copy into a
 * worker that CreateWorker builds again.
 */
#pragma once
// The wave pipe components of the call path: capture, playback and codec. The file and
// resampler components of the voice-mail player are in FileComponents.h.

#include "voice/codecs/MsAcmCodec.h"
#include "voice/devices/WaveDevices.h"
#include "voice/pipes/WavePipe.h"

using unavclWaveInThresholdEvent = std::function<void(unavclInOutPipe *sender, bool &passThrough)>;
using unavclWaveOutFeedEvent = std::function<void(unavclInOutPipe *sender, const uint8_t *data, uint32_t size)>;

class TunavclWaveInDevice : public unavclInOutWavePipe {
public:
    explicit TunavclWaveInDevice(Scheduler *scheduler = nullptr, std::shared_ptr<WaveBackend> backend = nullptr);
    ~TunavclWaveInDevice() override;

    uint32_t minVolumeLevel() const { return m_minVolumeLevel; }
    void setMinVolumeLevel(uint32_t v);
    uint32_t minActiveTime() const { return m_minActiveTime; }
    void setMinActiveTime(uint32_t v);
    void setOnThreshold(unavclWaveInThresholdEvent handler);
    // The cast holds because this class's CreateDevice is what installs the worker; it is null
    // while no worker exists.
    unaWaveInDevice *waveIn() const { return static_cast<unaWaveInDevice *>(device()); }

protected:
    void CreateDevice() override;
    bool SetDeviceFormat(const WaveFormat &format, bool pcmSide) override;

private:
    // These three are kept on the pipe so that CreateDevice can put them into every new worker.
    uint32_t m_minVolumeLevel = 0;
    uint32_t m_minActiveTime = 0;
    unavclWaveInThresholdEvent m_onThreshold;
};

class TunavclWaveOutDevice : public unavclInOutWavePipe {
public:
    explicit TunavclWaveOutDevice(Scheduler *scheduler = nullptr, std::shared_ptr<WaveBackend> backend = nullptr);
    ~TunavclWaveOutDevice() override;

    void setOnFeedChunk(unavclWaveOutFeedEvent handler) { m_onFeedChunk = std::move(handler); }
    void setOnFeedDone(unavclWaveOutFeedEvent handler) { m_onFeedDone = std::move(handler); }
    // Null until CreateDevice has run, and again after DestroyDevice.
    unaWaveOutDevice *waveOut() const { return static_cast<unaWaveOutDevice *>(device()); }

protected:
    void CreateDevice() override;
    bool SetDeviceFormat(const WaveFormat &format, bool pcmSide) override;

private:
    // The worker's callbacks read these at each call, so setting them needs no step on the worker.
    unavclWaveOutFeedEvent m_onFeedChunk, m_onFeedDone;
};

class TunavclWaveCodecDevice : public unavclInOutWavePipe {
public:
    explicit TunavclWaveCodecDevice(Scheduler *scheduler = nullptr);
    ~TunavclWaveCodecDevice() override;

    // Null while no worker exists; every caller in the codec pipe checks it first.
    unaMsAcmCodec *codec() const { return static_cast<unaMsAcmCodec *>(device()); }
    // Public: it builds the worker when none exists yet, so a compressed format can be set before
    // the pipe opens.
    bool SetNonPcmFormat(const WaveFormat &format);

protected:
    void CreateDevice() override;
    bool SetDeviceFormat(const WaveFormat &format, bool pcmSide) override;
    void DeviceCreated() override;
    void SetDriverMode(int mode) override;
    void SetDriverLibrary(const std::string &name) override;
    std::vector<uint8_t> GetFormatRecord() override;
};
