#pragma once
// Turning a WAV file into what the sound-event player can play: 8- or 16-bit PCM, one or
// two channels, at most 65535 Hz. Deeper samples (24- and 32-bit integer, 32-bit float)
// become 16-bit, faster rates are brought down by a whole factor; what cannot be
// converted is refused with a reason. Every size comes from the bytes the file holds,
// never from what its header claims.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct PlayableSound {
    uint16_t rate = 0;
    uint16_t bits = 0;     // 8 or 16
    uint16_t channels = 0; // 1 or 2
    std::vector<uint8_t> data;
};

// False with the reason (an English text for the log and the player's last error) when
// the file is not a sound the player can play.
bool DecodeSoundWave(const uint8_t *file, size_t size, PlayableSound &sound, std::string &why);
