/*
 * Builds RIFF/WAVE byte images in memory for tests, writing every integer little-endian. chunk
 * frames an id, a 32-bit size and a body. container puts a four-byte form tag in front of the
 * joined parts and frames the result as one chunk, so riff and list nest whole chunks inside
 * themselves.
 */
#pragma once
// Byte builders for RIFF/WAVE test files.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace wavebytes {

inline void le32(std::vector<uint8_t> &out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

inline void le16(std::vector<uint8_t> &out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// A chunk with its id, size and body, padded to an even length.
inline std::vector<uint8_t> chunk(const char *id, const std::vector<uint8_t> &body)
{
    std::vector<uint8_t> out(id, id + 4);
    le32(out, static_cast<uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    // The size field keeps the body's own length, and the pad byte is added after it without being
    // counted; for example, a 3-byte body gives 4 + 4 + 3 + 1 = 12 bytes.
    if (body.size() % 2)
        out.push_back(0);
    return out;
}

inline std::vector<uint8_t> formatBody(uint16_t tag, uint32_t rate, uint16_t bits, uint16_t channels)
{
    std::vector<uint8_t> out;
    le16(out, tag);
    le16(out, channels);
    le32(out, rate);
    // Average bytes per second and block align are derived from the other fields; for example,
    // 8000 Hz, 16 bits and mono give 16000 and 2.
    le32(out, rate * channels * bits / 8);
    le16(out, static_cast<uint16_t>(channels * bits / 8));
    le16(out, bits);
    return out;
}

inline std::vector<uint8_t> pcmFormatChunk(uint32_t rate, uint16_t bits, uint16_t channels)
{
    return chunk("fmt ", formatBody(1, rate, bits, channels));
}

inline std::vector<uint8_t> container(const char *id, const char *form,
                                      std::initializer_list<std::vector<uint8_t>> parts)
{
    // The form tag is part of the body, so it counts toward the container chunk's size.
    std::vector<uint8_t> body(form, form + 4);
    for (const auto &p : parts)
        body.insert(body.end(), p.begin(), p.end());
    return chunk(id, body);
}

inline std::vector<uint8_t> riff(std::initializer_list<std::vector<uint8_t>> parts)
{
    return container("RIFF", "WAVE", parts);
}

inline std::vector<uint8_t> list(std::initializer_list<std::vector<uint8_t>> parts)
{
    return container("LIST", "INFO", parts);
}

} // namespace wavebytes
