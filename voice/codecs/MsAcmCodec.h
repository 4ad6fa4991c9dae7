/*
 * Declares the codec stream device and the header it converts with. Each header owns a source and
 * a destination byte buffer, keeps its own counts of the bytes used in each, and holds its state
 * in one atomic flag word. The stream base reads that word through isDone and isInQueue and
 * changes it through setStatusFlag. The device is the source-primary kind of stream device, so the
 * source format fixes the chunk rate, the wait period and the primary chunk size. Beside an owned
 * stream object it holds either a driver pointer with a library name or an owned plug-in encoder,
 * and an atomic failure counter that can be read without a lock.
 */
#pragma once
// The codec device: converts between PCM and a compressed format chunk by chunk on its
// own worker, through a registry driver (modes 0 and 1) or a codec plug-in (mode 3).

#include "voice/base/AcmRegistry.h"
#include "voice/codecs/OpenH323Plugin.h"
#include "voice/devices/MsAcmStreamDevice.h"

#include <memory>
#include <string>

enum unaAcmCodecDriverMode : int {
    unacdm_acm = 0,
    unacdm_installable = 1,
    unacdm_internal = 2,
    unacdm_openH323plugin = 3,
};

// Separate bits of one flag word, so a header can be done, prepared and queued at the same time;
// setStatusFlag turns one bit on or off.
constexpr uint32_t kCodecHeaderDone = 0x10000;
constexpr uint32_t kCodecHeaderPrepared = 0x20000;
constexpr uint32_t kCodecHeaderInQueue = 0x100000;

class unaMsAcmCodec;

class unaMsAcmCodecHeader : public unaMsAcmDeviceHeader {
public:
    unaMsAcmCodecHeader(unaMsAcmCodec *codec, uint32_t srcSize, uint32_t dstSize);
    void reset() override;
    bool isDone() const override;
    bool isInQueue() const override;
    void setStatusFlag(uint32_t flag, bool on) override;

    std::vector<uint8_t> src;
    std::vector<uint8_t> dst;
    uint32_t srcUsed = 0;
    uint32_t dstUsed = 0;

private:
    std::atomic<uint32_t> m_flags{0};
};

class unaMsAcmCodec : public unaMsAcmStreamDevice {
public:
    unaMsAcmCodec(unaMsAcmDriver *driver, int driverMode = unacdm_acm, bool realTime = false, int32_t overNum = 0,
                  bool acmRealTime = false);
    ~unaMsAcmCodec() override;

    int open(bool queryOnly = false, int timeout = 10000, uint32_t flags = 0) override;
    // Returning true makes setFormat treat the source side as primary and makes the input byte
    // limit a multiple of the primary chunk size.
    bool primaryIsSource() const override { return true; }

    int convert(unaMsAcmCodecHeader *header, uint32_t flags);
    int streamSize(uint32_t size, uint32_t &other, int direction);
    int resetStream();
    void setDriverLibrary(const std::string &name);
    const std::string &driverLibrary() const { return m_driverLibrary; }
    void setDriver(unaMsAcmDriver *driver) { m_driver = driver; }
    unaMsAcmDriver *driver() const { return m_driver; }
    int driverMode() const { return m_driverMode; }
    void setDriverMode(int mode) { m_driverMode = mode; }
    bool setCompressedFormat(bool isEncoder, const WaveFormat &format);
    bool setPcmSide(bool isEncoder, const WaveFormat &pcmFormat, uint16_t tag);
    bool setPcmSideOf(bool isEncoder, uint32_t rate, uint16_t tag, uint16_t channels, uint16_t bits);
    const PluginCodecDefinition *getPluginDefinition(int index = -1) const;
    una_openH323plugin *plugin() const { return m_plugin.get(); }
    // Chunks whose conversion failed and were dropped.
    uint64_t failedConversions() const { return m_failedConversions.load(); }

protected:
    int doOpen(uint32_t flags) override;
    int doClose(int timeout) override;
    int prepareHeader(unaMsAcmDeviceHeader *header) override;
    int unprepareHeader(unaMsAcmDeviceHeader *header) override;
    void execute() override;

private:
    int modeCheck() const;
    void fixChunkSizes();

    unaMsAcmDriver *m_driver;
    std::string m_driverLibrary;
    int m_driverMode;
    std::unique_ptr<una_openH323plugin> m_plugin;
    int m_lastCodecIndex = -1;
    bool m_workerRealTime;
    std::unique_ptr<unaMsAcmStream> m_stream;
    std::atomic<uint64_t> m_failedConversions{0};
};
