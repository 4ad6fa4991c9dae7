// Tone definitions parsed and rendered into WAV bytes.
#include "voice/sounds/ToneSound.h"

#include <cmath>
#include <numbers>
#include <sstream>

namespace {
// Values are written little-endian, low byte first.
void ToneSoundLe32(std::vector<uint8_t> &out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void ToneSoundLe16(std::vector<uint8_t> &out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
} // namespace

std::optional<std::vector<ToneSegment>> ParseToneDefinition(const std::string &text, std::string &error)
{
    std::vector<ToneSegment> segments;
    std::istringstream lines(text);
    std::string line;
    uint64_t total = 0;
    for (int number = 1; std::getline(lines, line); ++number) {
        // A '#' starts a comment that runs to the end of the line.
        if (const auto hash = line.find('#'); hash != std::string::npos)
            line.erase(hash);
        std::istringstream fields(line);
        // The classic locale keeps '.' as the decimal point whatever the global locale is.
        fields.imbue(std::locale::classic());
        ToneSegment segment;
        long ms = 0;
        // Blank or comment-only lines are skipped, and any other line must begin with an integer.
        if (!(fields >> ms)) {
            if (line.find_first_not_of(" \t\r") == std::string::npos)
                continue;
            error = "line " + std::to_string(number) + ": expected a length in milliseconds";
            return std::nullopt;
        }
        double frequency = 0;
        while (fields >> frequency) {
            // Frequencies must stay below half the rate, 5512.5 Hz.
            if (frequency <= 0 || frequency >= kToneSoundRate / 2.0) {
                error = "line " + std::to_string(number) + ": frequency out of range";
                return std::nullopt;
            }
            segment.frequencies.push_back(frequency);
        }
        // Extraction stopping before the end means stray text, as in "500 425x"; a length of zero
        // or less or a third frequency is also refused.
        if (!fields.eof() || ms <= 0 || segment.frequencies.size() > 2) {
            error = "line " + std::to_string(number) + ": expected <ms> [<Hz> [<Hz>]]";
            return std::nullopt;
        }
        // Each length is capped before summing, so the 64-bit total cannot overflow.
        segment.ms = static_cast<uint32_t>(std::min<long>(ms, kToneSoundMaxMs));
        total += segment.ms;
        // The limit covers the whole definition; two lines of 40000 ms fail on the second.
        if (total > kToneSoundMaxMs) {
            error = "line " + std::to_string(number) + ": the sound is longer than a minute";
            return std::nullopt;
        }
        segments.push_back(std::move(segment));
    }
    if (segments.empty()) {
        error = "no segments";
        return std::nullopt;
    }
    return segments;
}

std::vector<uint8_t> RenderToneWav(const std::vector<ToneSegment> &segments)
{
    std::vector<uint8_t> samples;
    // A few milliseconds of fade at each end of a tone keep it from clicking.
    constexpr double kFadeSamples = kToneSoundRate * 0.004;
    for (const auto &segment : segments) {
        // 500 ms gives 500 × 11025 / 1000 = 5512 samples, with the fraction dropped.
        const auto count = static_cast<size_t>(uint64_t(segment.ms) * kToneSoundRate / 1000);
        for (size_t i = 0; i < count; ++i) {
            double value = 0;
            for (const double f : segment.frequencies)
                value += std::sin(2 * std::numbers::pi * f * double(i) / kToneSoundRate);
            if (!segment.frequencies.empty())
                value *= 0.8 / double(segment.frequencies.size());
            // The distance to the nearer end of the segment drives a linear ramp over 44.1
            // samples.
            const double edge = std::min(double(i), double(count - 1 - i));
            if (edge < kFadeSamples)
                value *= edge / kFadeSamples;
            // Samples are unsigned 8-bit centred on 128, so silence is 128 and tones stay within
            // 128 ± 102.
            samples.push_back(static_cast<uint8_t>(std::lround(128 + 127 * value)));
        }
    }
    std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
    // The RIFF size is 4 bytes of "WAVE", 24 of the fmt chunk and 8 of the data header, plus the
    // data and any pad byte.
    ToneSoundLe32(out, static_cast<uint32_t>(36 + samples.size() + samples.size() % 2));
    for (const char c : std::string("WAVEfmt "))
        out.push_back(static_cast<uint8_t>(c));
    ToneSoundLe32(out, 16);
    // Format tag 1 (PCM), then 1 channel.
    ToneSoundLe16(out, 1);
    ToneSoundLe16(out, 1);
    ToneSoundLe32(out, kToneSoundRate);
    // The byte rate equals the sample rate, since each frame is one byte.
    ToneSoundLe32(out, kToneSoundRate);
    ToneSoundLe16(out, 1);
    ToneSoundLe16(out, 8);
    for (const char c : std::string("data"))
        out.push_back(static_cast<uint8_t>(c));
    ToneSoundLe32(out, static_cast<uint32_t>(samples.size()));
    out.insert(out.end(), samples.begin(), samples.end());
    // RIFF chunks are padded to an even length.
    if (samples.size() % 2)
        out.push_back(0);
    return out;
}
