#pragma once
// CRC-32 (IEEE 802.3, reflected polynomial 0xEDB88320) and the check value that a
// file offer carries.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Advances the raw CRC register over count bytes. The ordinary CRC-32 starts it at
// 0xFFFFFFFF and complements the result (Crc32OfText); the peer-to-peer trailer starts it
// at 0 and sends it as it stands ("abc" gives 0xCA6598D0).
void Crc32Update(const void *buffer, size_t count, uint32_t &crc);
// The ordinary CRC-32 of a text ("123456789" gives 0xCBF43926).
uint32_t Crc32OfText(std::string_view text);
// CRC-32 of the file name as passed followed by the decimal values of the file's
// first 8 KiB, as an unsigned decimal text. Throws std::system_error when the file
// cannot be read.
std::string FileCheckValue(const std::string &fileName);
