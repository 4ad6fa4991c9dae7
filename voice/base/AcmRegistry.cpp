// The built-in codec drivers: PCM converter, A-law and mu-law.
#include "voice/base/AcmRegistry.h"

#include "voice/base/G711.h"
#include "voice/base/PcmRoutines.h"

#include <algorithm>

namespace {

// These are the support flags handed to the driver base: the converter flag for the PCM driver and
// the codec flag for both G.711 drivers.
constexpr uint32_t kSupportConverter = 0x1;
constexpr uint32_t kSupportCodec = 0x2;
// Standard formats are every rate here times mono and stereo, and for PCM times 8 and 16 bits.
// That gives 16 PCM formats and 8 for each law tag.
constexpr uint32_t kStandardRates[] = {8000, 11025, 22050, 44100};

// A zero field in the template matches any value. The format tag is not compared, because callers
// pass the tag on its own.
bool matches(const WaveFormat &f, const WaveFormat &templ)
{
    return (templ.channels == 0 || templ.channels == f.channels)
           && (templ.samplesPerSec == 0 || templ.samplesPerSec == f.samplesPerSec)
           && (templ.bitsPerSample == 0 || templ.bitsPerSample == f.bitsPerSample);
}

// One byte per sample per channel. For example, 8000 Hz stereo gives blockAlign 2 and
// avgBytesPerSec 16000.
WaveFormat lawFormat(uint16_t tag, uint32_t rate, uint16_t channels)
{
    WaveFormat f;
    f.formatTag = tag;
    f.channels = channels;
    f.samplesPerSec = rate;
    f.bitsPerSample = 8;
    f.blockAlign = channels;
    f.avgBytesPerSec = rate * channels;
    return f;
}

// PCM to PCM at one rate: bit depth and channel count change.
class PcmStream : public unaMsAcmStream {
public:
    PcmStream(const WaveFormat &src, const WaveFormat &dst) : m_src(src), m_dst(dst) {}
    // Converts whole frames only, as many as fit on both sides. For example, with a 16-bit stereo
    // source (4-byte frames) and an 8-bit mono destination (1-byte frames), srcLength 10 and
    // dstLength 100 give 2 frames. That consumes 8 bytes and leaves 2 for the next call.
    // openStream only admits 8- or 16-bit formats with channels, so frame sizes are never zero.
    int convert(const uint8_t *src, uint32_t srcLength, uint32_t &srcUsed, uint8_t *dst, uint32_t dstLength,
                uint32_t &dstUsed) override
    {
        const uint32_t srcFrame = m_src.channels * m_src.bitsPerSample / 8;
        const uint32_t dstFrame = m_dst.channels * m_dst.bitsPerSample / 8;
        const uint32_t frames = std::min(srcLength / srcFrame, dstLength / dstFrame);
        if (frames == 0)
            return kAcmErrNotPossible;
        dstUsed = ResamplePcm(src, dst, frames, m_dst.samplesPerSec, m_src.samplesPerSec, m_dst.bitsPerSample,
                              m_src.bitsPerSample, m_dst.channels, m_src.channels, dstLength);
        srcUsed = frames * srcFrame;
        return 0;
    }
    // Rounds down to whole frames, then scales. Direction 0 with 10 bytes, in the example above,
    // gives 2 frames and so 2 destination bytes. Any other direction returns 10.
    int size(uint32_t size, uint32_t &other, int direction) const override
    {
        const uint32_t srcFrame = m_src.channels * m_src.bitsPerSample / 8;
        const uint32_t dstFrame = m_dst.channels * m_dst.bitsPerSample / 8;
        if (direction == 0)
            other = size / srcFrame * dstFrame;
        else if (direction == 1)
            other = size / dstFrame * srcFrame;
        else
            return 10;
        return 0;
    }

private:
    WaveFormat m_src, m_dst;
};

// 16-bit PCM to G.711 and back, sample by sample.
class G711Stream : public unaMsAcmStream {
public:
    // Any tag other than A-law selects mu-law.
    G711Stream(uint16_t tag, bool encode) : m_aLaw(tag == kWaveFormatALaw), m_encode(encode) {}
    int convert(const uint8_t *src, uint32_t srcLength, uint32_t &srcUsed, uint8_t *dst, uint32_t dstLength,
                uint32_t &dstUsed) override
    {
        if (m_encode) {
            // Encoding takes two source bytes per output byte. An odd trailing byte is left
            // unconsumed for the next call.
            const uint32_t n = std::min(srcLength / 2, dstLength);
            if (n == 0)
                return kAcmErrNotPossible;
            std::vector<int16_t> samples(n);
            // The bytes are copied into int16_t storage in host byte order before the codec reads
            // them as samples.
            std::copy_n(src, n * 2, reinterpret_cast<uint8_t *>(samples.data()));
            m_aLaw ? g711::encodeALaw(samples.data(), dst, n) : g711::encodeMuLaw(samples.data(), dst, n);
            srcUsed = n * 2;
            dstUsed = n;
        } else {
            // Decoding turns each source byte into one 16-bit sample, so the destination needs two
            // bytes per sample.
            const uint32_t n = std::min(srcLength, dstLength / 2);
            if (n == 0)
                return kAcmErrNotPossible;
            std::vector<int16_t> samples(n);
            m_aLaw ? g711::decodeALaw(src, samples.data(), n) : g711::decodeMuLaw(src, samples.data(), n);
            std::copy_n(reinterpret_cast<const uint8_t *>(samples.data()), n * 2, dst);
            srcUsed = n;
            dstUsed = n * 2;
        }
        return 0;
    }
    int size(uint32_t size, uint32_t &other, int direction) const override
    {
        if (direction != 0 && direction != 1)
            return 10;
        // The law side is the destination when direction 0 meets an encoder, or direction 1 meets
        // a decoder. So an encoder maps 320 bytes to 160 in direction 0, and a decoder maps 160
        // bytes to 320.
        const bool toLaw = (direction == 0) == m_encode;
        other = toLaw ? size / 2 : size * 2;
        return 0;
    }

private:
    bool m_aLaw;
    bool m_encode;
};

class PcmConverterDriver : public unaMsAcmDriver {
public:
    PcmConverterDriver() : unaMsAcmDriver(1, kSupportConverter) {}
    int suggestFormat(const WaveFormat &source, WaveFormat &destination, uint32_t flags) const override
    {
        // The sample rate is always the source's, since openStream demands equal rates. Bits and
        // channels keep the destination's nonzero values and otherwise take the source's. For
        // example, a 44100/16/2 source with a destination asking for 8 bits gives 44100/8/2.
        if (!source.isPcm() || ((flags & kAcmSuggestFormatTag) && !destination.isPcm()))
            return kAcmErrNotPossible;
        const uint16_t bits = destination.bitsPerSample ? destination.bitsPerSample : source.bitsPerSample;
        const uint16_t channels = destination.channels ? destination.channels : source.channels;
        destination.extra.clear();
        destination.cbSize = 0;
        FillPcmFormat(destination, source.samplesPerSec, bits, channels);
        return 0;
    }
    std::unique_ptr<unaMsAcmStream> openStream(const WaveFormat &src, const WaveFormat &dst, int &result) const override
    {
        // Refuses anything but PCM to PCM at one rate, with channels on both sides and 8 or 16
        // bits each.
        if (!src.isPcm() || !dst.isPcm() || src.samplesPerSec != dst.samplesPerSec || src.channels == 0
            || dst.channels == 0 || (src.bitsPerSample != 8 && src.bitsPerSample != 16)
            || (dst.bitsPerSample != 8 && dst.bitsPerSample != 16)) {
            result = kAcmErrNotPossible;
            return nullptr;
        }
        result = 0;
        return std::make_unique<PcmStream>(src, dst);
    }

protected:
    // findDriverByTag recognises the PCM converter by exactly manufacturer 1 and product 38, so
    // changing these breaks the lookup for tag 1.
    AcmDriverDetails readDetails() const override { return {1, 38, "PCM", "PCM converter", 1}; }
    std::vector<uint16_t> tags() const override { return {kWaveFormatPcm}; }
};

class G711Driver : public unaMsAcmDriver {
public:
    G711Driver(uint32_t id, uint16_t tag) : unaMsAcmDriver(id, kSupportCodec), m_tag(tag) {}
    int suggestFormat(const WaveFormat &source, WaveFormat &destination, uint32_t flags) const override
    {
        // A 16-bit PCM source gets this driver's law format, and a source in this law format gets
        // 16-bit PCM. With the keep-tag flag, the destination's tag must already fit that
        // direction. Other sources, such as 8-bit PCM, are refused.
        const bool keepTag = flags & kAcmSuggestFormatTag;
        if (source.isPcm() && source.bitsPerSample == 16 && source.channels > 0) {
            if (keepTag && destination.formatTag != m_tag)
                return kAcmErrNotPossible;
            const auto f = lawFormat(m_tag, source.samplesPerSec, source.channels);
            // The whole destination is replaced, so any fields the caller set are lost.
            destination = f;
            destination.cbSize = 0;
            return 0;
        }
        if (source.formatTag == m_tag && source.channels > 0) {
            if (keepTag && !destination.isPcm())
                return kAcmErrNotPossible;
            destination = MakePcmFormat(source.samplesPerSec, 16, source.channels);
            return 0;
        }
        return kAcmErrNotPossible;
    }
    std::unique_ptr<unaMsAcmStream> openStream(const WaveFormat &src, const WaveFormat &dst, int &result) const override
    {
        // Since m_tag is never the PCM tag, at most one of encode and decode can hold. Rate and
        // channel count must match on both sides.
        const bool encode = src.isPcm() && src.bitsPerSample == 16 && dst.formatTag == m_tag;
        const bool decode = src.formatTag == m_tag && dst.isPcm() && dst.bitsPerSample == 16;
        if ((!encode && !decode) || src.samplesPerSec != dst.samplesPerSec || src.channels != dst.channels
            || src.channels == 0) {
            result = kAcmErrNotPossible;
            return nullptr;
        }
        result = 0;
        return std::make_unique<G711Stream>(m_tag, encode);
    }

protected:
    AcmDriverDetails readDetails() const override
    {
        return m_tag == kWaveFormatALaw ? AcmDriverDetails{2, 1, "A-law", "G.711 A-law codec", 2}
                                        : AcmDriverDetails{2, 2, "mu-law", "G.711 mu-law codec", 2};
    }
    // PCM comes first, so in enumFormats the PCM tag gets index 0 and the law tag index 1.
    std::vector<uint16_t> tags() const override { return {kWaveFormatPcm, m_tag}; }

private:
    uint16_t m_tag;
};

} // namespace

// Opening twice is a no-op and never fails. The first open clears the enumerated mark, so the next
// enumFormats rebuilds the lists.
int unaMsAcmDriver::openDriver()
{
    if (m_open)
        return 0;
    m_open = true;
    m_enumerated = false;
    return 0;
}

// readDetails runs once; later calls return the cached copy.
const AcmDriverDetails &unaMsAcmDriver::getDetails()
{
    if (!m_detailsRead) {
        m_details = readDetails();
        m_detailsRead = true;
    }
    return m_details;
}

// Formats come in order of rate, then channels, then bits. For example, PCM with a template asking
// for channels 1 yields 8 formats, starting with 8000 Hz mono 8-bit.
std::vector<WaveFormat> unaMsAcmDriver::standardFormats(uint16_t tag, const WaveFormat &templ) const
{
    std::vector<WaveFormat> out;
    for (uint32_t rate : kStandardRates)
        for (uint16_t channels = 1; channels <= 2; ++channels) {
            if (tag == kWaveFormatPcm) {
                for (uint16_t bits : {8, 16}) {
                    auto f = MakePcmFormat(rate, bits, channels);
                    if (matches(f, templ))
                        out.push_back(f);
                }
            } else {
                auto f = lawFormat(tag, rate, channels);
                if (matches(f, templ))
                    out.push_back(f);
            }
        }
    return out;
}

int unaMsAcmDriver::enumFormats(uint32_t flags, bool force, bool tagsOnly, const WaveFormat *templ)
{
    // Only the flags and tagsOnly are compared with the cached run, not the template; pass force
    // to rebuild with a different template.
    if (m_enumerated && !force && flags == m_enumFlags && tagsOnly == m_enumTagsOnly)
        return 0;
    int result = openDriver();
    if (result != 0)
        return result;
    m_tags.clear();
    m_formats.clear();
    WaveFormat pattern;
    if (templ) {
        pattern.channels = templ->channels;
        pattern.samplesPerSec = templ->samplesPerSec;
        pattern.bitsPerSample = templ->bitsPerSample;
    }
    uint32_t index = 0;
    for (uint16_t tag : tags()) {
        // standardFormats uses an empty template so it counts every standard format of the tag: 16
        // for PCM and 8 for a law tag. The format size is 16 for PCM and 18 otherwise, matching
        // maxFormatSize.
        auto standard = standardFormats(tag, WaveFormat{});
        m_tags.push_back({this, index++, tag, tag == kWaveFormatPcm ? 16u : 18u, static_cast<uint32_t>(standard.size()),
                          FormatTagName(tag)});
        // In a tags-only run m_formats stays empty, since it was cleared above.
        if (tagsOnly)
            continue;
        for (const auto &f : standardFormats(tag, pattern))
            m_formats.push_back({this, FormatDescription(f, ','), f});
    }
    m_enumerated = true;
    m_enumFlags = flags;
    m_enumTagsOnly = tagsOnly;
    return 0;
}

// Any positive delta adds one and any negative delta removes one, whatever its size; zero only
// reads. The return value is the count afterwards.
int unaMsAcmDriver::addRef(int delta)
{
    if (delta > 0)
        return ++m_refCount;
    if (delta < 0)
        return --m_refCount;
    return m_refCount.load();
}

unaMsAcm::unaMsAcm() : m_version(0x01000000) {}

// Replaces the list with new driver objects with ids 1, 2 and 3. Pointers to earlier drivers,
// including those stored in their tag and format records, no longer point into the list.
void unaMsAcm::enumDrivers(uint32_t)
{
    m_drivers.clear();
    m_drivers.push_back(std::make_unique<PcmConverterDriver>());
    m_drivers.push_back(std::make_unique<G711Driver>(2, kWaveFormatALaw));
    m_drivers.push_back(std::make_unique<G711Driver>(3, kWaveFormatMuLaw));
}

// For PCM the converter is found by its details alone. For other tags each driver is enumerated
// tags-only, which rebuilds and empties its format list unless a tags-only run with flags 0 is
// already cached. The PCM driver lists only PCM, so A-law resolves to driver 2 and mu-law to
// driver 3.
unaMsAcmDriver *unaMsAcm::findDriverByTag(uint16_t tag)
{
    for (auto &driver : m_drivers) {
        if (tag == kWaveFormatPcm) {
            const auto &details = driver->getDetails();
            if (details.manufacturerId == 1 && details.productId == 38)
                return driver.get();
            continue;
        }
        if (driver->enumFormats(0, false, true, nullptr) != 0)
            continue;
        for (const auto &t : driver->formatTags())
            if (t.formatTag == tag)
                return driver.get();
    }
    return nullptr;
}

unaMsAcmDriver *unaMsAcm::addInstallableDriver(const std::string &) { return nullptr; }

// Drops one reference. A driver leaves the list only when the count falls to zero and it is
// installable, and installable() returns false for every driver here.
void unaMsAcm::releaseDriver(unaMsAcmDriver *driver)
{
    if (!driver || driver->addRef(-1) > 0 || !driver->installable())
        return;
    std::erase_if(m_drivers, [driver](const auto &d) { return d.get() == driver; });
}

// The function-local static is built once, even under concurrent first calls, and its drivers are
// listed before the first reference is returned.
unaMsAcm &sharedAcm()
{
    static unaMsAcm *instance = [] {
        auto *acm = new unaMsAcm(); // lives until the process ends; drivers are plain data
        acm->enumDrivers();
        return acm;
    }();
    return *instance;
}
