// WAV file and resampler components.
#include "voice/pipes/FileComponents.h"

TunavclWaveRiff::TunavclWaveRiff(Scheduler *scheduler) : unavclInOutWavePipe(scheduler)
{
    m_applyPcmFormat = false;
    setFormatTagImmunable(true);
    m_chooseDriver = true;
}

// The alive flag is cleared before teardown, so a close already posted to the scheduler finds it
// false and does nothing.
TunavclWaveRiff::~TunavclWaveRiff()
{
    m_alive->store(false);
    destroyWavePipe();
}

// An input device opens the file for reading with the loop and real-time settings. An output
// device opens it for writing with the format tag and m_pcmFormat.
void TunavclWaveRiff::CreateDevice()
{
    std::unique_ptr<unaRiffStream> riff;
    if (m_isInput)
        riff = std::make_unique<unaRiffStream>(m_fileName, &sharedAcm(), loop(), realTime());
    else
        riff =
            std::make_unique<unaRiffStream>(m_fileName, &sharedAcm(), static_cast<uint16_t>(formatTag()), m_pcmFormat);
    riff->setInOverNum(overNum());
    riff->setOutOverNum(overNum());
    riff->setOnStreamIsDone([this](unaRiffStream *) { streamIsDone(); });
    // Cleared for each new device, so each run can post one automatic close.
    m_closePosted.store(false);
    setDevice(std::move(riff));
}

// The user callback runs on every end of stream, but a close is posted only once until the posted
// close has run; exchange makes that one-shot. The task holds the shared alive flag rather than
// the object, so it can tell whether the component still exists.
void TunavclWaveRiff::streamIsDone()
{
    if (m_onStreamIsDone)
        m_onStreamIsDone(this);
    if (!m_autoCloseOnDone || !scheduler() || m_closePosted.exchange(true))
        return;
    auto alive = m_alive;
    scheduler()->post([this, alive] {
        if (alive->load()) {
            Close(kPipeTimeout);
            m_closePosted.store(false);
        }
    });
}

// Only an output component takes a format, and only a PCM one. If the device is already made, the
// file is reopened for writing with the new format.
bool TunavclWaveRiff::SetDeviceFormat(const WaveFormat &format, bool)
{
    if (m_isInput || !format.isPcm())
        return false;
    m_pcmFormat = MakePcmFormat(format.samplesPerSec, format.bitsPerSample, format.channels);
    if (m_workerMade && riff())
        riff()->openForWriting(m_fileName, m_pcmFormat, static_cast<uint16_t>(formatTag()));
    return true;
}

void TunavclWaveRiff::SetLoop(bool value)
{
    unavclInOutWavePipe::SetLoop(value);
    if (riff())
        riff()->setLoop(value);
}

void TunavclWaveRiff::setFileName(const std::string &name)
{
    m_fileName = name;
    if (!riff())
        return;
    if (m_isInput)
        riff()->openForReading(name);
    else
        riff()->openForWriting(name, m_pcmFormat, static_cast<uint16_t>(formatTag()));
}

void TunavclWaveRiff::setIsInput(bool value)
{
    // Ignored while active. Clearing m_workerMade makes the next GetFormatRecord on an input build
    // the worker again.
    if (value == m_isInput || active())
        return;
    m_isInput = value;
    m_workerMade = false;
}

std::vector<uint8_t> TunavclWaveRiff::GetFormatRecord()
{
    if (m_isInput) {
        if (!m_workerMade)
            CreateWorker();
        // The file's own format replaces m_pcmFormat only when the stream status is 0; otherwise
        // the last stored format is reported.
        if (riff() && riff()->status() == 0) {
            const WaveFormat f = riff()->dstFormat();
            m_pcmFormat = MakePcmFormat(f.samplesPerSec, f.bitsPerSample, f.channels);
        }
    }
    return BuildPipeFormatRecord(formatTag(), m_pcmFormat.samplesPerSec, m_pcmFormat.bitsPerSample,
                                 m_pcmFormat.channels);
}

TunavclWaveResampler::TunavclWaveResampler(Scheduler *scheduler) : unavclInOutWavePipe(scheduler)
{
    FillPcmFormat(m_dst, 44100, 16, 2);
}

TunavclWaveResampler::~TunavclWaveResampler() { destroyWavePipe(); }

void TunavclWaveResampler::CreateDevice()
{
    setDevice(std::make_unique<unaWaveResampler>(realTime(), overNum()));
    // m_dst is applied as the non-PCM side right after the device is made.
    SetDeviceFormat(m_dst, false);
}

bool TunavclWaveResampler::SetDeviceFormat(const WaveFormat &format, bool pcmSide)
{
    // The PCM side is remembered in m_pcmFormat, and the other side is held in m_dst. With no
    // device yet, formats are only stored, and true is returned.
    if (pcmSide)
        m_pcmFormat = MakePcmFormat(format.samplesPerSec, format.bitsPerSample, format.channels);
    if (!resampler())
        return true;
    resampler()->setResampleFormat(pcmSide, format.samplesPerSec, format.bitsPerSample, format.channels);
    return true;
}

void TunavclWaveResampler::setDst(int index, uint32_t value)
{
    uint32_t rate = m_dst.samplesPerSec, bits = m_dst.bitsPerSample, channels = m_dst.channels;
    (index == 0 ? rate : index == 1 ? bits : channels) = value;
    FillPcmFormat(m_dst, rate, static_cast<uint16_t>(bits), static_cast<uint16_t>(channels));
    SetDeviceFormat(m_dst, false);
}

std::vector<uint8_t> TunavclWaveResampler::GetFormatRecord()
{
    return BuildPipeFormatRecord(formatTag(), m_dst.samplesPerSec, m_dst.bitsPerSample, m_dst.channels);
}
