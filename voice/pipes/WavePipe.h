#pragma once
// The wave pipe base: a pipe whose worker is an audio device (capture, playback, codec,
// WAV file or resampler), with the PCM format and the properties those workers share.

#include "platform/audio/WaveBackend.h"
#include "voice/base/AcmRegistry.h"
#include "voice/devices/MsAcmStreamDevice.h"
#include "voice/pipes/InOutPipe.h"

#include <memory>
#include <string>

class unavclInOutWavePipe : public unavclInOutPipe {
public:
    // Both arguments may be left null; the backend is kept as a shared_ptr that derived classes
    // reach through backend().
    explicit unavclInOutWavePipe(Scheduler *scheduler = nullptr, std::shared_ptr<WaveBackend> backend = nullptr);
    ~unavclInOutWavePipe() override;

    bool boostVolume() const { return m_boostVolume; }
    void setBoostVolume(bool v) { m_boostVolume = v; }
    bool calcVolume() const { return m_calcVolume; }
    // Unlike the plain flag setters around it, these three are defined out of line, so setting
    // them can do more than store the value.
    void setCalcVolume(bool v);
    int32_t overNum() const { return m_overNum; }
    void setOverNum(int32_t v);
    uint32_t pcm_samplesPerSec() const { return m_pcmFormat.samplesPerSec; }
    uint32_t pcm_bitsPerSample() const { return m_pcmFormat.bitsPerSample; }
    uint32_t pcm_numChannels() const { return m_pcmFormat.channels; }
    // The three PCM setters share one hook and pass an index: 0 for the sample rate, 1 for bits
    // per sample and 2 for the channel count.
    void setPcm_samplesPerSec(uint32_t v) { ChangePcmParam(0, v); }
    void setPcm_bitsPerSample(uint32_t v) { ChangePcmParam(1, v); }
    void setPcm_numChannels(uint32_t v) { ChangePcmParam(2, v); }
    int deviceId() const { return m_deviceId; }
    // The device id and format tag go through virtual hooks, while mapped, direct and
    // formatTagImmunable only store the flag.
    void setDeviceId(int v) { ChangeDeviceId(v); }
    bool mapped() const { return m_mapped; }
    void setMapped(bool v) { m_mapped = v; }
    bool direct() const { return m_direct; }
    void setDirect(bool v) { m_direct = v; }
    int formatTag() const { return m_formatTag; }
    void setFormatTag(int v) { ChangeFormatTag(v); }
    bool formatTagImmunable() const { return m_formatTagImmunable; }
    void setFormatTagImmunable(bool v) { m_formatTagImmunable = v; }
    bool realTime() const { return m_realTime; }
    void setRealTime(bool v);
    bool inputIsPcm() const { return m_inputIsPcm; }
    void setInputIsPcm(bool v);
    int driverMode() const { return m_driverMode; }
    void setDriverMode(int v) { SetDriverMode(v); }
    std::string driverLibrary() const { return m_driverLibrary; }
    void setDriverLibrary(const std::string &v) { SetDriverLibrary(v); }
    bool loop() const { return m_loop; }
    void setLoop(bool v) { SetLoop(v); }
    bool addSilence() const { return m_addSilence; }
    void setAddSilence(bool v) { SetAddSilence(v); }

    // The raw pointer stays valid only while this pipe still owns the device in m_device.
    unaMsAcmStreamDevice *device() const { return m_device.get(); }
    int lastOpenResult() const { return m_lastOpenResult; }
    const WaveFormat &pcmFormat() const { return m_pcmFormat; }
    int32_t GetVolume();
    // Same value as GetVolume; it only forwards the call.
    int32_t GetVolumeLevel() { return GetVolume(); }
    int64_t GetPosition() override;
    bool isLocalFormatSource() const override { return true; }
    void Loaded() override;

    uint32_t DoWrite(const uint8_t *data, uint32_t len, unavclInOutPipe *provider) override;
    uint32_t DoRead(uint8_t *buffer, uint32_t len) override;
    uint32_t GetAvailableDataLen(int direction) override;
    bool ApplyFormat(const uint8_t *record, uint32_t len, bool restoreActive, unavclInOutPipe *provider) override;
    void AddProvider(unavclInOutPipe *p) override;
    void RemoveProvider(unavclInOutPipe *p) override;

protected:
    bool DoOpen() override;
    void DoClose() override;
    bool IsActive() override;
    bool EnterDevice(int timeout) override;
    void LeaveDevice() override;
    std::vector<uint8_t> GetFormatRecord() override;

    virtual void ChangeDeviceId(int id);
    virtual void ChangeFormatTag(int tag);
    virtual void SetWaveFormat(const WaveFormat &format);
    virtual void SetDriver(unaMsAcmDriver *driver);
    virtual void ChangePcmParam(int index, uint32_t value);
    virtual void SetAddSilence(bool value) { m_addSilence = value; }
    virtual void SetLoop(bool value) { m_loop = value; }
    virtual void SetDriverMode(int mode) { m_driverMode = mode; }
    virtual void SetDriverLibrary(const std::string &name) { m_driverLibrary = name; }
    // Pure virtual: each derived pipe builds its own worker, and setDevice is the protected way to
    // hand it to the base.
    virtual void CreateDevice() = 0;
    virtual void DestroyDevice();
    // Pure virtual: each derived pipe applies a format to its own device; pcmSide is passed
    // through as given.
    virtual bool SetDeviceFormat(const WaveFormat &format, bool pcmSide) = 0;
    virtual void DeviceCreated() {}

    void CreateWorker();
    void ChooseDriver();
    // Every derived destructor calls it: unlink, close, then drop the worker.
    void destroyWavePipe();
    void setDevice(std::unique_ptr<unaMsAcmStreamDevice> device) { m_device = std::move(device); }
    std::shared_ptr<WaveBackend> backend() const { return m_backend; }
    unaMsAcmDriver *driver() const { return m_driver; }

    WaveFormat m_pcmFormat;
    bool m_workerMade = false;
    bool m_chooseDriver = false;
    bool m_applyPcmFormat = true;
    // Defaults to tag 1, with the input assumed to be PCM.
    int m_formatTag = 1;
    bool m_inputIsPcm = true;

private:
    std::shared_ptr<WaveBackend> m_backend;
    // Sole owner of the worker; replacing it through setDevice destroys the previous device.
    std::unique_ptr<unaMsAcmStreamDevice> m_device;
    // Raw pointer with no ownership taken here; it is read back through driver().
    unaMsAcmDriver *m_driver = nullptr;
    bool m_boostVolume = false, m_calcVolume = false, m_mapped = false, m_direct = false;
    // Defaults are 5 for m_overNum and -1 for the device id.
    int32_t m_overNum = 5;
    int m_deviceId = -1;
    bool m_formatTagImmunable = false, m_realTime = false, m_loop = false, m_addSilence = false;
    int m_driverMode = 0;
    std::string m_driverLibrary;
    int m_lastOpenResult = 0;
    bool m_waveDestroyed = false;
};

// The 20-byte wave record and the 154-byte codec record (driver mode, library in UTF-16LE).
std::vector<uint8_t> BuildPipeFormatRecord(int tag, uint32_t rate, uint32_t bits, uint32_t channels);
// Takes the same four format values as BuildPipeFormatRecord, plus the driver mode and library
// that go into the longer record.
std::vector<uint8_t> BuildCodecFormatRecord(int tag, uint32_t rate, uint32_t bits, uint32_t channels, int driverMode,
                                            const std::string &driverLibrary);
