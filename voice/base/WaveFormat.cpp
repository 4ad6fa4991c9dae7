// Wave format routines and the result-text table.
#include "voice/base/WaveFormat.h"

#include <algorithm>
#include <clocale>

void FillPcmFormat(WaveFormat &format, uint32_t rate, uint16_t bits, uint16_t channels)
{
    format.formatTag = kWaveFormatPcm;
    format.channels = channels;
    format.samplesPerSec = rate;
    format.bitsPerSample = bits;
    // Example: 2 channels of 16 bits give blockAlign 4 and, at 44100 Hz, 176400 bytes per second;
    // cbSize and extra keep their earlier values.
    format.blockAlign = static_cast<uint16_t>(static_cast<uint32_t>(channels) * bits / 8);
    format.avgBytesPerSec = static_cast<uint32_t>(format.blockAlign) * rate;
}

WaveFormat MakePcmFormat(uint32_t rate, uint16_t bits, uint16_t channels)
{
    WaveFormat format;
    FillPcmFormat(format, rate, bits, channels);
    return format;
}

bool FormatsEqual(const WaveFormat &a, const WaveFormat &b)
{
    // Block alignment and bytes per second are not compared.
    if (a.formatTag != b.formatTag || a.channels != b.channels || a.samplesPerSec != b.samplesPerSec
        || a.bitsPerSample != b.bitsPerSample)
        return false;
    // PCM records match regardless of their extra bytes.
    if (a.formatTag == kWaveFormatPcm)
        return true;
    return a.cbSize == b.cbSize && a.extra == b.extra;
}

std::string FormatTagName(uint16_t tag)
{
    switch (tag) {
    case 1: return "PCM";
    case 2: return "ADPCM";
    case 3: return "IEEEF";
    case 6: return "ALaw";
    case 7: return "MuLaw";
    case 8: return "DTS";
    case 17: return "IMA";
    case 34: return "DSP.TS";
    case 49: return "GSM";
    case 66: return "G.723";
    case 80: return "MPEG";
    case 85: return "MP3";
    case 352: return "MSA";
    default: break;
    }
    // Tags 112 to 115 share one name, as do tags 304 to 306.
    if (tag >= 112 && tag <= 115)
        return "VOXW";
    if (tag >= 304 && tag <= 306)
        return "ACELP";
    std::string name = "#"; // built in two steps: GCC 12 warns wrongly on "#" + string
    // Unknown tags give "#" followed by the number, for example "#4".
    name += std::to_string(tag);
    return name;
}

std::string FormatDescription(const WaveFormat &format, char thousandsSeparator)
{
    if (thousandsSeparator == 0) {
        const lconv *conv = std::localeconv();
        // Only the first character of the locale's separator is used; a null or empty separator
        // falls back to a comma.
        thousandsSeparator = (conv && conv->thousands_sep && conv->thousands_sep[0]) ? conv->thousands_sep[0] : ',';
    }
    std::string digits = std::to_string(format.samplesPerSec);
    std::string rate;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A separator goes before each digit whose remaining digit count is a multiple of three,
        // so 44100 becomes "44,100" and 8000 becomes "8,000".
        if (i > 0 && (digits.size() - i) % 3 == 0)
            rate += thousandsSeparator;
        rate += digits[i];
    }
    // Counts other than 1 and 2 are spelled out, for example "6 channels" or "0 channels".
    std::string channels = format.channels == 1   ? "Mono"
                           : format.channels == 2 ? "Stereo"
                                                  : std::to_string(format.channels) + " channels";
    return FormatTagName(format.formatTag) + ": " + rate + " Hz; " + std::to_string(format.bitsPerSample) + " Bit; "
           + channels;
}

std::string GetErrorText(int code)
{
    static const char *const kTexts[] = {
        "unspecified error",         "device ID out of range",
        "driver failed enable",      "device already allocated",
        "device handle is invalid",  "no device driver present",
        "memory allocation error",   "function isn't supported",
        "error value out of range",  "invalid flag passed",
        "invalid parameter passed",  "handle being used simultaneously on another thread (eg callback)",
        "specified alias not found", "bad registry database",
        "registry key not found",    "registry read error",
        "registry write error",      "registry delete error",
        "registry value not found",  "driver does not call DriverCallback"};
    const char *text = "unknown error code";
    // Codes 1 to 20 index the table from 0, so 3 gives "3: driver failed enable."; codes 512 to
    // 515 have their own texts, and anything else is "unknown error code".
    if (code >= 1 && code <= 20)
        text = kTexts[code - 1];
    else if (code == 512)
        text = "NOT POSSIBLE";
    else if (code == 513)
        text = "BUSY";
    else if (code == 514)
        text = "UNPREPARED";
    else if (code == 515)
        text = "CANCELED";
    return std::to_string(code) + ": " + text + ".";
}

std::vector<uint8_t> PackWaveFormat(const WaveFormat &format)
{
    const bool pcm = format.isPcm();
    // PCM records take 16 bytes with no count field; other records take 18 bytes plus the extra
    // bytes, all zero-filled first.
    std::vector<uint8_t> out(pcm ? 16 : 18 + format.extra.size(), 0);
    WriteLe16(&out[0], format.formatTag);
    WriteLe16(&out[2], format.channels);
    WriteLe32(&out[4], format.samplesPerSec);
    WriteLe32(&out[8], format.avgBytesPerSec);
    WriteLe16(&out[12], format.blockAlign);
    WriteLe16(&out[14], format.bitsPerSample);
    if (!pcm) {
        // The count written is extra.size(), not cbSize, so a record read with missing bytes packs
        // the shorter length.
        WriteLe16(&out[16], static_cast<uint16_t>(format.extra.size()));
        for (size_t i = 0; i < format.extra.size(); ++i)
            out[18 + i] = format.extra[i];
    }
    return out;
}

std::optional<WaveFormat> UnpackWaveFormat(const uint8_t *data, size_t size)
{
    if (!data || size < 16)
        return std::nullopt;
    WaveFormat format;
    format.formatTag = ReadLe16(data);
    format.channels = ReadLe16(data + 2);
    format.samplesPerSec = ReadLe32(data + 4);
    format.avgBytesPerSec = ReadLe32(data + 8);
    format.blockAlign = ReadLe16(data + 12);
    format.bitsPerSample = ReadLe16(data + 14);
    // The count and extra bytes are read only when 18 or more bytes are present; 16 or 17 bytes
    // leave cbSize 0 and extra empty.
    if (size >= 18) {
        format.cbSize = ReadLe16(data + 16);
        // cbSize keeps the recorded count even when fewer bytes follow, so it can exceed
        // extra.size().
        size_t present = std::min<size_t>(format.cbSize, size - 18);
        format.extra.assign(data + 18, data + 18 + present);
    }
    return format;
}
