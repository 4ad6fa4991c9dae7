#pragma once
// Read-only access to a zip container (the branding archive): members are looked up by
// exact name and read whole into memory under a size cap. Nothing is extracted to disk.
// Only stored, deflated and bzip2 members are read; encrypted members are refused, and
// so are zip64, split and self-extracting archives. The reader is our own (ZipFormat.h):
// it trusts no offset, size or count of the file, checks every member's exact size and
// CRC-32, and opens libbz2 only for a bzip2 member.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform {

enum class ZipError {
    None,
    CannotOpen,   // no such file, or it cannot be read
    NotAnArchive, // not a zip container, or a damaged directory
    NoSuchMember,
    Encrypted,
    UnsupportedCompression,
    TooLarge, // the member is larger than the caller's cap
    Damaged,  // the member's data does not decode or fails its checksum
};

const char *zipErrorText(ZipError error);

class ZipReader {
public:
    ZipReader() = default;
    ~ZipReader();
    ZipReader(const ZipReader &) = delete;
    ZipReader &operator=(const ZipReader &) = delete;

    // Opens the container read-only; a reader that is already open is closed first.
    bool open(const std::string &path, ZipError *error = nullptr);
    void close();
    bool isOpen() const { return m_fd >= 0; }

    // Exact, case-sensitive member names.
    bool contains(const std::string &name) const;
    std::vector<std::string> memberNames() const;

    // The member's bytes, or nothing (error says why). The declared size is checked
    // against maxBytes before anything is allocated.
    std::optional<std::string> read(const std::string &name, size_t maxBytes, ZipError *error = nullptr) const;

private:
    // One member as the central directory describes it.
    struct Entry {
        std::string name;
        uint16_t flags = 0;
        uint16_t method = 0;
        uint32_t crc = 0;
        uint32_t packedSize = 0;
        uint32_t size = 0;
        uint32_t localOffset = 0;
        // Where the member's local header and data must end: the next member's local
        // header, or the central directory.
        uint64_t limit = 0;
    };

    bool readDirectory(ZipError *error);
    bool readAt(uint64_t offset, size_t count, std::string &out) const;

    int m_fd = -1;
    uint64_t m_fileSize = 0;
    std::vector<Entry> m_entries; // in directory order
    std::unordered_map<std::string, size_t> m_byName;
};

} // namespace platform
