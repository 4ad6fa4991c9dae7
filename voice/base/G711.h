#pragma once
// G.711 A-law and mu-law, bit-exact with the ITU-T tables. Encoding looks up a table
// built once from the segment rule; decoding reads a 256-entry table.

#include <cstddef>
#include <cstdint>

namespace g711 {

uint8_t linearToALaw(int16_t sample);
int16_t aLawToLinear(uint8_t code);
uint8_t linearToMuLaw(int16_t sample);
int16_t muLawToLinear(uint8_t code);

// The reference rule itself (no tables); the tables are built from these.
uint8_t linearToALawRule(int16_t sample);
int16_t aLawToLinearRule(uint8_t code);
uint8_t linearToMuLawRule(int16_t sample);
int16_t muLawToLinearRule(uint8_t code);

void encodeALaw(const int16_t *in, uint8_t *out, size_t count);
void decodeALaw(const uint8_t *in, int16_t *out, size_t count);
void encodeMuLaw(const int16_t *in, uint8_t *out, size_t count);
void decodeMuLaw(const uint8_t *in, int16_t *out, size_t count);

} // namespace g711
