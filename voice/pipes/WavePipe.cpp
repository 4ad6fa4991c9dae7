// Wave pipe: worker life, formats and the format record.
#include "voice/pipes/WavePipe.h"

#include "voice/base/WaveFormat.h"

unavclInOutWavePipe::unavclInOutWavePipe(Scheduler *scheduler, std::shared_ptr<WaveBackend> backend)
    : unavclInOutPipe(scheduler), m_backend(std::move(backend))
{
    // The pipe assumes 44100 Hz, 16 bits, stereo until a format arrives.
    FillPcmFormat(m_pcmFormat, 44100, 16, 2);
}

unavclInOutWavePipe::~unavclInOutWavePipe() { destroyWavePipe(); }

void unavclInOutWavePipe::destroyWavePipe()
{
    // This runs only once. Derived destructors call it first, and the base destructor's call then
    // returns here. The pipe is unlinked and closed before its worker is closed and freed.
    if (m_waveDestroyed)
        return;
    m_waveDestroyed = true;
    destroyPipe();
    DestroyDevice();
}

std::vector<uint8_t> BuildPipeFormatRecord(int tag, uint32_t rate, uint32_t bits, uint32_t channels)
{
    // The record holds four little-endian 32-bit values: tag, rate, bits and channels at bytes 0,
    // 4, 8 and 12, with 16 to 19 left zero. A rate of 8000 stores 40 1F 00 00 at bytes 4 to 7.
    std::vector<uint8_t> record(20, 0);
    WriteLe32(&record[0], static_cast<uint32_t>(tag));
    WriteLe32(&record[4], rate);
    WriteLe32(&record[8], bits);
    WriteLe32(&record[12], channels);
    return record;
}

std::vector<uint8_t> BuildCodecFormatRecord(int tag, uint32_t rate, uint32_t bits, uint32_t channels, int driverMode,
                                            const std::string &driverLibrary)
{
    auto record = BuildPipeFormatRecord(tag, rate, bits, channels);
    // The record grows to 154 bytes. Byte 20 holds the mode and bytes 24 to 151 hold up to 64
    // UTF-16 units. A name of 64 or more characters is cut to 64 and has no zero unit;
    // ApplyFormat's reader also stops at 64.
    record.resize(154, 0);
    record[20] = static_cast<uint8_t>(driverMode);
    // Latin-1 text widens to UTF-16LE code units one to one; 64 units at most.
    for (size_t i = 0; i < driverLibrary.size() && i < 64; ++i)
        WriteLe16(&record[24 + 2 * i], static_cast<uint8_t>(driverLibrary[i]));
    return record;
}

void unavclInOutWavePipe::DestroyDevice()
{
    if (m_device) {
        // The close waits at most 10 s. Clearing m_workerMade makes the next Loaded, DoOpen or
        // SetNonPcmFormat build a new worker.
        m_device->close(10000);
        m_device.reset();
    }
    m_workerMade = false;
}

void unavclInOutWavePipe::ChooseDriver()
{
    if (!m_chooseDriver)
        return;
    // Mode 0 finds a driver by the format tag, mode 1 installs one from the library, and any other
    // mode uses none.
    switch (m_driverMode) {
    case 0: SetDriver(sharedAcm().findDriverByTag(static_cast<uint16_t>(m_formatTag))); break;
    case 1: SetDriver(sharedAcm().addInstallableDriver(m_driverLibrary)); break;
    default: SetDriver(nullptr); break;
    }
}

void unavclInOutWavePipe::SetDriver(unaMsAcmDriver *driver)
{
    if (driver != m_driver)
        m_driver = driver;
    // DeviceCreated runs even when the driver is unchanged, so a live codec is handed its driver
    // again.
    DeviceCreated();
}

void unavclInOutWavePipe::CreateWorker()
{
    // The order matters: the driver is chosen before CreateDevice, which reads driver().
    DestroyDevice();
    ChooseDriver();
    CreateDevice();
    if (m_device) {
        // Volume is calculated when the pipe asks for it or when the new worker already does.
        m_device->setCalcVolume(m_calcVolume || m_device->calcVolume());
        // Worker output enters OnNewData with this pipe as its provider, which is how blocks reach
        // the consumers.
        m_device->setOnNewData([this](unaMsAcmStreamDevice *, const uint8_t *data, uint32_t size) {
            OnNewData(const_cast<uint8_t *>(data), size, this);
        });
        if (m_applyPcmFormat)
            SetDeviceFormat(m_pcmFormat, m_inputIsPcm);
        // With consumers linked, the worker's own queue is dropped, as AddProvider does for a pipe
        // that gains consumers later.
        if (consumerCount() > 0)
            m_device->assignQueue(false, nullptr);
    }
    m_workerMade = true;
    // A new worker has no format yet: every provider hands its format again.
    for (auto *p : providers()) {
        auto *wave = dynamic_cast<unavclInOutWavePipe *>(p);
        if (wave) {
            // Clearing the checksum makes HandFormatOn treat the record as new even when it has
            // not changed.
            wave->resetFormatChecksum();
            wave->HandFormatOn(wave->active());
        }
    }
}

void unavclInOutWavePipe::Loaded()
{
    // The worker is built before the base Loaded, which may open the pipe.
    if (!m_workerMade)
        CreateWorker();
    unavclInOutPipe::Loaded();
}

bool unavclInOutWavePipe::DoOpen()
{
    // The base result is ignored; the worker's open result is kept in m_lastOpenResult, and 0
    // means success.
    unavclInOutPipe::DoOpen();
    if (!m_workerMade)
        CreateWorker();
    if (!m_device)
        return false;
    m_lastOpenResult = m_device->open(false, 10000);
    return m_lastOpenResult == 0;
}

void unavclInOutWavePipe::DoClose()
{
    if (m_device)
        m_device->close(10000);
    unavclInOutPipe::DoClose();
}

bool unavclInOutWavePipe::IsActive() { return m_device && m_device->isOpen(); }

// With no worker there is nothing to lock, so entry succeeds.
bool unavclInOutWavePipe::EnterDevice(int timeout) { return !m_device || m_device->threadLock().acquire(timeout); }

void unavclInOutWavePipe::LeaveDevice()
{
    if (m_device)
        m_device->threadLock().release();
}

uint32_t unavclInOutWavePipe::DoWrite(const uint8_t *data, uint32_t len, unavclInOutPipe *)
{
    return m_device ? m_device->write(data, len) : 0;
}

uint32_t unavclInOutWavePipe::DoRead(uint8_t *buffer, uint32_t len)
{
    return m_device ? m_device->readOut(buffer, len) : 0;
}

uint32_t unavclInOutWavePipe::GetAvailableDataLen(int direction)
{
    // Direction 0 asks the worker about its input side and any other value about its output side;
    // with no worker the answer is 0.
    return m_device ? m_device->getAvailableSize(direction == 0) : 0;
}

int32_t unavclInOutWavePipe::GetVolume() { return m_device ? static_cast<int32_t>(m_device->getChannelVolume(0)) : 0; }

// With no worker this gives -1, where the base pipe gives 0.
int64_t unavclInOutWavePipe::GetPosition() { return m_device ? m_device->getPosition() : -1; }

void unavclInOutWavePipe::setCalcVolume(bool v)
{
    m_calcVolume = v;
    if (m_device)
        m_device->setCalcVolume(v);
}

void unavclInOutWavePipe::setOverNum(int32_t v)
{
    m_overNum = v;
    if (m_device) {
        m_device->setInOverNum(v);
        m_device->setOutOverNum(v);
    }
}

void unavclInOutWavePipe::setRealTime(bool v)
{
    if (v == m_realTime)
        return;
    // The pipe is closed before the mode changes and is not reopened here.
    Close(kPipeTimeout);
    m_realTime = v;
    if (m_device)
        m_device->setRealTime(v);
}

void unavclInOutWavePipe::setInputIsPcm(bool v)
{
    if (v == m_inputIsPcm)
        return;
    m_inputIsPcm = v;
    // The worker is rebuilt only if one exists; otherwise the next CreateWorker reads the flag.
    if (m_workerMade)
        CreateWorker();
}

void unavclInOutWavePipe::ChangeDeviceId(int id)
{
    if (id == m_deviceId)
        return;
    m_deviceId = id;
    if (m_workerMade)
        CreateWorker();
}

void unavclInOutWavePipe::ChangeFormatTag(int tag)
{
    if (tag != m_formatTag) {
        m_formatTag = tag;
        if (m_workerMade)
            ChooseDriver();
    }
    // The stored PCM format is applied again even when the tag has not changed.
    SetDeviceFormat(m_pcmFormat, m_inputIsPcm);
}

void unavclInOutWavePipe::SetWaveFormat(const WaveFormat &format)
{
    // A compressed format goes through ChangePcmParam one value at a time. For stored 44100/16/2
    // and a compressed 8000/16/1, rate and channels each cause a close and a reopen.
    SetDeviceFormat(format, m_inputIsPcm);
    if (format.isPcm()) {
        m_pcmFormat = format;
        m_pcmFormat.cbSize = 0;
        m_pcmFormat.extra.clear();
    } else {
        ChangePcmParam(0, format.samplesPerSec);
        ChangePcmParam(1, format.bitsPerSample);
        ChangePcmParam(2, format.channels);
    }
}

void unavclInOutWavePipe::ChangePcmParam(int index, uint32_t value)
{
    const uint32_t current = index == 0   ? m_pcmFormat.samplesPerSec
                             : index == 1 ? m_pcmFormat.bitsPerSample
                                          : m_pcmFormat.channels;
    // An unchanged value, or an index outside 0 to 2, changes nothing.
    if (current == value || index < 0 || index > 2)
        return;
    // The pipe is closed, the format is rebuilt with the one value replaced, and the pipe reopens
    // only if it was active.
    const bool wasActive = active();
    Close(kPipeTimeout);
    uint32_t rate = m_pcmFormat.samplesPerSec, bits = m_pcmFormat.bitsPerSample, channels = m_pcmFormat.channels;
    (index == 0 ? rate : index == 1 ? bits : channels) = value;
    FillPcmFormat(m_pcmFormat, rate, static_cast<uint16_t>(bits), static_cast<uint16_t>(channels));
    SetDeviceFormat(m_pcmFormat, m_inputIsPcm);
    if (wasActive)
        Open();
}

std::vector<uint8_t> unavclInOutWavePipe::GetFormatRecord()
{
    return BuildPipeFormatRecord(m_formatTag, m_pcmFormat.samplesPerSec, m_pcmFormat.bitsPerSample,
                                 m_pcmFormat.channels);
}

bool unavclInOutWavePipe::ApplyFormat(const uint8_t *record, uint32_t len, bool restoreActive,
                                      unavclInOutPipe *provider)
{
    // A record shorter than 20 bytes is refused before the pipe is closed.
    if (!record || len < 20)
        return false;
    // The pipe stays closed while the record is applied. It reopens only if it was active and
    // restoreActive is set; otherwise a successful record is passed on to the consumers.
    const bool wasActive = active();
    Close(kPipeTimeout);
    bool ok = false;
    try {
        // Only a record made on this machine may pick the codec driver and its library.
        if (len > 153 && provider && provider->isLocalFormatSource()) {
            // Byte 20 sets the driver mode. The library name is read until a zero unit or 64
            // units, and any unit of 256 or more becomes '?'.
            SetDriverMode(record[20]);
            std::string library;
            for (size_t i = 0; i < 64; ++i) {
                const uint16_t unit = ReadLe16(record + 24 + 2 * i);
                if (unit == 0)
                    break;
                library += unit < 256 ? static_cast<char>(unit) : '?';
            }
            SetDriverLibrary(library);
        }
        if (!m_formatTagImmunable)
            ChangeFormatTag(static_cast<int>(ReadLe32(record)));
        // Bits and channels are cut to 16 bits.
        const WaveFormat pcm = MakePcmFormat(ReadLe32(record + 4), static_cast<uint16_t>(ReadLe32(record + 8)),
                                             static_cast<uint16_t>(ReadLe32(record + 12)));
        ok = SetDeviceFormat(pcm, m_inputIsPcm);
    } catch (const std::exception &) {
        // A throwing step counts as failure, but the pipe is still reopened when it should be.
        ok = false;
    }
    if (wasActive && restoreActive)
        Open();
    else if (ok)
        HandFormatOn(restoreActive);
    return ok;
}

void unavclInOutWavePipe::AddProvider(unavclInOutPipe *p)
{
    unavclInOutPipe::AddProvider(p);
    // The provider's worker hands its output only to its consumers from now on.
    if (auto *wave = dynamic_cast<unavclInOutWavePipe *>(p); wave && wave->device())
        wave->device()->assignQueue(false, nullptr);
}

void unavclInOutWavePipe::RemoveProvider(unavclInOutPipe *p)
{
    unavclInOutPipe::RemoveProvider(p);
    // An unlinked provider's worker gets a new queue of its own again.
    if (auto *wave = dynamic_cast<unavclInOutWavePipe *>(p); wave && wave->device())
        wave->device()->assignQueue(false, std::make_shared<ChunkQueue>());
}
