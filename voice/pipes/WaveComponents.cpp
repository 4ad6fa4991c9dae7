// Capture, playback and codec components.
#include "voice/pipes/WaveComponents.h"

// Capture ---------------------------------------------------------------------------

TunavclWaveInDevice::TunavclWaveInDevice(Scheduler *scheduler, std::shared_ptr<WaveBackend> backend)
    : unavclInOutWavePipe(scheduler, std::move(backend))
{
    // Capture sends its format record down the chain, so the pipes after it learn its PCM format.
    setIsFormatProvider(true);
}

TunavclWaveInDevice::~TunavclWaveInDevice() { destroyWavePipe(); }

// The stored level, active time and threshold handler are copied into the worker, because
// CreateWorker throws the old worker away and those values would otherwise be lost.
void TunavclWaveInDevice::CreateDevice()
{
    auto in = std::make_unique<unaWaveInDevice>(deviceId(), overNum(), direct(), mapped(), backend());
    in->setMinVolumeLevel(m_minVolumeLevel);
    in->setMinActiveTime(m_minActiveTime);
    // The wrapper passes this pipe as the sender instead of the worker. It captures this, which
    // holds because the destructor's destroyWavePipe frees the worker while the pipe still exists.
    if (m_onThreshold)
        in->setOnThreshold([this](unaWaveInDevice *, bool &pass) { m_onThreshold(this, pass); });
    setDevice(std::move(in));
}

bool TunavclWaveInDevice::SetDeviceFormat(const WaveFormat &format, bool)
{
    // Capture takes PCM only; a compressed format is refused and m_pcmFormat stays as it was.
    if (!format.isPcm())
        return false;
    // The format is stored before the worker is asked. With no worker the call reports true, and
    // CreateWorker applies the stored format later when m_applyPcmFormat is set.
    m_pcmFormat = MakePcmFormat(format.samplesPerSec, format.bitsPerSample, format.channels);
    return !waveIn() || waveIn()->setPcmFormat(format.samplesPerSec, format.bitsPerSample, format.channels);
}

void TunavclWaveInDevice::setMinVolumeLevel(uint32_t v)
{
    // The value is stored on the pipe as well as pushed to a live worker, so that CreateDevice can
    // carry it into a rebuilt worker.
    m_minVolumeLevel = v;
    if (waveIn())
        waveIn()->setMinVolumeLevel(v);
}

void TunavclWaveInDevice::setMinActiveTime(uint32_t v)
{
    m_minActiveTime = v;
    if (waveIn())
        waveIn()->setMinActiveTime(v);
}

void TunavclWaveInDevice::setOnThreshold(unavclWaveInThresholdEvent handler)
{
    m_onThreshold = std::move(handler);
    // An empty handler also clears the worker's wrapper. Otherwise the wrapper would call an empty
    // std::function, which throws std::bad_function_call.
    if (waveIn()) {
        if (m_onThreshold)
            waveIn()->setOnThreshold([this](unaWaveInDevice *, bool &pass) { m_onThreshold(this, pass); });
        else
            waveIn()->setOnThreshold(nullptr);
    }
}

// Playback --------------------------------------------------------------------------

TunavclWaveOutDevice::TunavclWaveOutDevice(Scheduler *scheduler, std::shared_ptr<WaveBackend> backend)
    : unavclInOutWavePipe(scheduler, std::move(backend))
{
    // CreateWorker, ChangeFormatTag and ApplyFormat pass this flag as pcmSide; this pipe's
    // SetDeviceFormat ignores that argument.
    m_inputIsPcm = false;
}

TunavclWaveOutDevice::~TunavclWaveOutDevice() { destroyWavePipe(); }

void TunavclWaveOutDevice::CreateDevice()
{
    auto out = std::make_unique<unaWaveOutDevice>(deviceId(), overNum(), direct(), mapped(), backend());
    // The wrappers look up the handler on each call, so setOnFeedChunk works even on a worker that
    // already exists.
    out->setOnFeedChunk([this](unaWaveOutDevice *, const uint8_t *d, uint32_t n) {
        if (m_onFeedChunk)
            m_onFeedChunk(this, d, n);
    });
    out->setOnFeedDone([this](unaWaveOutDevice *, const uint8_t *d, uint32_t n) {
        if (m_onFeedDone)
            m_onFeedDone(this, d, n);
    });
    setDevice(std::move(out));
}

bool TunavclWaveOutDevice::SetDeviceFormat(const WaveFormat &format, bool)
{
    // Any format goes to the worker as its primary format, but only a PCM format replaces
    // m_pcmFormat.
    if (format.isPcm())
        m_pcmFormat = MakePcmFormat(format.samplesPerSec, format.bitsPerSample, format.channels);
    return !waveOut() || waveOut()->setPrimaryFormat(format);
}

// Codec -----------------------------------------------------------------------------

TunavclWaveCodecDevice::TunavclWaveCodecDevice(Scheduler *scheduler) : unavclInOutWavePipe(scheduler)
{
    // The codec keeps its own tag: ApplyFormat skips ChangeFormatTag when this is set.
    setFormatTagImmunable(true);
    // ChooseDriver does nothing unless this is set; the capture and playback pipes leave it unset.
    m_chooseDriver = true;
    setIsFormatProvider(true);
}

TunavclWaveCodecDevice::~TunavclWaveCodecDevice() { destroyWavePipe(); }

void TunavclWaveCodecDevice::CreateDevice()
{
    auto codec = std::make_unique<unaMsAcmCodec>(driver(), driverMode(), realTime(), overNum());
    codec->setDriverLibrary(driverLibrary());
    setDevice(std::move(codec));
}

// SetDriver runs this. Inside CreateWorker that happens before CreateDevice, while codec() is
// still null, so it acts only when ChangeFormatTag chooses the driver again for a live codec.
void TunavclWaveCodecDevice::DeviceCreated()
{
    if (!codec())
        return;
    // Plugin mode takes the library name; every other mode takes the chosen driver.
    if (driverMode() == unacdm_openH323plugin)
        codec()->setDriverLibrary(driverLibrary());
    else
        codec()->setDriver(driver());
}

void TunavclWaveCodecDevice::SetDriverMode(int mode)
{
    // The base call stores the setting first, so a worker built later gets it; a live codec is
    // then updated as well.
    unavclInOutWavePipe::SetDriverMode(mode);
    if (codec())
        codec()->setDriverMode(mode);
}

void TunavclWaveCodecDevice::SetDriverLibrary(const std::string &name)
{
    unavclInOutWavePipe::SetDriverLibrary(name);
    if (codec())
        codec()->setDriverLibrary(name);
}

bool TunavclWaveCodecDevice::SetDeviceFormat(const WaveFormat &format, bool pcmSide)
{
    if (!codec())
        return false;
    // The condition comes down to this: a compressed format given for the PCM side. Its tag
    // becomes the codec's tag before the format is applied.
    if (format.isPcm() != pcmSide && !format.isPcm())
        ChangeFormatTag(format.formatTag);
    bool ok;
    if (format.isPcm()) {
        // Whether the PCM side is the codec's input or its output follows inputIsPcm; m_pcmFormat
        // changes only when the codec accepts the format.
        ok = codec()->setPcmSideOf(inputIsPcm(), format.samplesPerSec, static_cast<uint16_t>(formatTag()),
                                   format.channels, format.bitsPerSample);
        if (ok)
            m_pcmFormat = MakePcmFormat(format.samplesPerSec, format.bitsPerSample, format.channels);
    } else {
        ok = SetNonPcmFormat(format);
    }
    // In plugin mode the plugin sets the PCM side, whatever the caller gave. A plugin that reports
    // 16000 Hz gives 16000/16/1; a missing definition or a reported rate of 0 gives 8000/16/1.
    if (ok && driverMode() == unacdm_openH323plugin) {
        const auto *definition = codec()->getPluginDefinition(-1);
        const uint32_t rate = definition && definition->sampleRate ? definition->sampleRate : 8000;
        m_pcmFormat = MakePcmFormat(rate, 16, 1);
    }
    return ok;
}

bool TunavclWaveCodecDevice::SetNonPcmFormat(const WaveFormat &format)
{
    if (!m_workerMade)
        CreateWorker();
    if (!codec())
        return false;
    // The tag is changed before the format is set, so ChooseDriver can pick a driver that matches
    // it.
    if (format.formatTag != formatTag())
        ChangeFormatTag(format.formatTag);
    if (!codec()->setCompressedFormat(inputIsPcm(), format))
        return false;
    // An encoder's PCM side is its source and a decoder's is its destination; on failure above,
    // m_pcmFormat stays as it was.
    const WaveFormat pcm = inputIsPcm() ? codec()->srcFormat() : codec()->dstFormat();
    m_pcmFormat = MakePcmFormat(pcm.samplesPerSec, pcm.bitsPerSample, pcm.channels);
    return true;
}

std::vector<uint8_t> TunavclWaveCodecDevice::GetFormatRecord()
{
    // The codec's tag with the PCM side it works on (A-law: 8000 Hz, 16 bits, mono), for
    // an encoder as for a decoder: the media server and the decoder behind it set their
    // PCM side from this record.
    return BuildCodecFormatRecord(formatTag(), m_pcmFormat.samplesPerSec, m_pcmFormat.bitsPerSample,
                                  m_pcmFormat.channels, driverMode(), driverLibrary());
}
