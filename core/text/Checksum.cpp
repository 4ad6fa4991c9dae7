// CRC-32 and the file check value; see Checksum.h.
//
// The CRC is defined byte by byte with the standard 256-entry table. We get the same
// value several times faster: sixteen bytes per step through sixteen derived tables
// ("slicing by 16"), and on long buffers four independent streams over the four
// quarters of the buffer, joined afterwards. The CRC register is linear, so
// crc(c, A B) = crc(c, A) * x^(8|B|) mod P  xor  crc(0, B).
#include "core/text/Checksum.h"

#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr size_t kSlices = 16;
using Tables = std::array<std::array<uint32_t, 256>, kSlices>;

constexpr Tables makeTables()
{
    Tables t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[0][i] = c;
    }
    for (size_t s = 1; s < kSlices; ++s)
        for (uint32_t i = 0; i < 256; ++i)
            t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
    return t;
}

constexpr Tables kTables = makeTables();

} // namespace

namespace {

constexpr uint32_t kPoly = 0xEDB88320u;

uint32_t sliceBy16(uint32_t c, const unsigned char *&p, size_t &count)
{
    while (count >= 16) {
        uint32_t w[4];
        std::memcpy(w, p, 16);
        if constexpr (std::endian::native == std::endian::big) {
            for (uint32_t &x : w)
                x = __builtin_bswap32(x);
        }
        w[0] ^= c;
        c = kTables[15][w[0] & 0xFF] ^ kTables[14][(w[0] >> 8) & 0xFF] ^ kTables[13][(w[0] >> 16) & 0xFF]
            ^ kTables[12][w[0] >> 24] ^ kTables[11][w[1] & 0xFF] ^ kTables[10][(w[1] >> 8) & 0xFF]
            ^ kTables[9][(w[1] >> 16) & 0xFF] ^ kTables[8][w[1] >> 24] ^ kTables[7][w[2] & 0xFF]
            ^ kTables[6][(w[2] >> 8) & 0xFF] ^ kTables[5][(w[2] >> 16) & 0xFF] ^ kTables[4][w[2] >> 24]
            ^ kTables[3][w[3] & 0xFF] ^ kTables[2][(w[3] >> 8) & 0xFF] ^ kTables[1][(w[3] >> 16) & 0xFF]
            ^ kTables[0][w[3] >> 24];
        p += 16;
        count -= 16;
    }
    return c;
}

// Eight bytes of one stream through the first eight tables.
inline uint32_t step8(uint32_t c, const unsigned char *p)
{
    uint32_t lo;
    uint32_t hi;
    std::memcpy(&lo, p, 4);
    std::memcpy(&hi, p + 4, 4);
    if constexpr (std::endian::native == std::endian::big) {
        lo = __builtin_bswap32(lo);
        hi = __builtin_bswap32(hi);
    }
    lo ^= c;
    return kTables[7][lo & 0xFF] ^ kTables[6][(lo >> 8) & 0xFF] ^ kTables[5][(lo >> 16) & 0xFF] ^ kTables[4][lo >> 24]
           ^ kTables[3][hi & 0xFF] ^ kTables[2][(hi >> 8) & 0xFF] ^ kTables[1][(hi >> 16) & 0xFF]
           ^ kTables[0][hi >> 24];
}

// a(x) * b(x) mod P, both in the reflected order of the register (x^0 in bit 31).
uint32_t multiplyModP(uint32_t a, uint32_t b)
{
    uint32_t product = 0;
    for (uint32_t m = 1u << 31; m != 0; m >>= 1) {
        if (a & m)
            product ^= b;
        b = (b & 1) ? (b >> 1) ^ kPoly : b >> 1;
    }
    return product;
}

// x^(8 * bytes) mod P.
uint32_t byteShiftModP(uint64_t bytes)
{
    uint32_t power = 1u << 30;  // x^1
    uint32_t result = 1u << 31; // x^0
    for (uint64_t n = bytes * 8; n != 0; n >>= 1) {
        if (n & 1)
            result = multiplyModP(result, power);
        power = multiplyModP(power, power);
    }
    return result;
}

constexpr size_t kStreams = 4;
constexpr size_t kInterleaveMin = 4096;

} // namespace

void Crc32Update(const void *buffer, size_t count, uint32_t &crc)
{
    const auto *p = static_cast<const unsigned char *>(buffer);
    uint32_t c = crc;
    if (count >= kInterleaveMin) {
        const size_t part = count / kStreams / 8 * 8;
        uint32_t s[kStreams] = {c, 0, 0, 0};
        for (size_t off = 0; off < part; off += 8) {
            s[0] = step8(s[0], p + off);
            s[1] = step8(s[1], p + part + off);
            s[2] = step8(s[2], p + 2 * part + off);
            s[3] = step8(s[3], p + 3 * part + off);
        }
        const uint32_t shift = byteShiftModP(part);
        c = s[0];
        for (size_t k = 1; k < kStreams; ++k)
            c = multiplyModP(shift, c) ^ s[k];
        p += kStreams * part;
        count -= kStreams * part;
    }
    c = sliceBy16(c, p, count);
    while (count--)
        c = kTables[0][(c ^ *p++) & 0xFF] ^ (c >> 8);
    crc = c;
}

uint32_t Crc32OfText(std::string_view text)
{
    uint32_t crc = 0xFFFFFFFFu;
    if (!text.empty())
        Crc32Update(text.data(), text.size(), crc);
    return ~crc;
}

std::string FileCheckValue(const std::string &fileName)
{
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), "cannot open " + fileName);
    unsigned char head[8192];
    size_t got = 0;
    while (got < sizeof head) {
        const ssize_t n = ::read(fd, head + got, sizeof head - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            throw std::system_error(error, std::generic_category(), "cannot read " + fileName);
        }
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);

    std::string text = fileName;
    text.reserve(fileName.size() + got * 3);
    for (size_t i = 0; i < got; ++i)
        text += std::to_string(head[i]);
    return std::to_string(Crc32OfText(text));
}
