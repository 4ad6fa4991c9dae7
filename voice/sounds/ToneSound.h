#pragma once
// The program's sounds as tone definitions: a text of segments, each a length in
// milliseconds and up to two frequencies (none: silence), rendered into an 8-bit mono
// 11025 Hz WAV file. The build's sound generator uses it; the player reads the result.
//
//   # busy tone: three times on and off
//   500 425
//   500
//   120 941 1336      # DTMF "0"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct ToneSegment {
    uint32_t ms = 0;
    std::vector<double> frequencies; // at most two; empty is silence
};

constexpr uint32_t kToneSoundRate = 11025;
// A sound event is short; a definition longer than this is a mistake.
constexpr uint32_t kToneSoundMaxMs = 60000;

// Segments of a definition, or nothing with the first fault's line in error.
std::optional<std::vector<ToneSegment>> ParseToneDefinition(const std::string &text, std::string &error);
// The WAV file bytes of the segments.
std::vector<uint8_t> RenderToneWav(const std::vector<ToneSegment> &segments);
