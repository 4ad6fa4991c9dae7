/*
 * Two wave-pipe components for the voice-mail player: one whose device is a RIFF stream that reads
 * or writes a WAV file, and one whose device is a wave resampler. Each builds its device in
 * CreateDevice, reaches it through a cast of device(), and reports its format through
 * GetFormatRecord. The file component can close itself when its stream ends by posting the close
 * to its scheduler, and a shared alive flag lets that posted close see whether the component still
 * exists.
 */
#pragma once
// The voice-mail player's components: the WAV file reader/writer and the resampler.

#include "voice/devices/SoftwareDevices.h"
#include "voice/pipes/WavePipe.h"

#include <atomic>
#include <memory>

class TunavclWaveRiff : public unavclInOutWavePipe {
public:
    explicit TunavclWaveRiff(Scheduler *scheduler = nullptr);
    ~TunavclWaveRiff() override;

    std::string fileName() const { return m_fileName; }
    void setFileName(const std::string &name);
    bool isInput() const { return m_isInput; }
    void setIsInput(bool value);
    bool autoCloseOnDone() const { return m_autoCloseOnDone; }
    void setAutoCloseOnDone(bool value) { m_autoCloseOnDone = value; }
    void setOnStreamIsDone(std::function<void(unavclInOutPipe *sender)> handler)
    {
        m_onStreamIsDone = std::move(handler);
    }
    // Null until CreateDevice has set a device.
    unaRiffStream *riff() const { return static_cast<unaRiffStream *>(device()); }

protected:
    void CreateDevice() override;
    bool SetDeviceFormat(const WaveFormat &format, bool pcmSide) override;
    void SetLoop(bool value) override;
    std::vector<uint8_t> GetFormatRecord() override;

private:
    void streamIsDone();

    std::string m_fileName;
    // A new file component is a reader until setIsInput changes it while inactive.
    bool m_isInput = true;
    bool m_autoCloseOnDone = true;
    std::function<void(unavclInOutPipe *)> m_onStreamIsDone;
    // The end of the stream is seen on the reader's own thread, which cannot join itself:
    // the close goes to the main thread, once per run.
    std::atomic<bool> m_closePosted{false};
    // Shared with posted closes, so it outlives the component.
    std::shared_ptr<std::atomic<bool>> m_alive = std::make_shared<std::atomic<bool>>(true);
};

class TunavclWaveResampler : public unavclInOutWavePipe {
public:
    explicit TunavclWaveResampler(Scheduler *scheduler = nullptr);
    ~TunavclWaveResampler() override;

    uint32_t dst_SamplesPerSec() { return m_dst.samplesPerSec; }
    uint32_t dst_BitsPerSample() { return m_dst.bitsPerSample; }
    uint32_t dst_NumChannels() { return m_dst.channels; }
    void setDst(int index, uint32_t value);
    unaWaveResampler *resampler() const { return static_cast<unaWaveResampler *>(device()); }

protected:
    void CreateDevice() override;
    bool SetDeviceFormat(const WaveFormat &format, bool pcmSide) override;
    std::vector<uint8_t> GetFormatRecord() override;

private:
    // The resampler's target format, 44100 Hz, 16 bits and 2 channels until setDst changes it.
    WaveFormat m_dst;
};
