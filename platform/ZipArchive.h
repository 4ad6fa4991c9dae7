#pragma once
// Read-only access to a zip container (the branding archive): members are looked up by
// exact name and read whole into memory under a size cap. Nothing is extracted to disk.
// Only stored, deflated and bzip2 members are read; encrypted members are refused.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

struct zip;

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
    bool isOpen() const { return m_zip != nullptr; }

    // Exact, case-sensitive member names.
    bool contains(const std::string &name) const;
    std::vector<std::string> memberNames() const;

    // The member's bytes, or nothing (error says why). The declared size is checked
    // against maxBytes before anything is allocated.
    std::optional<std::string> read(const std::string &name, size_t maxBytes, ZipError *error = nullptr) const;

private:
    zip *m_zip = nullptr;
};

} // namespace platform
