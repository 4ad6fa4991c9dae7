// Read-only zip access of our own; see ZipArchive.h. Every number the file gives (counts,
// offsets, sizes, name lengths) is checked against what the file holds before it is used.
#include "platform/ZipArchive.h"

#include "platform/ZipFormat.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace zf = zipformat;

namespace {

void setError(ZipError *error, ZipError value)
{
    if (error)
        *error = value;
}

const unsigned char *bytesOf(const std::string &text) { return reinterpret_cast<const unsigned char *>(text.data()); }

} // namespace

const char *zipErrorText(ZipError error)
{
    switch (error) {
    case ZipError::None: return "no error";
    case ZipError::CannotOpen: return "the file cannot be opened";
    case ZipError::NotAnArchive: return "not a zip archive, or a damaged one";
    case ZipError::NoSuchMember: return "no such member";
    case ZipError::Encrypted: return "the member is encrypted";
    case ZipError::UnsupportedCompression: return "the member uses an unsupported compression";
    case ZipError::TooLarge: return "the member is too large";
    case ZipError::Damaged: return "the member's data is damaged";
    }
    return "unknown error";
}

ZipReader::~ZipReader() { close(); }

bool ZipReader::open(const std::string &path, ZipError *error)
{
    close();
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (m_fd < 0 || ::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close();
        setError(error, ZipError::CannotOpen);
        return false;
    }
    m_fileSize = static_cast<uint64_t>(info.st_size);
    if (!readDirectory(error)) {
        close();
        return false;
    }
    setError(error, ZipError::None);
    return true;
}

void ZipReader::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_fileSize = 0;
    m_entries.clear();
    m_byName.clear();
}

bool ZipReader::readAt(uint64_t offset, size_t count, std::string &out) const
{
    if (offset > m_fileSize || count > m_fileSize - offset)
        return false;
    out.assign(count, '\0');
    size_t got = 0;
    while (got < count) {
        const ssize_t n = ::pread(m_fd, out.data() + got, count - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false; // a read error, or the file shrank under us
        got += static_cast<size_t>(n);
    }
    return true;
}

bool ZipReader::readDirectory(ZipError *error)
{
    setError(error, ZipError::NotAnArchive);
    if (m_fileSize < zf::kEndRecordSize)
        return false;

    // The end record is the last thing in the file, followed only by its comment, so it
    // lies within the last 22 + 65535 bytes; the comment may hold "PK\5\6" too, so the
    // one taken is the record whose comment reaches exactly to the end of the file.
    const size_t tailSize =
        static_cast<size_t>(std::min<uint64_t>(m_fileSize, zf::kEndRecordSize + zf::kMaxCommentSize));
    std::string tail;
    if (!readAt(m_fileSize - tailSize, tailSize, tail)) {
        setError(error, ZipError::CannotOpen);
        return false;
    }
    const unsigned char *t = bytesOf(tail);
    size_t at = tailSize - zf::kEndRecordSize;
    for (;; --at) {
        if (zf::get32(t + at) == zf::kEndSignature && zf::get16(t + at + 20) == tailSize - at - zf::kEndRecordSize)
            break;
        if (at == 0)
            return false;
    }
    const uint64_t endOffset = m_fileSize - tailSize + at;
    const unsigned char *end = t + at;
    const uint16_t disk = zf::get16(end + 4);
    const uint16_t directoryDisk = zf::get16(end + 6);
    const uint16_t entriesHere = zf::get16(end + 8);
    const uint16_t entryCount = zf::get16(end + 10);
    const uint32_t directorySize = zf::get32(end + 12);
    const uint32_t directoryOffset = zf::get32(end + 16);
    // Split archives and zip64 (its markers, or a zip64 locator in front) are not ours.
    if (disk != 0 || directoryDisk != 0 || entriesHere != entryCount || entryCount == 0xFFFF
        || directorySize == 0xFFFFFFFF || directoryOffset == 0xFFFFFFFF)
        return false;
    if (at >= zf::kZip64LocatorSize && zf::get32(end - zf::kZip64LocatorSize) == zf::kZip64LocatorSignature)
        return false;
    // The directory ends where the end record starts: nothing before the first member
    // (self-extracting stubs shift every offset) and nothing in between.
    if (uint64_t(directoryOffset) + directorySize != endOffset
        || uint64_t(entryCount) * zf::kCentralHeaderSize > directorySize)
        return false;

    std::string directory;
    if (!readAt(directoryOffset, directorySize, directory)) {
        setError(error, ZipError::CannotOpen);
        return false;
    }
    const unsigned char *d = bytesOf(directory);
    size_t pos = 0;
    m_entries.reserve(entryCount);
    for (size_t i = 0; i < entryCount; ++i) {
        if (directorySize - pos < zf::kCentralHeaderSize || zf::get32(d + pos) != zf::kCentralSignature)
            return false;
        const unsigned char *h = d + pos;
        Entry entry;
        entry.flags = zf::get16(h + 8);
        entry.method = zf::get16(h + 10);
        entry.crc = zf::get32(h + 16);
        entry.packedSize = zf::get32(h + 20);
        entry.size = zf::get32(h + 24);
        const size_t nameLength = zf::get16(h + 28);
        const size_t extraLength = zf::get16(h + 30);
        const size_t commentLength = zf::get16(h + 32);
        const uint16_t startDisk = zf::get16(h + 34);
        entry.localOffset = zf::get32(h + 42);
        const size_t recordSize = zf::kCentralHeaderSize + nameLength + extraLength + commentLength;
        if (recordSize > directorySize - pos || startDisk != 0 || entry.packedSize == 0xFFFFFFFF
            || entry.size == 0xFFFFFFFF || entry.localOffset == 0xFFFFFFFF)
            return false;
        entry.name.assign(directory, pos + zf::kCentralHeaderSize, nameLength);
        // The local header with its name and the packed data lie before the directory.
        if (uint64_t(entry.localOffset) + zf::kLocalHeaderSize + nameLength + entry.packedSize > directoryOffset)
            return false;
        // Two members of one name would make every lookup a guess.
        if (!m_byName.emplace(entry.name, m_entries.size()).second)
            return false;
        m_entries.push_back(std::move(entry));
        pos += recordSize;
    }
    if (pos != directorySize)
        return false;

    // Members may not overlap: each one's local header, name and data end before the
    // next one's local header begins.
    std::vector<size_t> order(m_entries.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(),
              [this](size_t a, size_t b) { return m_entries[a].localOffset < m_entries[b].localOffset; });
    for (size_t k = 0; k < order.size(); ++k) {
        Entry &entry = m_entries[order[k]];
        entry.limit = k + 1 < order.size() ? m_entries[order[k + 1]].localOffset : directoryOffset;
        if (uint64_t(entry.localOffset) + zf::kLocalHeaderSize + entry.name.size() + entry.packedSize > entry.limit)
            return false;
    }
    return true;
}

bool ZipReader::contains(const std::string &name) const { return m_byName.count(name) != 0; }

std::vector<std::string> ZipReader::memberNames() const
{
    std::vector<std::string> names;
    names.reserve(m_entries.size());
    for (const Entry &entry : m_entries)
        names.push_back(entry.name);
    return names;
}

std::optional<std::string> ZipReader::read(const std::string &name, size_t maxBytes, ZipError *error) const
{
    if (!isOpen()) {
        setError(error, ZipError::CannotOpen);
        return std::nullopt;
    }
    const auto found = m_byName.find(name);
    if (found == m_byName.end()) {
        setError(error, ZipError::NoSuchMember);
        return std::nullopt;
    }
    const Entry &entry = m_entries[found->second];
    if ((entry.flags & (zf::kFlagEncrypted | zf::kFlagStrongEncryption)) != 0 || entry.method == zf::kMethodAes) {
        setError(error, ZipError::Encrypted);
        return std::nullopt;
    }
    const bool known = entry.method == zf::kMethodStore || entry.method == zf::kMethodDeflate
                       || (entry.method == zf::kMethodBzip2 && zf::bzip2Available());
    if (!known) {
        setError(error, ZipError::UnsupportedCompression);
        return std::nullopt;
    }
    if (entry.size > maxBytes) {
        setError(error, ZipError::TooLarge);
        return std::nullopt;
    }
    setError(error, ZipError::Damaged);
    if ((entry.method == zf::kMethodStore && entry.packedSize != entry.size)
        || entry.packedSize > zf::maxPackedSize(entry.size))
        return std::nullopt;

    // The local header must agree with the directory: same name, method and encryption;
    // same CRC and sizes unless they follow the data in a descriptor.
    std::string local;
    if (!readAt(entry.localOffset, zf::kLocalHeaderSize + entry.name.size(), local))
        return std::nullopt;
    const unsigned char *l = bytesOf(local);
    const uint16_t localFlags = zf::get16(l + 6);
    const size_t localNameLength = zf::get16(l + 26);
    const size_t localExtraLength = zf::get16(l + 28);
    if (zf::get32(l) != zf::kLocalSignature || zf::get16(l + 8) != entry.method
        || ((localFlags ^ entry.flags) & zf::kFlagEncrypted) != 0 || localNameLength != entry.name.size()
        || local.compare(zf::kLocalHeaderSize, std::string::npos, entry.name) != 0)
        return std::nullopt;
    if ((localFlags & zf::kFlagDataDescriptor) == 0
        && (zf::get32(l + 14) != entry.crc || zf::get32(l + 18) != entry.packedSize || zf::get32(l + 22) != entry.size))
        return std::nullopt;
    const uint64_t dataOffset = uint64_t(entry.localOffset) + zf::kLocalHeaderSize + localNameLength + localExtraLength;
    if (dataOffset + entry.packedSize > entry.limit)
        return std::nullopt;

    std::string packed;
    if (!readAt(dataOffset, entry.packedSize, packed))
        return std::nullopt;
    std::string data;
    zf::Decoded decoded = zf::Decoded::Ok;
    if (entry.method == zf::kMethodStore)
        data = std::move(packed);
    else if (entry.method == zf::kMethodDeflate)
        decoded = zf::inflateRaw(packed, entry.size, data);
    else
        decoded = zf::bunzip2(packed, entry.size, data);
    if (decoded == zf::Decoded::Unavailable) {
        setError(error, ZipError::UnsupportedCompression);
        return std::nullopt;
    }
    if (decoded != zf::Decoded::Ok || data.size() != entry.size || zf::crc32Of(data) != entry.crc)
        return std::nullopt;
    setError(error, ZipError::None);
    return data;
}

} // namespace platform
