#pragma once
// What the zip reader and the build's writer (tools/ZipWriter.h) share: the record
// layouts of the container (all little-endian) and the member methods we handle; and the
// reader's decoders. Deflate is zlib's raw stream (zlib is in the process with Qt anyway);
// bzip2 is libbz2, opened on the first bzip2 member (SharedLibrary.h), so a program that
// meets none never loads it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::zipformat {

constexpr uint32_t kLocalSignature = 0x04034b50;   // "PK\3\4"
constexpr uint32_t kCentralSignature = 0x02014b50; // "PK\1\2"
constexpr uint32_t kEndSignature = 0x06054b50;     // "PK\5\6"
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;

constexpr size_t kLocalHeaderSize = 30;
constexpr size_t kCentralHeaderSize = 46;
constexpr size_t kEndRecordSize = 22;
constexpr size_t kZip64LocatorSize = 20;
constexpr size_t kMaxCommentSize = 0xFFFF;

constexpr uint16_t kMethodStore = 0;
constexpr uint16_t kMethodDeflate = 8;
constexpr uint16_t kMethodBzip2 = 12;
constexpr uint16_t kMethodAes = 99; // WinZip AES: always an encrypted member

constexpr uint16_t kFlagEncrypted = 1u << 0;
constexpr uint16_t kFlagDataDescriptor = 1u << 3;
constexpr uint16_t kFlagStrongEncryption = 1u << 6;
constexpr uint16_t kFlagUtf8Name = 1u << 11;

inline uint16_t get16(const unsigned char *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t get32(const unsigned char *p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline void put16(std::string &out, uint16_t value)
{
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>(value >> 8));
}
inline void put32(std::string &out, uint32_t value)
{
    put16(out, static_cast<uint16_t>(value & 0xFFFF));
    put16(out, static_cast<uint16_t>(value >> 16));
}

uint32_t crc32Of(std::string_view data);

// The largest packed size a member of size bytes may declare. Real packers stay far
// below it (deflate and bzip2 grow incompressible data by well under 2 %); a larger
// claim is a damaged or hostile directory, refused before anything is allocated.
constexpr uint64_t maxPackedSize(uint64_t size) { return size + size / 32 + 1024; }

enum class Decoded { Ok, Unavailable, Damaged };

// Whether libbz2 could be opened (it is, on the first call).
bool bzip2Available();

// Decodes a whole packed member that must give exactly size bytes: the stream has to
// end there, with no byte more or less.
Decoded inflateRaw(std::string_view packed, size_t size, std::string &out);
Decoded bunzip2(std::string_view packed, size_t size, std::string &out);

} // namespace platform::zipformat
