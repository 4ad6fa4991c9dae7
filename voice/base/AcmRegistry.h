#pragma once
// Our own codec-driver registry in the shape of the system's audio codec manager: one
// `unaMsAcm` lists the built-in drivers (the PCM converter, A-law and mu-law), each
// answers format suggestions and opens conversion streams. Nothing is installable.

#include "voice/base/WaveFormat.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

constexpr int kAcmErrNotPossible = 512;
constexpr uint32_t kAcmSuggestFormatTag = 0x00010000; // keep the destination's tag
constexpr uint32_t kAcmSuggestSamplesPerSec = 0x00040000;

// One conversion stream of a driver: whole samples in, whole samples out.
class unaMsAcmStream {
public:
    virtual ~unaMsAcmStream() = default;
    // 0 on success with the bytes consumed and produced; 512 when nothing fits.
    virtual int convert(const uint8_t *src, uint32_t srcLength, uint32_t &srcUsed, uint8_t *dst, uint32_t dstLength,
                        uint32_t &dstUsed) = 0;
    // direction 0: destination bytes for size source bytes; 1: the reverse.
    virtual int size(uint32_t size, uint32_t &other, int direction) const = 0;
};

struct AcmDriverDetails {
    uint16_t manufacturerId = 0;
    uint16_t productId = 0;
    std::string shortName;
    std::string longName;
    uint32_t formatTagCount = 0;
};

class unaMsAcmDriver;

struct unaMsAcmFormatTag {
    unaMsAcmDriver *driver = nullptr;
    uint32_t index = 0;
    uint16_t formatTag = 0;
    uint32_t formatSize = 0;
    uint32_t standardFormats = 0;
    std::string name;
};

struct unaMsAcmFormat {
    unaMsAcmDriver *driver = nullptr;
    std::string name;
    WaveFormat format;
};

class unaMsAcmDriver {
public:
    virtual ~unaMsAcmDriver() = default;

    uint32_t id() const { return m_id; }
    bool installable() const { return false; }
    bool isOpen() const { return m_open; }
    uint32_t supportFlags() const { return m_supportFlags; }
    uint32_t maxFormatSize() const { return 18; }
    int openDriver();
    void closeDriver() { m_open = false; }
    const AcmDriverDetails &getDetails();
    int enumFormats(uint32_t flags, bool force, bool tagsOnly, const WaveFormat *templ);
    const std::vector<unaMsAcmFormatTag> &formatTags() const { return m_tags; }
    const std::vector<unaMsAcmFormat> &formats() const { return m_formats; }
    bool formatsEnumerated() const { return m_enumerated; }
    // Fills destination from source; a destination tag is kept with kAcmSuggestFormatTag.
    virtual int suggestFormat(const WaveFormat &source, WaveFormat &destination, uint32_t flags) const = 0;
    // A stream between the two formats, or null with the result code set.
    virtual std::unique_ptr<unaMsAcmStream> openStream(const WaveFormat &source, const WaveFormat &destination,
                                                       int &result) const = 0;
    int addRef(int delta);

protected:
    unaMsAcmDriver(uint32_t id, uint32_t supportFlags) : m_id(id), m_supportFlags(supportFlags) {}
    virtual AcmDriverDetails readDetails() const = 0;
    // The tags this driver converts between, in its own order.
    virtual std::vector<uint16_t> tags() const = 0;
    // The standard formats of one tag that match the template (zeros match anything).
    std::vector<WaveFormat> standardFormats(uint16_t tag, const WaveFormat &templ) const;

private:
    uint32_t m_id;
    uint32_t m_supportFlags;
    bool m_open = false;
    bool m_detailsRead = false;
    AcmDriverDetails m_details;
    bool m_enumerated = false;
    uint32_t m_enumFlags = 0;
    bool m_enumTagsOnly = false;
    std::vector<unaMsAcmFormatTag> m_tags;
    std::vector<unaMsAcmFormat> m_formats;
    std::atomic<int> m_refCount{0};
};

class unaMsAcm {
public:
    unaMsAcm();
    uint32_t version() const { return m_version; }
    // Lists the built-in drivers again.
    void enumDrivers(uint32_t flags = 0);
    const std::vector<std::unique_ptr<unaMsAcmDriver>> &drivers() const { return m_drivers; }
    // The PCM converter for tag 1 (from its details alone); otherwise the first driver
    // that lists the tag; null when none does.
    unaMsAcmDriver *findDriverByTag(uint16_t tag);
    // Installable drivers do not exist here: always null.
    unaMsAcmDriver *addInstallableDriver(const std::string &libraryName);
    void releaseDriver(unaMsAcmDriver *driver);

private:
    uint32_t m_version;
    std::vector<std::unique_ptr<unaMsAcmDriver>> m_drivers;
};

// The registry the whole process shares (pipes, WAV files, codecs without a driver);
// its drivers are listed on first use.
unaMsAcm &sharedAcm();
