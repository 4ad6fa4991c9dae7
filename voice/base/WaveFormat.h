#pragma once
// The wave format record every audio device and pipe carries, the routines that fill,
// compare, describe and (un)pack it, and the result texts all audio devices report with.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

constexpr uint16_t kWaveFormatPcm = 1;
constexpr uint16_t kWaveFormatIeeeFloat = 3;
constexpr uint16_t kWaveFormatALaw = 6;
constexpr uint16_t kWaveFormatMuLaw = 7;

struct WaveFormat {
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t samplesPerSec = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    uint16_t cbSize = 0;        // the record's extra-byte count
    std::vector<uint8_t> extra; // the extra bytes that are present

    bool isPcm() const { return formatTag == kWaveFormatPcm; }
};

// Tag 1, the given rate, bits and channels, block alignment and average bytes per
// second derived from them (16-bit arithmetic); the extra-byte count is left alone.
void FillPcmFormat(WaveFormat &format, uint32_t rate, uint16_t bits, uint16_t channels);
WaveFormat MakePcmFormat(uint32_t rate, uint16_t bits, uint16_t channels);
// Tag, channels, rate and bits equal; for tags other than PCM also the extra bytes.
bool FormatsEqual(const WaveFormat &a, const WaveFormat &b);
std::string FormatTagName(uint16_t tag);
// "PCM: 8,000 Hz; 16 Bit; Mono"; separator 0 takes the locale's (a comma without one).
std::string FormatDescription(const WaveFormat &format, char thousandsSeparator = 0);
// "7: memory allocation error."
std::string GetErrorText(int code);

// Byte layout, little-endian: 16 bytes for PCM, 18 plus the extra bytes otherwise.
std::vector<uint8_t> PackWaveFormat(const WaveFormat &format);
// Reads a record; extra bytes only as far as they are present. Nothing below 16 bytes.
std::optional<WaveFormat> UnpackWaveFormat(const uint8_t *data, size_t size);

// Little-endian helpers for the byte layouts of the audio layer.
inline uint16_t ReadLe16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t ReadLe32(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16)
           | (static_cast<uint32_t>(p[3]) << 24);
}
inline void WriteLe16(uint8_t *p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void WriteLe32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}
